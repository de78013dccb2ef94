// The callers' sources, one table: the board's LASTCALL.DAT (the default), a
// Mystic board's callers.dat, a WWIV board's laston.txt and day logs, an
// ENiGMA½ board's SQLite databases and a Synchronet board's logon list, each
// under the name CALLERS writes it. Every source fills the same nine slots,
// oldest at the top, before anything reaches the caller; a failure ends the
// program with its error number and one report line. A new board is one
// row of the table and one pair of files.
#pragma once

#include "callers/caller_log.h"
#include "rows/caller_row.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct CallerSource {
    const char* name;    // as CALLERS writes it: "LASTCALL", "MYSTIC", ...
    bool built;          // false when the build lacks the library it needs
    const char* without; // that library, as the report names it: "SQLite"
    const char* lacks;   // the same in the version text: "no SQLite"
    // Fills the slots from the board's directory (as CALLERS writes it;
    // LASTCALL takes CONCORD's instead) at now on the board's clock. Only
    // LASTCALL gives back its log, open until after the closing sequence;
    // the others close their files before they return.
    CallerLog (*read)(const std::string& dir, int64_t now, CallerRow (&rows)[caller_slot_count]);
};

// Every source, LASTCALL first.
std::span<const CallerSource> caller_sources();

// The source of a name, in any letter case; nullptr for none.
const CallerSource* caller_source_named(std::string_view name);

// The sources this build has, in CALLERS's words: "LASTCALL MYSTIC WWIV ENIGMA SYNCHRONET"
// (a build without SQLite or the JSON library leaves that one out).
std::string caller_sources_text();
// The sources this build leaves out, each with the library it lacks:
// "ENIGMA (no SQLite), SYNCHRONET (no JSON library)"; empty when none.
std::string caller_sources_left_out_text();

// Fills rows from the source; one this build left out ends the program
// with error 1 and a report that names the library.
CallerLog caller_source_read(const CallerSource& source, const std::string& dir, int64_t now,
                             CallerRow (&rows)[caller_slot_count]);
