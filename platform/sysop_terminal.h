// The sysop's terminal: where the local screen model is shown and where the
// local keys come from. It is the door's own terminal (standard output, when
// that is a tty and not the caller's line). It is put into raw mode while the
// door runs and given back as it was found on every end.
//
// Writing to it never hangs the door: a terminal that has gone (hung up,
// closed) is dropped for good and the door goes on without it; one that takes
// no bytes for a second loses that frame and is drawn afresh once it takes
// bytes again.
#pragma once

// Takes the terminal on descriptors in_fd and out_fd when out_fd is a tty
// (and the door is not in a background job of it): saves in_fd's termios and
// makes it raw (no echo, no line editing, no signal keys: Ctrl-C arrives as a
// key), turns autowrap off, clears the screen and shows local_screen.
// false (and nothing changed) otherwise.
bool sysop_terminal_open(int in_fd, int out_fd);
// True while the terminal is held and has not gone.
bool sysop_terminal_present();

// Writes what changed in local_screen since the last refresh, in one write.
void sysop_terminal_refresh();

// Forgets what the terminal shows, so that the next refresh draws all of it
// (after a resize, or when something else has written to the terminal).
void sysop_terminal_redraw();

// Gives the terminal back: the last picture drawn, then its termios mode, a
// visible cursor, default colours, autowrap on, the cursor on the line below
// row 25. Safe to call more than once and from any exit path.
void sysop_terminal_restore();

// The descriptor the sysop's keys arrive on (in_fd, in raw mode), or -1 when
// there is no terminal or in_fd is not a tty. Reads on it block (VMIN 1):
// poll it first.
int sysop_terminal_input_fd();

// fd is a terminal on which an interactive shell runs the door as a job of
// its own: it is the door's controlling terminal, the door's process group is
// in its foreground and is not the session's own: a sysop typed the command
// (or started the BBS that started the door) in a shell. A BBS that hands a
// caller over on a terminal makes it the terminal of a session for that
// caller, which the door or the BBS leads.
bool sysop_terminal_is_shell_job(int fd);
