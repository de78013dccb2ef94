/*
 * Reads the numbers of settings and drop files and upper-cases text. Both range-checking functions
 * rest on number_parse and take unreadable text as 0. They differ on a number too large: number_of
 * also makes it 0, while number_in_range returns false.
 */
#include "door/setup/text_rules.h"

#include <algorithm>

bool number_parse(std::string_view text, int64_t& value) {
    constexpr int64_t held = (int64_t{1} << 40) + 1;
    value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Capped at 2^40 + 1, so no length of digits can overflow, yet 99999999999999 still lands
        // above INT32_MAX and is refused there.
        magnitude = std::min(magnitude * base + digit, held);
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

int32_t number_of(std::string_view text) {
    int64_t value = 0;
    if (!number_parse(text, value) || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

bool number_in_range(std::string_view text, int64_t min, int64_t max, int64_t& value) {
    if (!number_parse(text, value)) value = 0;
    return value >= min && value <= max;
}

// ASCII letters only, whatever the locale; CP437 and UTF-8 bytes pass unchanged.
std::string text_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}
