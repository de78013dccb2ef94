// Adding to and updating the board's caller log, for the recorder run by the
// BBS's logon and logoff events. Every change is one whole record, written in
// one call at a record boundary under a write lock on the whole file, so the
// door's reader (which takes a shared lock) and the recorders of the other
// nodes never see a part of one. A log that is not a whole number of records
// is refused with dos_read_past_end and left exactly as it was.
#pragma once

#include "callers/caller_log.h"

#include <cstdint>
#include <string_view>

// Adds the record at the end of the log on fd (open for reading and
// writing). Returns 0 or the error number: dos_lock_violation when another
// program holds the file locked past the lock's wait, dos_read_past_end for a
// log that is not whole, else the system's.
int caller_log_append(int fd, const uint8_t* record);

// Adds a logon's record like caller_log_append, ending first the last call
// of the record's line when that one is still open (caller_record_is_open: a
// hang-up whose logoff event never ran): its logoff becomes the new login
// less one second (never before its own login), it gets the H flag and is
// marked ended. Both changes are made under one write lock.
int caller_log_append_logon(int fd, const uint8_t* record);

// caller_log_end_call found no record to end.
constexpr int caller_log_no_such_call = -1;

// Ends the last call in the log of the caller name on line: sets the logoff
// time of the last record with that line and that name (cut to its field as
// the record keeps it) and adds flags to its own. Returns 0, the error
// numbers of caller_log_append, or caller_log_no_such_call.
int caller_log_end_call(int fd, std::string_view name, uint8_t line, int32_t logoff_time,
                        uint8_t flags);
