// The door's channels to the sysop: its own terminal, the monitor and the
// door's log. Which of them may use standard input, output and error depends
// on whether the caller is there, which the door learns in stages: nothing at
// first, then the control file's settings, then the drop file and the line.
// The terminal is taken at the first stage that rules the caller out there,
// so that setup errors show on it; where the caller may be on standard input
// and output, the door leaves them (and a standard error that is the same
// file) alone.
#pragma once

#include "door/setup/line_choice.h"
#include "door/state/door_state.h"

// A new run: nothing known yet. Unless armed (tests on the fakes, the fuzz
// targets), the stages below leave every terminal, the monitor and the log
// file alone.
void sysop_channels_reset(bool armed);
bool sysop_channels_armed();

// The control file has been read (rest_names_stdio: the bad value's line or
// the lines after it, which were not applied, name FOSSIL, XFOSSIL or a BBS
// type). The log opens
// on LOGFILE, and the terminal is taken when the call is local or the line
// cannot be standard input and output.
void sysop_channels_settings_read(const DoorState& d, bool rest_names_stdio);

// The drop file has been read and the line chosen (choice is not looked at
// on a local call). The log learns where the caller is; the terminal is
// taken unless the caller may be on it. A serial port that only the drop
// file names while standard input is a pty, a pipe or a socket is noted in
// the log: the BBS may hand the caller over there, and FOSSIL be missing;
// the caller then counts as being there too.
void sysop_channels_line_chosen(const DoorState& d, const LineChoice& choice);

// Standard input and output are both a pty, a pipe or a socket, and neither
// is a terminal of a job of the sysop's shell: where a BBS hands a caller over.
// Always false unarmed.
bool sysop_channels_stdio_handed_over();

// Standard input or output is a terminal. Always false unarmed.
bool sysop_channels_stdio_terminal();

// Standard input or output is a terminal on which the door is not in the
// foreground of its own session: the console of a BBS daemon that it
// inherited (the daemon detached from it, or runs in the background there).
// Neither the sysop nor a caller types there. Always false unarmed.
bool sysop_channels_stdio_board_console();

// A setup error is about to be shown: while the door cannot tell yet, a
// terminal in a job of the sysop's shell counts as the sysop's and is taken.
void sysop_channels_before_setup_error();

// MONITOR: listens for the sysop's monitor, whose keys are local keys beside
// those of the terminal when the door has one.
void sysop_channels_take_monitor(const DoorState& d);
