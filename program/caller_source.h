// Where the nine callers come from: the board's LASTCALL.DAT (the default),
// a Mystic board's callers.dat, a WWIV board's laston.txt and day logs, an
// ENiGMA½ board's SQLite databases or a Synchronet board's logon list, as
// the control file's CALLERS names it. Every source fills the same nine
// slots, oldest at the top, before anything reaches the caller; a failure
// ends the program with its error number and one report line.
#pragma once

#include "model/caller_row.h"
#include "callers/caller_log.h"

#include <cstdint>
#include <string>
#include <string_view>

// The sources this build has, in CALLERS's words: "LASTCALL MYSTIC WWIV ENIGMA SYNCHRONET"
// (a build without SQLite or the JSON library leaves that one out).
const char* caller_sources_text();
// The sources this build leaves out, each with the library it lacks:
// "ENIGMA (no SQLite), SYNCHRONET (no JSON library)"; empty when none.
std::string caller_sources_left_out_text();

// Fills rows from the source door_state names. The LASTCALL source needs
// CONCORD and gives back its log, open until after the closing sequence;
// the others close their files before they return and give back none.
CallerLog read_callers(CallerRow (&rows)[caller_slot_count]);
