// A Mystic board's callers: its data/callers.dat (at most ten records of
// 896 bytes, oldest first, written at each remote logon and never at
// logoff), with the logoff and the call count of each caller's latest call
// from data/users.dat. Both are read without a lock, as the board writes
// them, and closed before the rows are drawn; nothing is written.
//
// Numbers are little-endian; a String[n] is a length byte and n bytes of
// room; a time is DOS packed local time, the date in the high word
// ((year - 1980) << 9 | month << 5 | day) and the time in the low one
// (hour << 11 | minute << 5 | second / 2).
//
// Mystic callers.dat record, 896 bytes:
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  DateTime: the login, DOS packed
//        4     1  NewUser: always 0 as the board writes it; not read
//        5    16  PeerIP: String[15]; not read
//       21    51  PeerHost: String[50]; not read
//       72     1  Node: the node that took the call
//       73     4  CallNum: the board's call counter; not read
//       77    31  Handle: String[30]
//      108    26  City: String[25]
//      134    31  Address: String[30]; not read
//      165     1  Gender: one character; not read
//      166    36  EmailAddr: String[35]; not read
//      202    31  UserInfo: String[30]; not read
//      233   610  OptionData: 10 String[60]; not read
//      843    53  Reserved: not read
//
// Mystic users.dat record, 1536 bytes:
//
//   OFFSET  SIZE  DESCRIPTION
//        0     8  Not read
//        8    31  Handle: String[30], matched with callers.dat's
//       39    31  RealName: String[30]; not read
//       70    47  Not read
//      117    26  City: String[25]; not read
//      143   905  Not read
//     1048     4  LastOn: DOS packed, written as the user leaves (hang-ups
//                 too): the logoff of the user's latest call
//     1052     4  Calls: the user's number of calls
//     1056   480  Not read: totals of downloads, uploads, posts and mails
#pragma once

#include "rows/caller_row.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t mystic_caller_record_size = 896;
constexpr std::size_t mystic_user_record_size = 1536;
// The most users read from users.dat (300 MB): more than any board has; the
// rest of a larger file is left out, with a note in the door's log.
constexpr int64_t mystic_users_read_max = 200000;

// Fills slots 1, 2, ... of rows with the last nine callers of callers.dat in
// data_dir, oldest first. A board without callers.dat (no remote call yet)
// leaves them empty. Returns only on success: a missing directory ends the
// program with 3, a file it may not read with 5, a callers.dat that is not a
// whole number of records with 100, a read not done within the read
// deadline with 121. users.dat missing or unreadable only costs the logoff
// times (they stay the logins) and the N flags, and is named in the log.
void read_mystic_callers(const std::string& data_dir, CallerRow (&rows)[caller_slot_count]);

// A DOS packed date and time (date in the high word) as seconds on the
// board's clock; false for one that is no real date or time.
bool mystic_dos_seconds(uint32_t packed, int64_t& seconds);

// One callers.dat record as a row with its texts made: the handle, the
// city, the node, no speed, the login (the logoff repeats it). handle is
// the handle's bytes, for matching it in users.dat.
void mystic_caller_decode(const uint8_t* record, CallerRow& row, std::string& handle);

// What users.dat says of a handle: the logoff of its latest call (board
// seconds) and its number of calls.
struct MysticUser {
    bool found = false;
    int64_t last_on = 0;
    int32_t calls = 0;
};

// Takes the users.dat record into user when its handle is handle. Where
// several records hold one handle, the one with the latest LastOn counts.
void mystic_user_match(const uint8_t* record, std::string_view handle, MysticUser& user);

// The newest call of a user ends at the user's LastOn when that is not before
// its login, and is a new user's when the user has called once.
void mystic_newest_call(CallerRow& row, const MysticUser& user);
