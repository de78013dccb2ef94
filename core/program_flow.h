// The program's main sequence, from process start to exit.
#pragma once

// Steps 1 to 5: the door layer's modules initialise, the random generator is
// seeded from the time of day and the banner style drawn, program_name set,
// CONCORD checked. Returns the value of CONCORD; ends the program (exit code
// 0, the message on standard error) when it is absent or empty.
const char* program_start();

// The whole run; does not return.
[[noreturn]] void program_main(int argc, char** argv);
