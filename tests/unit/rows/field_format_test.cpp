// The display texts of a caller slot: line, clock times, speed, flag letters.
#include "rows/field_format.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Checks the display texts that make_row_texts derives from a caller row's numbers, the speed text
// and the order of the flag letters. The table tests build a new row for each case where they need
// one, so no text can carry over from the case before. Times are cut into days of 86400 seconds
// with no zone applied, and a negative time counts back from midnight: INT32_MIN leaves 74752
// seconds of its day, which is 20:45.
TEST(FieldFormat, ClockTextsOfLoginAndLogoff) {
    struct Case {
        int32_t seconds;
        const char* hour;
        const char* minute;
    };
    const Case cases[] = {
        {0, " 0", "00"},
        {86399, "23", "59"},                    // the last second of the first day
        {86400, " 0", "00"},                    // the next midnight
        {12 * 3600 + 34 * 60 + 59, "12", "34"}, // seconds are dropped, never rounded
        {9 * 3600 + 5 * 60, " 9", "05"},
        {1700000000, "22", "13"}, // 2023-11-14 22:13:20
        {-1, "23", "59"},         // before 1970: the time of day it falls in
        {-86400 - 60, "23", "59"},
        {INT32_MIN, "20", "45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        CallerRow row;
        row.login_time = c.seconds;
        row.logoff_time = c.seconds;
        make_row_texts(row);
        EXPECT_EQ(row.login_hour_text, c.hour);
        EXPECT_EQ(row.login_minute_text, c.minute);
        EXPECT_EQ(row.logoff_hour_text, c.hour);
        EXPECT_EQ(row.logoff_minute_text, c.minute);
    }
}

TEST(FieldFormat, CallOverMidnightShowsEachTimeOfDay) {
    CallerRow row;
    row.login_time = 23 * 3600 + 50 * 60;
    // 87000 seconds is 600 past the second midnight, so the hour is 0, padded with a space to two
    // places.
    row.logoff_time = 86400 + 10 * 60;
    make_row_texts(row);
    EXPECT_EQ(row.login_hour_text + ":" + row.login_minute_text, "23:50");
    EXPECT_EQ(row.logoff_hour_text + ":" + row.logoff_minute_text, " 0:10");
}

TEST(FieldFormat, LineTextIsBlankOutsideOneToTwentySeven) {
    const std::pair<uint8_t, const char*> cases[] = {
        {0, ""}, {1, " 1"}, {5, " 5"}, {9, " 9"}, {10, "10"}, {27, "27"}, {28, ""}, {255, ""},
    };
    for (auto [line, text] : cases) {
        // Without the cast a uint8_t would be traced as a character and not as a number.
        SCOPED_TRACE(static_cast<int>(line));
        CallerRow row;
        row.line = line;
        make_row_texts(row);
        EXPECT_EQ(row.line_text, text);
    }
}

TEST(FieldFormat, SpeedTextOfEveryKnownSpeedAndBlankOtherwise) {
    // Speeds are in hundreds, so 288 reads 28.8, padded to five places. Only listed speeds have a
    // text: 48, 72 and 120 stay blank although they could be formatted.
    const std::pair<uint16_t, const char*> cases[] = {
        {0, "Loc."},    {3, "  0.3"},   {12, "  1.2"},   {24, "  2.4"},   {96, "  9.6"},
        {144, " 14.4"}, {168, " 16.8"}, {192, " 19.2"},  {216, " 21.6"},  {240, " 24.0"},
        {264, " 26.4"}, {288, " 28.8"}, {314, " 31.4"},  {336, " 33.6"},  {384, " 38.4"},
        {576, " 57.6"}, {640, " 64.0"}, {1152, "115.2"}, {1280, "128.0"}, {48, ""},
        {72, ""},       {120, ""},      {1, ""},         {65535, ""},
    };
    for (auto [speed, text] : cases) {
        SCOPED_TRACE(speed);
        EXPECT_EQ(speed_text_of(speed), text);
    }
}

TEST(FieldFormat, FlagLettersFromBitZero) {
    // The place of a letter is its bit number, so D is 0x01 and H is 0x80; reordering the string
    // would change what stored flags mean.
    EXPECT_STREQ(flag_letters, "DURWPNQH");
}

} // namespace
