/*
 * Turns a caller row's numbers into its fixed-width display texts, times through clock_of and
 * speeds through a table, and cuts UTF-8 text between characters.
 */
#include "rows/field_format.h"

#include <cstdio>

namespace {

// The value must be 0 to 99; from 100 on the first character is no longer a digit.
std::string two_digits(int value, char pad) {
    char text[3] = {value < 10 ? pad : static_cast<char>('0' + value / 10),
                    static_cast<char>('0' + value % 10), 0};
    return text;
}

struct SpeedText {
    uint16_t speed;
    const char* text;
};

constexpr SpeedText speed_texts[] = {
    {0, "Loc."},    {3, "  0.3"},   {12, "  1.2"},   {24, "  2.4"},   {96, "  9.6"},
    {144, " 14.4"}, {168, " 16.8"}, {192, " 19.2"},  {216, " 21.6"},  {240, " 24.0"},
    {264, " 26.4"}, {288, " 28.8"}, {314, " 31.4"},  {336, " 33.6"},  {384, " 38.4"},
    {576, " 57.6"}, {640, " 64.0"}, {1152, "115.2"}, {1280, "128.0"},
};

} // namespace

ClockOfDay clock_of(int64_t seconds) {
    int64_t r = seconds % 86400;
    // The remainder keeps the sign of seconds: -1 stays -1 here and becomes 86399, which is 23:59.
    if (r < 0) r += 86400;
    return {static_cast<int>(r / 3600), static_cast<int>(r % 3600 / 60)};
}

void make_row_texts(CallerRow& row) {
    row.line_text = row.line >= 1 && row.line <= 27 ? two_digits(row.line, ' ') : "";
    ClockOfDay login = clock_of(row.login_time);
    ClockOfDay logoff = clock_of(row.logoff_time);
    row.login_hour_text = two_digits(login.hour, ' ');
    row.login_minute_text = two_digits(login.minute, '0');
    row.logoff_hour_text = two_digits(logoff.hour, ' ');
    row.logoff_minute_text = two_digits(logoff.minute, '0');
}

// Only an exact match counts: 95 gives an empty text, not the one for 96.
std::string speed_text_of(uint16_t speed) {
    for (const SpeedText& s : speed_texts)
        if (s.speed == speed) return s.text;
    return {};
}

void make_speed_text(CallerRow& row) {
    row.speed_text = speed_text_of(row.speed);
}

std::string utf8_text_cut(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size(); ++end) {
        if ((static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) continue;
        // Breaking on the next lead byte keeps the continuation bytes: C3 A9 41 cut to 1 gives C3
        // A9.
        if (characters++ == count) break;
    }
    return std::string(text.substr(0, end));
}
