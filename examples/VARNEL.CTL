;
; VARNEL.CTL - the control file of the Varnel door, with every keyword.
;
; The door reads VARNEL.CTL from the directory the BBS starts it in (with /Mxy
; on the command line VARNELxy.CTL, so each node may have its own). A line
; ends at CR LF, at LF or at CR: save it with DOS or with Linux line ends.
; A line whose first or second character is ";" is a comment; the
; lines below that begin with ";" show keywords that are off here. Keywords
; and their values may be written in any letter case.
;
; --- The board -------------------------------------------------------------
;
; SYSOPFIRST, SYSOPLAST: the sysop's name, offered at a local logon (/L).
; Default ORVAN KESTAB.
SYSOPFIRST Marta
SYSOPLAST Vance
;
; BBSNAME: the board's name (a CHAIN.TXT drop file replaces it).
; Default Zantor BBS.
BBSNAME The Sample Board
;
; CALLERS: where the callers come from. LASTCALL (the default) is LASTCALL.DAT
; in the directory of the environment variable CONCORD. ENIGMA reads an
; ENiGMA board's databases in its db/ directory, SYNCHRONET a Synchronet
; board's logon.jsonl in its data/ directory, MYSTIC a Mystic board's
; callers.dat in its data/ directory, WWIV a WWIV board's laston.txt and day
; logs under its base directory (a relative directory is taken from the
; door's own). None of them needs CONCORD.
CALLERS LASTCALL
;CALLERS ENIGMA /opt/enigma-bbs/db
;CALLERS SYNCHRONET /sbbs/data
;CALLERS MYSTIC /mystic/data
;CALLERS WWIV /bbs/wwiv
;
; --- The drop file -----------------------------------------------------------
;
; BBSTYPE: the drop file the BBS writes for the door, looked for in the /P
; directory in any letter case:
;   LOCAL     none: a local logon on the sysop's terminal (the default)
;   QUICK     DORINFOn.DEF (n the node), graphics number counting one higher
;   RBBS      DORINFOn.DEF
;   DORINFO1  DORINFO1.DEF whatever the node, graphics counting one higher
;   PCB12     PCBOARD.SYS, older layout
;   PCB14     PCBOARD.SYS, newer layout
;   PCB15     PCBOARD.SYS, newer layout with its RIP flag
;   WWIV      CHAIN.TXT
;   PHOENIX   INFO.BBS
;   DOORSYS   DOOR.SYS
;   SPITFIRE  SFDOORS.DAT
;   2AM       JUMPER.DAT
;   TRIBBS    TRIBBS.SYS
;   DOOR32    DOOR32.SYS
; Any other value stops the door with "ERROR: Invalid parameter".
BBSTYPE DOOR32
;
; COLOR1: the graphics number in DORINFOn.DEF counts one higher, as it always
; does with QUICK and DORINFO1. Off here.
;COLOR1
;
; MAXTIME: the most minutes a caller may stay in the door, whatever the drop
; file allows. Default 999.
MAXTIME 60
;
; --- The caller's line -------------------------------------------------------
;
; Without FOSSIL, XFOSSIL or DIGI and without /D on the command line, a
; remote caller is on a serial device: COMDEVICE, or /dev/ttyS(n-1) for COM n.
;
; FOSSIL: the caller is on the door's standard input and output (the BBS runs
; the door on a pty or pipes and relays the caller); the door makes a pty raw
; for the call and gives it back. Off here.
;FOSSIL
;
; XFOSSIL: as FOSSIL, but the BBS has set the line up; the door leaves its
; terminal settings alone. Off here.
;XFOSSIL
;
; DIGI: the caller is on the serial device, and the door leaves its speed as
; the BBS set it. Off here.
;DIGI
;
; COMPORT: the COM port, 0 for none. The drop file names the port, and this
; line would override /C on the command line. Off here.
;COMPORT 1
;
; COMDEVICE: the serial device of the caller's line, as written (the user the
; BBS runs doors as needs access to it, often through the dialout group).
; Default: /dev/ttyS(n-1) for COM n. Off here.
;COMDEVICE /dev/ttyUSB0
;
; LOCKBAUD: program the serial line at this speed instead of the caller's
; connection speed (overrides /B). Default 0: the connection speed.
LOCKBAUD 0
;
; TELNET: ON strips telnet commands from what a caller on a socket (/D, or a
; DOOR32.SYS with comm type 2) sends and doubles byte FFh on the way out; OFF
; for a BBS that hands over a clean byte stream. Default ON.
TELNET ON
;
; PORT1 to PORT4: I/O address (hexadecimal, without $) and IRQ of COM1 to
; COM4 for a DOS board's built-in UART driver. Accepted and ignored: on Linux
; the device comes from COMDEVICE or the COM port.
PORT1 3F8 4
PORT2 2F8 3
PORT3 3E8 4
PORT4 2E8 3
;
; UTF8: the caller's terminal reads and sends UTF-8 rather than CP437: each
; byte the door draws goes out as its glyph, and UTF-8 keys come back as
; CP437 (as /U on the command line). Off here: BBS terminals expect CP437.
;UTF8
;
; CHARSET: AUTO asks the caller's terminal at the start of each call whether
; it reads UTF-8 or CP437 (one entry then serves both kinds of caller; a
; terminal that does not answer within a second gets CP437). CP437 and UTF8
; fix it; /U on the command line wins. Without it: CP437 unless /U or UTF8.
;CHARSET AUTO
;
; LOWGLYPHS: OFF sends the glyphs of the bytes below 20h (the triangles 1Eh
; and 1Fh of the title) as look-alikes from 20h up ("^", "v"), one byte for
; one, for a BBS that takes those bytes for controls (ENiGMA for its UTF-8
; callers). The local screen keeps the glyphs. Default ON.
LOWGLYPHS ON
;
; --- The sysop's screen ------------------------------------------------------
;
; STATUS: ON shows the status line on row 25 (caller, node, time left) and
; enforces the caller's time limit; OFF shows neither. Default ON.
STATUS ON
;
; STATFORE, STATBACK: status line colours, foreground 0-15 (16-31 blinking)
; and background 0-7. With ANSI graphics the caller's screen starts in them
; too. Default 7 (light grey) on 1 (blue).
STATFORE 7
STATBACK 1
;
; COLOR, MONO: the local screen in colour (the default) or without it.
COLOR
;MONO
;
; MONITOR: the door listens in this directory on the socket varnel-nodeN.sock
; for the sysop's viewer, varnel --monitor DIR --node N, beside its own
; terminal when it has one (FOSSIL on a BBS that starts doors with no
; console, or on a pty nobody reads). Off here.
;MONITOR /run/varnel
;
; LOGFILE: the door's log, one line per call's start and end and per setup
; error, appended to this file (made with mode 0640; nodes may share it).
; Without it the log goes to standard error, or to syslog when standard
; error is the caller's line. Off here.
;LOGFILE /var/log/varnel/door.log
;
; PAUSECODE: a pause code for text the door shows; Varnel itself uses none.
; Default @PAUSE@.
PAUSECODE @PAUSE@
