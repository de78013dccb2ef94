// The sysop's terminal: where the local screen model is shown and where the
// local keys come from. It is the door's own terminal (standard output, when
// that is a tty and not the caller's line). It is put into raw mode while the
// door runs and given back as it was found on every end.
#pragma once

// Takes the terminal on descriptors in_fd and out_fd when out_fd is a tty;
// false (and nothing changed) otherwise.
bool sysop_terminal_open(int in_fd, int out_fd);
bool sysop_terminal_present();

// Writes what changed in local_screen since the last refresh.
void sysop_terminal_refresh();

// Gives the terminal back: its termios mode, a visible cursor, default
// colours, the cursor below the last row drawn. Safe to call more than once.
void sysop_terminal_restore();

// The descriptor the sysop's keys arrive on, or -1 when there is no terminal.
int sysop_terminal_input_fd();
