// varnel --record logon|logoff: the caller log of a board whose BBS keeps no
// log the door can read. The BBS's logon and logoff events run it in the
// door's directory with the door's own options; it reads VARNEL.CTL and the
// drop file exactly as the door does, then adds the caller's record to
// LASTCALL.DAT in CONCORD (logon) or sets the logoff time of that node's last
// record of the caller (logoff). It opens no line, takes no terminal and
// shows no screen; a failure is one line on standard error and a code that is
// not 0: the file layer's number, or 1 for its own (wrong arguments, a setup
// error, a call with no caller to record, no call to end).
#pragma once

#include "door/state/door_state.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class RecorderEvent : uint8_t { logon, logoff };

struct RecorderRequest {
    RecorderEvent event = RecorderEvent::logon;
    uint8_t flags = 0;                       // the letters of --flags, as flag bits
    std::vector<std::string> door_arguments; // every other argument, in order: the door's options
};

// The program was started as the recorder: its first argument is --record.
bool recorder_wanted(int argc, char** argv);

// Reads the recorder's arguments (argv[1] is --record); false, with the
// reason, when they are not right.
bool recorder_parse(int argc, char** argv, RecorderRequest& request, std::string& error);

// The flag bits of letters out of D U R W P N Q H, in either letter case;
// false on any other character.
bool recorder_flags_of(std::string_view letters, uint8_t& flags);

// The caller's name as the door knows it: first and last name, upper case.
std::string recorder_caller_name(const DoorState& d);

// The speed field of the caller's record: 0 for a local call, else the
// connection speed in units of 100 bit/s. A remote call slower than that, or
// of no known speed, is 65535, as is one too fast for the field: no speed the
// door knows, so the row shows a blank speed and never "Loc.".
uint16_t recorder_speed_of(const DoorState& d);

// The 140 bytes of the logon of the caller d describes, at now on the
// board's clock: login and logoff both now, flags as given, the call marked
// open.
void recorder_logon_record(const DoorState& d, int32_t now, uint8_t flags, uint8_t* record);

// The whole run; returns or ends the program with its exit code.
int recorder_main(int argc, char** argv);
