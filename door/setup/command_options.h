// The door's own command-line options. A parameter is an option when, turned
// to upper case, it begins with "/" and has at least two characters; its
// second character is the letter and the rest its value. Parameters are
// examined in order, so a later option overrides an earlier one; other
// letters and other parameters (the program's /SL) are ignored here.
//   /Bn locked_speed      /Cn com_port          /F, /H maintenance call
//   /L  local logon       /Mxy ctl_name_suffix  /Nn node
//   /Pdir drop_file_dir   /R local_rip          /V local_display_off
//   /W  dos5_network      /Dn the caller is on the open socket n
// Numbers follow the number rule; one outside its field's range (/B below 0,
// /C and /N beyond 0-255) is refused, never kept in its low bits.
#pragma once

#include "door/setup/command_line.h"
#include "door/state/door_state.h"

#include <string_view>

// Returns the first option whose number is out of range (left unapplied),
// or "" when every one was taken.
std::string read_command_options(DoorState& door, const CommandLine& line);
// On the run's door state and command line.
std::string read_command_options();

// One option, the parameter already in upper case; false (the field left
// alone) for a number out of its range.
bool apply_command_option(DoorState& door, std::string_view option);
