// The BBS drop files: the caller and the line, from one of the formats, or
// the local logon and the maintenance call, which read no file.
//
// Every reader works on the record it is given; read_drop_file is the one
// entry point of door start-up and works on door_state. Fields a reader does
// not name keep the value they had (control file, options, start-up).
#pragma once

#include "door/state/door_state.h"
#include "platform/files.h"

#include <cstdint>
#include <string>
#include <string_view>

// Runs the reader of drop_file_type and brings the results into the common
// form (upper-case names, ansi_graphics, minutes_left capped at max_minutes).
// Ends the program when the drop file cannot be opened or read.
void read_drop_file(DropFileType drop_file_type);
// The same on a given record; first_parameter is the first command-line
// parameter (the node of a local logon).
void drop_file_read(DoorState& d, DropFileType drop_file_type, std::string_view first_parameter);

// The DORINFO file-name part of node n: "A" to "Z" for 10 to 35, else decimal.
std::string node_suffix(int n);
// "DORINFO" + node_suffix + ".DEF"; BBSTYPE DORINFO1 always reads node 1's.
std::string dorinfo_file_name(DropFileType drop_file_type, uint8_t node);

struct SplitName {
    std::string first, last;
};
// The first separator switches to the last name: separators before the
// first name, after the last and at the switch are dropped, those inside
// the last name kept ("JOHN VAN DOE" is JOHN and "VAN DOE").
SplitName split_name(std::string_view text, std::string_view separators);

// report_setup_error, then the program ends with exit code 0.
[[noreturn]] void fail_setup(std::string_view text, std::string_view where = {});
// The drop file that did not open, for the log: its path and why.
[[noreturn]] void fail_drop_file(std::string_view text, const OpenedFile& opened);

// The value of a 4-byte single-precision number of Microsoft's early
// interpreters: byte 3 the exponent (0 is the value 0), bit 7 of byte 2 the
// sign, bytes 0-2 the mantissa with an implied top bit.
double mbf_value(const uint8_t bytes[4]);

// The sysop is asked for a name on the local keyboard. The first command-line
// parameter, when it is a positive number, is the node.
void local_logon(DoorState& d, std::string_view first_parameter);
// The maintenance call (options /F and /H): SYSTEM MAINTENANCE, local.
void maintenance_call(DoorState& d);

// One line from the local keyboard, echoed on the local screen: Enter ends
// it, backspace takes back a character, keys without a character are
// ignored. With no sysop terminal (or once it has gone, or a signal has
// arrived) the line ends at once with what was typed so far.
std::string local_line_input();
