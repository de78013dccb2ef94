// The program's main sequence, from process start to exit.
#pragma once

// The random generator is seeded from the time of day, the banner style
// drawn and program_name set.
void program_start();

// The whole run; does not return.
[[noreturn]] void program_main(int argc, char** argv);
