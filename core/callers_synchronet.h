// A Synchronet board's callers: the nine latest logons of its logon list in
// data/ (logon.jsonl, one JSON object a line, newest last), going on to
// the days before (logon.0.jsonl, logon.1.jsonl, ...) while fewer than nine
// are found. Each file is read from its end.
#pragma once

#include "model/caller_row.h"

#include <string>
#include <string_view>

#ifndef VARNEL_HAVE_JSON
#define VARNEL_HAVE_JSON 0
#endif

constexpr bool synchronet_callers_built = VARNEL_HAVE_JSON;

// Fills slots 1, 2, ... of rows with the latest logons, oldest first.
// Returns only on success: a missing directory ends the program with 3, a
// directory without a logon list with 2, a list it may not read with 5.
void read_synchronet_callers(const std::string& data_dir, CallerRow (&rows)[caller_slot_count]);

// One line of the list as a row (its texts not made): the alias, location,
// logon time on the machine's clock (the logoff repeats it: none is
// recorded), node, a modem rate the speed table knows, and N for a first
// logon. False for a line that is cut short or is not an object.
bool synchronet_logon_decode(std::string_view line, CallerRow& row);
