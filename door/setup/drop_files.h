// The BBS drop files: the caller and the line, from one of the formats, or
// the local logon and the maintenance call, which read no file.
#pragma once

#include "door/setup/door_state.h"

#include <string>
#include <string_view>

// Runs the reader of drop_file_type and brings the results into the common
// form (upper-case names, ansi_graphics, minutes_left capped at max_minutes).
void read_drop_file(DropFileType drop_file_type);

// The DORINFO file-name part of node n: "A" to "Z" for 10 to 35, else decimal.
std::string node_suffix(int n);

struct SplitName {
    std::string first, last;
};
// The first separator switches to the last name and is dropped.
SplitName split_name(std::string_view text, std::string_view separators);

// report_setup_error, then the program ends with exit code 0.
[[noreturn]] void fail_setup(std::string_view text);
