// The program's main sequence, from process start to exit.
#pragma once

// The random generator is seeded from the time of day, the banner style
// drawn and program_name set.
void program_start();

struct ProgramState;
// The wait for the caller's key: banner steps until a key is waiting (at
// least one step), the call kept meanwhile (the status line, the time limit,
// the sysop's function keys). The key is left waiting.
void wait_at_banner(ProgramState& state);

// The whole run; does not return.
[[noreturn]] void program_main(int argc, char** argv);
