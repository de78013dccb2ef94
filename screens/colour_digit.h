// The colour digits of the screens' tables: one hex digit (0-9, A-F) a
// character gives its colour; a blank (under a blank cell) reads as 0.
#pragma once

#include <cstdint>

constexpr uint8_t hex_colour(char digit) {
    if (digit == ' ') return 0;
    return static_cast<uint8_t>(digit <= '9' ? digit - '0' : digit - 'A' + 10);
}
