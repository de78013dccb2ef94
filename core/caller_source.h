// Where the nine callers come from: the board's LASTCALL.DAT (the default),
// a Mystic board's callers.dat, a WWIV board's laston.txt and day logs, an
// ENiGMA½ board's SQLite databases or a Synchronet board's logon list, as
// the control file's CALLERS names it. Every source fills the same nine
// slots, oldest at the top, before anything reaches the caller; a failure
// ends the program with its error number and one report line.
#pragma once

#include "model/caller_row.h"

#include <cstdint>
#include <string>
#include <string_view>

// The sources this build has, in CALLERS's words: "LASTCALL MYSTIC WWIV ENIGMA SYNCHRONET"
// (a build without SQLite or the JSON library leaves that one out).
const char* caller_sources_text();
// The sources this build leaves out, each with the library it lacks:
// "ENIGMA (no SQLite), SYNCHRONET (no JSON library)"; empty when none.
std::string caller_sources_left_out_text();

// Fills program_state.caller_rows from the source door_state names. The
// LASTCALL source needs CONCORD and keeps its log open until after the
// closing sequence; the others close their files before they return.
void read_callers();

// A network call's speed: no entry of the speed table, so its column is blank
// and the row is never taken for a local logon.
constexpr uint16_t caller_speed_unknown = 0xFFFF;

// A time on the board's clock for a row, kept to the slot's 32 bits: a time
// beyond them keeps its time of day, which is all a row shows of it.
int32_t caller_row_time(int64_t board_seconds);

// A UTF-8 name and location from a board's own files, as a row's CP437 texts
// within their rooms and, beside them, their forms for a UTF-8 caller.
void caller_row_set_texts(CallerRow& row, std::string_view name_utf8,
                          std::string_view location_utf8);

// A text of a board's own files that holds whatever the caller's terminal
// sent: UTF-8 when it is valid UTF-8 with at least one whole character from
// U+0080 up (a character left incomplete at its end, where a field's room cut
// it, does not count against it), else CP437.
bool caller_text_is_utf8(std::string_view text);
// Such a text as UTF-8: the UTF-8 one without its incomplete last character,
// a CP437 one glyph for glyph. For caller_row_set_texts.
std::string caller_board_text_utf8(std::string_view text);

// The little-endian 32-bit number at p, as the boards' records hold them.
uint32_t caller_u32_le(const uint8_t* p);

// A modem rate in bit/s as a row's speed: its units when the speed table
// knows the rate, else the blank of a network call.
uint16_t caller_speed_of_rate(int64_t bits_per_second);

// The board's clock's seconds (from 1970-01-01 00:00 on its wall clock) of
// a date and time as a board writes it; false for one that is no real date
// or time.
bool caller_board_seconds_of(int year, int month, int day, int hour, int minute, int second,
                             int64_t& seconds);

// A file of a source's directory (the directory itself for an empty file):
// its Linux path, absolute, letter case found. A relative directory is
// taken from the one the door was started in.
std::string caller_source_path(const std::string& dir, std::string_view file);
