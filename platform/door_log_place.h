// Where the door's log goes: the file that LOGFILE names, standard error, or
// syslog. The log and the line that a signal leaves in it both know it.
#pragma once

#include <cstdint>

enum class DoorLogPlace : uint8_t { file, standard_error, syslog };
