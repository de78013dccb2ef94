// An ENiGMA½ board's callers: the nine latest logins of its SQLite databases
// in db/ (system.sqlite3 and user.sqlite3), read beside the running board.
// Nothing is written and no file is made next to the databases; a board
// busy writing is waited for at most two seconds.
#pragma once

#include "model/caller_row.h"

#include <cstdint>
#include <string>
#include <string_view>

#ifndef VARNEL_HAVE_SQLITE
#define VARNEL_HAVE_SQLITE 0
#endif

constexpr bool enigma_callers_built = VARNEL_HAVE_SQLITE;

// The longest wait for a board that holds its database locked.
constexpr unsigned enigma_busy_wait_ms = 2000;

// Fills slots 1, 2, ... of rows with the latest logins, oldest first, from
// the databases in db_dir; now (seconds on the board's clock) is the logoff
// of a session still on. Returns only on success: a missing directory or
// file ends the program with 3 or 2, a file it may not read with 5, a file
// that is no database of the board with 11, a board that keeps it locked
// with 33.
void read_enigma_callers(const std::string& db_dir, int64_t now, CallerRow (&rows)[caller_slot_count]);

// The date and time an ISO 8601 timestamp writes ("2026-12-22T09:50:28.903+00:00"),
// as seconds from 1970-01-01 on that same wall clock: the offset is not
// applied. False when the text is no such timestamp.
bool enigma_board_seconds(std::string_view timestamp, int64_t& seconds);
