// What every callers' source shares to fill a row from a board's own files:
// the blank speed of a network call, times on the board's clock, a board's
// texts as the row's CP437 and UTF-8 forms, its numbers and its paths.
#pragma once

#include "rows/caller_row.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The calls of a board that lists them newest first, into the slots: the
// newest nine, the oldest of them at the top, each with its texts made.
void caller_rows_fill(std::span<CallerRow> newest_first, CallerRow (&rows)[caller_slot_count]);

// A time on the board's clock for a row, kept to the slot's 32 bits: a time
// beyond them keeps its time of day, which is all a row shows of it.
int32_t caller_row_time(int64_t board_seconds);

// A UTF-8 name and location from a board's own files, as a row's CP437 texts
// within their rooms and, beside them, their forms for a UTF-8 caller.
void caller_row_set_texts(CallerRow& row, std::string_view name_utf8,
                          std::string_view location_utf8);

// A text of a board's own files that holds whatever the caller's terminal
// sent: UTF-8 or CP437 by the boards' rule (board_text.h).
bool caller_text_is_utf8(std::string_view text);
// Such a text as UTF-8: the UTF-8 one without its incomplete last character,
// a CP437 one glyph for glyph. For caller_row_set_texts.
std::string caller_board_text_utf8(std::string_view text);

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
