// The program's Linux options: --help and --version, in the first parameter
// only. The rest of the command line is the BBS's (the door's /X options, a
// node number, /SL) and keeps its rules; the viewer and the other programs
// of this binary (--monitor, --record) are looked for before these, so any
// other first parameter that begins with "--" is an option nobody knows.
#pragma once

#include <string>
#include <string_view>

// The exit code of a command line that cannot be run as it stands, for
// every program of this binary: an unknown option, a missing or wrong value.
constexpr int program_usage_exit = 1;

// The line "varnel: what" and the usage of the program asked for, on
// standard error; returns program_usage_exit.
int program_usage_error(std::string_view what, std::string_view usage);

// An argument as a message may name it: control bytes escaped.
std::string program_argument_text(std::string_view argument);

// True when the first parameter is --help, -h, --version, -V or any other
// word beginning with "--": the door does not start.
bool program_options_wanted(int argc, char** argv);

// The usage text: every way to start the program and every option, and
// where the rest is written down.
std::string program_usage_text();

// "varnel" and the version, the caller sources this build has, one line each, and
// a line for the sources it was built without.
std::string program_version_text();

// Prints what the option asks for. Exit codes: 0 for --help and --version
// (their text on standard output), program_usage_exit for an unknown option
// (the usage on standard error).
int program_options_main(int argc, char** argv);
