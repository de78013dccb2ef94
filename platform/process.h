// Ending the program. Every end runs the exit-handler chain first: the head
// handler (platform_callbacks.exit_handler) runs, and a handler that wants the
// previous one to run next puts it back at the head (door_shutdown does so).
#pragma once

#include "platform/callbacks.h"

// Runs the chain, flushes standard output and error, and exits with code.
[[noreturn]] void program_exit(int code);

// The code the program ends with, as soon as it is known (program_exit sets
// it before the chain runs, so the exit handlers can tell); -1 before.
extern int program_exit_code;

// Runs the chain now, leaving it empty: for an end that must give the line
// and the terminal back before it writes its report.
void program_run_exit_handlers();

// Tests set program_exit_throws; program_exit then runs the chain and throws
// ProgramExit instead of ending the process.
struct ProgramExit {
    int code;
};
extern bool program_exit_throws;
