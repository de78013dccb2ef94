// The start of the door layer and its end. door_start builds door_state
// (control file, options, drop file or local logon), chooses and opens the
// caller's line, installs door_shutdown at the head of the exit-handler chain
// and shows two lines about the environment on the local screen. Everything
// it writes itself goes to the local screen only; the caller receives from it
// only colour sequences and, on a remote call without RIP, one CR LF.
#pragma once

#include "door/setup/line_choice.h"
#include "door/state/door_state.h"
#include "platform/line.h"

#include <string>
#include <string_view>
#include <vector>

// Does not return when the configuration, the drop file or the line fails:
// it ends the program itself (exit code 0; a file failure its number).
void door_start(std::string_view control_file_name);

// door_start in its two halves, for a program that must know its settings
// before it reads anything else. door_configure starts the door's state,
// installs door_shutdown and reads the control file and the door's options;
// door_start_call then takes the caller, the terminals and the line, and
// shows the environment. Both end the program on their failures.
void door_configure(std::string_view control_file_name);
void door_start_call();

// door_configure for a program of this binary that shows no screen (the
// caller log's recorder, the export): the door's options are door_arguments,
// read as the door reads them from its own command line, and a setup error is
// only its line on standard error and ends the program at once (exit code 1).
void door_configure_headless(const std::vector<std::string>& door_arguments,
                             std::string_view control_file_name);

// The caller, as door_start_call takes it once the settings are read: the
// drop file (or the local logon) into door_state, and a call on the line
// that /D or /T names counted as remote whatever the file says, as is a
// DOOR32.SYS local call while standard input and output are handed over
// (then on them). Reads no terminal and opens no line unless the local
// logon asks for a name.
void door_read_caller();

// The local logon and the maintenance call, which read no drop file.
bool door_is_local_call(DropFileType type);

// The multitasker line, and on a FOSSIL or DigiBoard line the driver's text.
void show_environment();

// The exit handler: runs once on every end after door start-up installed it,
// gives back the line and the sysop's terminal, and puts the previous
// handler back at the head of the chain so that it runs next.
void door_shutdown();

// Puts the door's state back as a fresh process has it: the door-state
// record, the command line, a fresh console context, start-up's own state,
// the sysop's channels, the log, the local screen, and the program's end (its
// exit code and the exit-handler chain). Tests, which run many doors in one
// process, start each from here.
void door_reset();

// Opens the line of a remote call at start-up: chooses the driver, opens the port
// and sets its speed; a port that does not open ends the program (its
// message on the local screen, a 3-second pause, exit code 0).
void door_open_line();

// Tests put their line here: door start-up then takes it instead of the line
// the settings name, and leaves the sysop's terminal alone.
extern const LineDriver* door_test_line;
