// Shell commands for the tests of what a sysop types: the install, the
// package, the README's commands.
#pragma once

#include <string>

struct ShellRun {
    int status = -1;    // as pclose gives it; 0 for a command that succeeded
    std::string output; // standard output and error together
};

ShellRun shell_run(const std::string& command);

// Whether the shell finds the program.
bool shell_has(const std::string& program);

// The text as one word for the shell.
std::string shell_quoted(const std::string& text);
