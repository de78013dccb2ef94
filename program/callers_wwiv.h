// A WWIV board's callers: the lines of gfiles/laston.txt (its last callers,
// oldest first, written at logon), with the node, the logoff and the new
// users from the day logs gfiles/YYMMDD.log, where the board adds a node's
// entries when its caller leaves. The sysop's calls are never in the list.
// Everything is read without a lock and closed before the rows are drawn.
#pragma once

#include "model/caller_row.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Fills slots 1, 2, ... of rows with the last nine callers of laston.txt
// under base_dir (the folder of gfiles/ and data/), oldest first; now
// (seconds on the board's clock) dates the lines, which have no year, and is
// the logoff of a call still on. A board without laston.txt leaves the rows
// empty. Returns only on success: a missing folder ends the program with 3,
// a file it may not read with 5.
void read_wwiv_callers(const std::string& base_dir, int64_t now, CallerRow (&rows)[caller_slot_count]);

// One line of laston.txt.
struct WwivCall {
    CallerRow row;          // texts made; login (and logoff) from the line
    int64_t login = 0;      // board seconds, the year the latest not after today
    long caller_number = 0; // the board's number of the call
    long user_number = -1;  // -1 where the name no longer holds it
};

// Either layout of the line (with or without city and state), after its
// colour code; today is board seconds of now. False for a line of neither.
bool wwiv_laston_decode(std::string_view line, int64_t today, WwivCall& call);

// One call of a day log.
struct WwivLogEntry {
    long caller_number = 0;
    long user_number = 0;
    int64_t login = 0;   // board seconds
    int64_t logoff = -1; // -1 until its Logged Off At
    uint8_t node = 0;
    bool new_user = false; // its logon follows the user's NEW USER block
};

// A day log read line by line.
struct WwivLogScan {
    std::vector<WwivLogEntry> entries;
    bool in_new_user = false; // after a NEW USER header, before the next logon
    long new_user_number = -1;
    bool entry_open = false; // the last entry of this file waits for its logoff
};
void wwiv_log_scan_line(WwivLogScan& scan, std::string_view line);

// The log entry of a call, or nullptr when its node's caller has not left
// yet (or its log is gone).
const WwivLogEntry* wwiv_log_entry_of(const std::vector<WwivLogEntry>& entries, const WwivCall& call);
