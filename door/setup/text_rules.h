// The number rule and the upper case shared by the control file, the door's
// options and the drop files (their lines are read by platform/text_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Leading blanks are skipped; then an optional "+" or "-"; then decimal
// digits, or "$" and hexadecimal digits. The text must end there and fit a
// signed 32-bit number; anything else, the empty text included, gives 0.
int32_t number_of(std::string_view text);

// The number rule without its fallback: false when the text is no number;
// else its value, which may lie beyond 32 bits (values past 2^40 are held
// at 2^40 + 1, so that a field's range check still sees them too large).
bool number_parse(std::string_view text, int64_t& value);

// The value of a text for a field whose range is min..max: a text that is no
// number is 0, as by number_of. False for a number outside the range.
bool number_in_range(std::string_view text, int64_t min, int64_t max, int64_t& value);

// Upper case of the letters a-z; every other byte unchanged.
std::string text_upper(std::string_view text);
