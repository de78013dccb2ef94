// The lines of a door's log file, and what each says after its head.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The file's lines without their line ends (none when it is missing).
std::vector<std::string> log_file_lines(const std::string& path);

// What the line says after its head "YYYY-MM-DD HH:MM:SS node N pid P: ";
// "(no head)" when the line does not begin with that head for node and pid.
std::string log_line_event(const std::string& line, int node, pid_t pid);
