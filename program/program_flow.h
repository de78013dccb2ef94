// The program's main sequence, from process start to exit.
#pragma once

// The random generator is seeded from the time of day, the banner style
// drawn and program_name set.
void program_start();

// The value of CONCORD, the board's directory; ends the program (with
// missing_code, the message on the local screen and in the door's log) when
// it is absent or empty. The door's end there is a regular one, code 0.
const char* concord_directory(int missing_code = 0);

// The whole run; does not return.
[[noreturn]] void program_main(int argc, char** argv);
