;
; VARNEL.CTL for trying the example drop files on this terminal. FOSSIL puts
; the caller on the door's standard input and output, so the COM1 that the
; example drop files name is never opened. Start the door in this folder:
;
;   CONCORD=../board ../../build/varnel /P../dropfiles/doorsys /U
;
; The terminal shows what the caller sees (/U: in UTF-8); Enter ends it. To
; try another drop file, change BBSTYPE below and the folder after /P: the
; types and their files are listed in ../VARNEL.CTL.
;
SYSOPFIRST Marta
SYSOPLAST Vance
BBSNAME The Sample Board
BBSTYPE DOORSYS
FOSSIL
MAXTIME 60
