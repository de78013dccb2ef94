// The board's caller log, LASTCALL.DAT: 140-byte little-endian records, no
// header, no trailer. The door reads the last nine into the caller slots and
// never writes the file; it stays open until after the closing sequence. The
// recorder (program/recorder.h) adds and updates whole records under a write
// lock; the door holds a shared lock only while it reads its nine.
//
// LASTCALL.DAT record, 140 bytes:
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  Not read: zeros where the recorder or the tools write it
//        4    36  Name: a length byte, then at most 35 CP437 characters;
//                 a record with an empty name is never shown
//       40    36  Second name: a length byte, then at most 35 characters;
//                 the recorder's real name or alias, copied, never shown
//       76    26  Location: a length byte, then at most 25 characters
//      102     2  Speed: unsigned, units of 100 bit/s; 0 a local logon,
//                 65535 a remote call of no known speed (shown blank)
//      104     1  Call state: the recorder's 'O' open, 'E' ended, 0 for a
//                 record it did not mark; the door never reads it
//      105     1  Line: the node that took the call; 1 to 27 are shown
//      106     4  Login: signed seconds since 1970-01-01 00:00 on the
//                 board's clock (no time zone)
//      110     4  Logoff: as the login; an unmarked call whose logoff is
//                 its login is still open
//      114    25  Not read: zeros where the recorder or the tools write it
//      139     1  Flags: bit 0 D downloaded, 1 U uploaded, 2 R read
//                 messages, 3 W wrote messages, 4 P paged the sysop,
//                 5 N new user, 6 Q used QWK, 7 H hung up
//
// Numbers are little-endian; the rest of a text's field means nothing.
#pragma once

#include "rows/caller_row.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t caller_record_size = 140;

// Where the fields stand in a record (the table above).
constexpr std::size_t caller_record_name = 4;         // 36 bytes, at most 35 characters
constexpr std::size_t caller_record_second_name = 40; // 36 bytes: the real name or the alias
constexpr std::size_t caller_record_location = 76;    // 26 bytes, at most 25 characters
constexpr std::size_t caller_record_speed = 102;      // 16-bit, units of 100 bit/s
constexpr std::size_t caller_record_call_state = 104; // the recorder's; the door never reads it
constexpr std::size_t caller_record_line = 105;
constexpr std::size_t caller_record_login = 106; // 32-bit signed seconds
constexpr std::size_t caller_record_logoff = 110;
constexpr std::size_t caller_record_flags = 139;
constexpr std::size_t caller_name_max = 35;
constexpr std::size_t caller_location_max = 25;

// The fields of one record, copied into a fresh row (its texts not made). A
// length byte larger than its field is cut to the field.
CallerRow caller_record_decode(const uint8_t* record);

// The record of a row's fields, zeros in the bytes the door does not read;
// texts longer than their field are cut. For the sysop's tool and the tests.
void caller_record_encode(const CallerRow& row, uint8_t* record);

// The second name field, which the door copies and never shows; cut to 35.
void caller_record_put_second_name(uint8_t* record, std::string_view name);

// What the recorder says of a call at caller_record_call_state. A record
// with none (written before the recorder marked its calls, or by another
// program) is open while its logoff equals its login.
enum CallerCallState : uint8_t {
    caller_call_unmarked = 0,
    caller_call_open = 'O',  // logged on, no logoff yet
    caller_call_ended = 'E', // logged off, or ended by the node's next logon
};

// The call is still open: marked so, or unmarked with its logoff still its login.
bool caller_record_is_open(const uint8_t* record);

// The end of a call in a record: its logoff time, flags added to those it
// has, and the call marked ended. Every other byte stays as it is.
void caller_record_put_logoff(uint8_t* record, int32_t logoff_time, uint8_t flags_added);

// Records first .. first + count - 1 of the log are the ones to read.
struct CallerLogSpan {
    int64_t first = 0;
    int count = 0; // 0 to 9
};

// The last nine records of the open log as its length stands now. A length
// that is not a whole number of records ends the program with error 100.
CallerLogSpan caller_log_last_nine(int fd, const std::string& file);

// Reads the span's records into slots 1, 2, ... of rows, making the texts of
// each slot as it is filled; the other slots are left empty. A record missing
// because the file has shrunk meanwhile ends the program with error 100.
// Records added after the length was taken are not read.
void caller_log_fill(int fd, CallerLogSpan span, CallerRow (&rows)[caller_slot_count],
                     const std::string& file);

// The value of CONCORD, the board's directory; ends the program (with
// missing_code, the message on the local screen and in the door's log) when
// it is absent or empty. The door's end there is a regular one, code 0.
const char* concord_directory(int missing_code = 0);

// The caller log as the door holds it open: from its read until after the
// closing sequence.
struct CallerLog {
    int fd = -1;      // -1 when no log is open
    std::string path; // its Linux path, for the report of a failed close
};

// Opens concord + "\LASTCALL.DAT" for reading only and fills rows under a
// shared lock, given back once the nine are read (the file stays open until
// the closing; the recorders of the other nodes must not wait for the whole
// call). A write lock held by another for the lock's whole wait ends the
// program with error 33. Returns the open log only on success: every failure
// ends the program with its error number.
CallerLog read_caller_log(const char* concord, CallerRow (&rows)[caller_slot_count]);

// Closes the caller log after the closing sequence (nothing for a log that
// is not open); a failure ends the program with its error number, like a
// read failure.
void close_caller_log(CallerLog& log);
