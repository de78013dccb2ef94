// An ENiGMA½ board's callers: the nine latest logins of its SQLite databases
// in db/ (system.sqlite3 and user.sqlite3), read beside the running board.
// Nothing is written and no file is made or changed next to the databases,
// whatever a crash of the board left there; the whole read, a board busy
// writing included, takes at most two seconds.
#pragma once

#include "rows/caller_row.h"

#include <cstdint>
#include <string>
#include <string_view>

#ifndef VARNEL_HAVE_SQLITE
#define VARNEL_HAVE_SQLITE 0
#endif

constexpr bool enigma_callers_built = VARNEL_HAVE_SQLITE;

// The longest read, a wait for a board that holds its database locked included.
constexpr unsigned enigma_busy_wait_ms = 2000;

// Fills slots 1, 2, ... of rows with the latest logins, oldest first, from
// the databases in db_dir; a login without its user or time is skipped. A
// session without a logoff ends at the user's next login; the newest one is
// still on, and ends now: the moment in the offset the board wrote, or now
// (seconds on the door's clock) for timestamps without one. Returns only on
// success: a missing directory or file ends the program with 3 or 2, a file
// it may not read with 5, a file that is no database of the board with 11, a
// hot journal (a writer killed mid-change) with 31, a board that keeps it
// locked with 33, a read not done by the deadline with 121, a text too long
// for the reader's bounded memory with 8. A TERM, HUP or
// INT during the read is acted on at once. The read runs in a short-lived
// child process, which alone loads SQLite; one that crashes or sends no
// whole answer ends the program with 31.
void read_enigma_callers(const std::string& db_dir, int64_t now,
                         CallerRow (&rows)[caller_slot_count]);

// The date and time an ISO 8601 timestamp writes ("2026-12-22T09:50:28.903+00:00"),
// as seconds from 1970-01-01 on that same wall clock: the offset is not
// applied. False when the text is no such timestamp.
bool enigma_board_seconds(std::string_view timestamp, int64_t& seconds);

// The offset from UTC in seconds of such a timestamp ("+01:00", "Z"); false
// when it writes none.
bool enigma_board_offset(std::string_view timestamp, int& offset_seconds);
