/*
 * Copies the program's arguments into one shared list, which option reading then walks by number.
 */
#include "door/setup/command_line.h"

CommandLine command_line;

void command_line_save(int argc, char** argv) {
    command_line.parameters.clear();
    for (int i = 1; i < argc; ++i)
        command_line.parameters.emplace_back(argv[i]);
}

int command_line_count(const CommandLine& line) {
    return static_cast<int>(line.parameters.size());
}

std::string command_line_parameter(const CommandLine& line, int n) {
    // Checked before the cast below, where n = 0 would become a huge index.
    if (n < 1 || n > command_line_count(line)) return {};
    return line.parameters[static_cast<std::size_t>(n - 1)];
}
