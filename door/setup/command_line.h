// The program's command line, saved at program start. Parameters are numbered
// from 1 (the program's own name is not one of them); a number beyond the
// count yields an empty text.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    std::vector<std::string> parameters; // parameter n is parameters[n - 1]
};

extern CommandLine command_line;

void command_line_save(int argc, char** argv);
int command_line_count(const CommandLine& line);
std::string command_line_parameter(const CommandLine& line, int n);
