// Terminal settings that the line drivers change, remembered so that every
// end of the program gives them back (line_restore_all). Internal to the
// line drivers.
#pragma once

#include <termios.h>

// Remembers fd's settings before a driver changes them. A descriptor already
// remembered keeps its first settings. False when fd is not a terminal.
bool line_termios_save(int fd);
// Gives back fd's remembered settings and forgets them.
void line_termios_restore(int fd);
// The remembered settings of fd, or null.
const termios* line_termios_saved(int fd);

// Raw mode as a door wants it: bytes in and out unchanged, no echo, no
// signals from keys, 8 data bits, no parity, reads return what is there.
void line_termios_make_raw(termios& t);
