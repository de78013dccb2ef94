// A Synchronet board's callers: the nine latest logons of its logon list in
// data/ (logon.jsonl, one JSON object a line, newest last), going on to
// the days before (logon.0.jsonl, logon.1.jsonl, ...) while fewer than nine
// are found. Each file is read from its end; the days before are looked at
// only while rows are missing, and an empty one costs one look at its length.
#pragma once

#include "rows/caller_row.h"

#include <string>
#include <string_view>

#ifndef VARNEL_HAVE_JSON
#define VARNEL_HAVE_JSON 0
#endif

constexpr bool synchronet_callers_built = VARNEL_HAVE_JSON;

// Fills slots 1, 2, ... of rows with the latest logons, oldest first; empty,
// overlong and unreadable lines are stepped over and counted in one note of
// the door's log, and a list that shrinks while read is read again. Returns
// only on success: a missing directory ends the program with 3, a directory
// without a logon list with 2, a list it may not read with 5, one not read
// within the read deadline with 121. A TERM, HUP or INT during the read is acted on
// at once.
void read_synchronet_callers(const std::string& data_dir, CallerRow (&rows)[caller_slot_count]);

// One line of the list as a row (its texts not made): the alias, location,
// logon time on the machine's clock (the logoff repeats it: none is
// recorded), node, a modem rate the speed table knows, and N for a first
// logon. A text that is valid UTF-8 is taken as UTF-8, any other as CP437
// bytes. False for a line that cannot be read: cut short, not an object, or
// without its user object or time.
bool synchronet_logon_decode(std::string_view line, CallerRow& row);
