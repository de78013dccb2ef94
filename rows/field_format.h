// The short fixed-width texts of a caller row: line number, clock times of
// login and logoff, connection speed.
#pragma once

#include "rows/caller_row.h"

#include <cstdint>
#include <string>
#include <string_view>

struct ClockOfDay {
    int hour = 0;   // 0-23
    int minute = 0; // 0-59
};

// The time of day a seconds count falls in; the seconds are dropped. A
// negative count is taken modulo 86400 into 0..86399 as well.
ClockOfDay clock_of(int64_t seconds);

// line_text and the four time texts of a slot.
void make_row_texts(CallerRow& row);

// The first count characters of a UTF-8 text (a character being a lead byte
// with its continuation bytes), or the whole text when it has fewer.
std::string utf8_text_cut(std::string_view text, std::size_t count);

// "Loc." for 0, the five-character text of a known speed, else empty.
std::string speed_text_of(uint16_t speed);

// speed_text of a slot, made from its speed (speed_text_of).
void make_speed_text(CallerRow& row);

// The letter of each flag bit, bit 0 first: "DURWPNQH".
constexpr char flag_letters[9] = "DURWPNQH";
