// A WWIV board's callers: the lines of gfiles/laston.txt (its last callers,
// oldest first, written at logon), with the node, the logoff, the hang-ups
// and the new users from the day logs gfiles/YYMMDD.log, where the board adds
// a node's entries when its caller leaves. The list keeps eight callers; the
// ninth comes from the day logs. The sysop's calls are never in the list.
// Everything is read without a lock, from the files' ends and in blocks of a
// bounded size, and closed before the rows are drawn.
//
// WWIV user.lst record, 1024 bytes (one a user, by user number; record 0
// is empty):
//
//   OFFSET  SIZE  DESCRIPTION
//        0   796  Not read: the user's name and totals (posts at 694,
//                 uploads at 714, downloads at 716, logons at 720)
//      796     4  Last logoff: unsigned little-endian Unix time at which
//                 the user's latest call ended (hang-ups too); 0 for none
//      800   224  Not read
//
// A laston.txt line, after its colour code "|#1" (a caller number over 9
// runs on into the code: "|#110"), holds its fields at fixed columns,
// counted from 0 in characters (UTF-8 or one byte each); a field's
// blanks at either end are dropped. Most boards ask for city and state:
//
// WWIV laston.txt line with city and state:
//
//   OFFSET  SIZE  DESCRIPTION
//        0     6  Caller: the board's number of the call
//        6     1  Blank
//        7    25  Name: proper case, " #" and the user number; a name that
//                 fills the columns may have been cut there by the board
//       32     1  Blank
//       33     5  Time: the logon as HH:MM
//       38     1  Blank
//       39     5  Date: the logon as MM/DD, no year
//       44     1  Blank
//       45    15  City
//       60     1  Blank
//       61     2  State: after the city and ", " in the location shown
//       63     5  Not read: the country among them
//       68     8  Speed: "TELNET" or a modem rate
//       76     3  Not read: the user's calls today
//
// WWIV laston.txt line without city and state:
//
//   OFFSET  SIZE  DESCRIPTION
//        0     6  Caller: the board's number of the call
//        6     1  Blank
//        7    25  Name: as with city and state
//       32    12  Not read: the caller's language
//       44     5  Time: the logon as HH:MM
//       49     1  Blank
//       50     5  Date: the logon as MM/DD, no year
//       55     1  Blank
//       56    20  Speed: "TELNET" or a modem rate
//       76     3  Not read: the user's calls today
#pragma once

#include "rows/caller_row.h"
#include "platform/read_deadline.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Fills slots 1, 2, ... of rows with the last nine callers under base_dir
// (the folder of gfiles/ and data/), oldest first; now (seconds on the
// board's clock) dates the list's lines, which have no year, and is the
// logoff of a call still on. A board without laston.txt leaves the rows
// empty. Returns only on success: a missing folder ends the program with 3,
// a list or log it may not read with 5. A data/user.lst that cannot be read
// is named in the door's log, and the rows go on without it.
void read_wwiv_callers(const std::string& base_dir, int64_t now,
                       CallerRow (&rows)[caller_slot_count]);

// One line of laston.txt.
struct WwivCall {
    CallerRow row;    // texts made; login (and logoff) from the line
    std::string name; // the row's texts as the board meant them, in UTF-8
    std::string location;
    int64_t login = 0;      // board seconds, the year the latest not after today
    long caller_number = 0; // the board's number of the call
    long user_number = -1;  // -1 where the name no longer holds it whole
    // The name and number as the list has them when they fill its 25
    // columns, where the board cuts them: the day log's "Name #u" of the
    // call begins with it. Empty for a shorter name.
    std::string cut_name;
};

// Either layout of the line (with or without city and state), after its
// colour code; today is board seconds of now. False for a line of neither.
bool wwiv_laston_decode(std::string_view line, int64_t today, WwivCall& call);

// One call of a day log.
struct WwivLogEntry {
    long caller_number = 0;
    long user_number = 0;
    std::string who;     // "Name #u" as the logon line has it
    int64_t login = 0;   // board seconds
    int64_t logoff = -1; // -1 until its Logged Off At
    uint16_t speed = 0;  // of the logon line's rate (blank for TELNET)
    uint8_t node = 0;
    bool new_user = false; // its logon follows the user's NEW USER block
    bool hung_up = false;  // "Hung Up." or "Name #u hung up." before its logoff
};

// The entries a scan with wanted numbers keeps at most: the newest.
constexpr std::size_t wwiv_log_kept_most = 64;

// A day log, or a piece of one, read line by line.
struct WwivLogScan {
    std::vector<WwivLogEntry> entries;
    std::vector<long> wanted; // the caller numbers whose entries are kept; empty: all
    bool in_new_user = false; // after a NEW USER header, before the next logon
    long new_user_number = -1;
    bool entry_open = false; // the last logon of this file waits for its logoff
    bool open_kept = false;  // and it is entries.back()
    int64_t open_login = 0;
    long logons = 0;            // logon lines seen
    bool first_kept = false;    // entries.front() is the first logon seen
    bool first_settled = false; // a line before it shows that its NEW USER block is in the scan
    int64_t first_logoff = -1;  // the end of the first logon seen that has one
};
void wwiv_log_scan_line(WwivLogScan& scan, std::string_view line);

// Scans the lines of the file's bytes from start to end into scan: those
// that begin there, the one that start falls inside left out. A line longer
// than 1 KiB is cut there. Reads in blocks of 64 KiB, and returns 0, the
// error number of a failed read, or -1 when the read must stop: past the
// deadline (none by default) or with a TERM, HUP or INT pending.
int wwiv_log_scan_piece(int fd, int64_t start, int64_t end, WwivLogScan& scan,
                        const ReadDeadline& deadline = ReadDeadline{UINT64_MAX});

// The log entry of a call, or nullptr when its node's caller has not left
// yet (or its log is gone).
const WwivLogEntry* wwiv_log_entry_of(const std::vector<WwivLogEntry>& entries,
                                      const WwivCall& call);
