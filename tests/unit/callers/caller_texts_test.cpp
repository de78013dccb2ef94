// A board's UTF-8 words in their two forms: the CP437 one of the local
// screen and of CP437 callers, with look-alikes for the letters CP437 lacks,
// and the one for a UTF-8 terminal, which keeps those letters; both take the
// same columns, and the cut counts the columns shown.
#include "callers/caller_log.h"
#include "callers/caller_row_fill.h"
#include "rows/field_format.h"
#include "platform/pure/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CallerTextForms, LettersCp437LacksAreLookAlikesThereAndWholeForUtf8Terminals) {
    struct Case {
        const char* utf8;
        std::size_t room;
        std::string cp437;
        std::string shown_utf8;
    };
    const Case cases[] = {
        // The base letter without its mark; CP437's own letters (ó) stay.
        {"\u0141\u00f3d\u017a-Ba\u0142uty", 35,
         "L\xA2"
         "dz-Baluty",
         "\u0141\u00f3d\u017a-Ba\u0142uty"},
        {"s\u00f8ren, Troms\u00f8", 35, "soren, Tromso", "s\u00f8ren, Troms\u00f8"},
        {"\u0141ukasz \u017burawski", 35, "Lukasz Zurawski", "\u0141ukasz \u017burawski"},
        {"\u0218tef\u0103ne\u0219ti \u00d0\u00dd\u0111", 35, "Stefanesti DYd",
         "\u0218tef\u0103ne\u0219ti \u00d0\u00dd\u0111"},
        // Ligatures spelled out take two columns: the UTF-8 form ends in blanks.
        {"\u0152uvre, \u0153il", 35, "OEuvre, oeil", "\u0152uvre, \u0153il  "},
        {"\u00dej\u00f3rs\u00e1rdalur", 35, "Thj\xA2rs\xA0rdalur", "\u00dej\u00f3rs\u00e1rdalur "},
        {"x\u0153", 2, "x", "x"}, // a ligature is cut whole
        {"\u0153\u0153\u0153", 5, "oeoe", "\u0153\u0153  "},
        // Curly quotes, dashes and signs as their plain forms.
        {"Stra\u00dfe \u2018O\u2019 \u20ac5 \u2013 \u201cx\u201d\u2026", 35,
         "Stra\xE1"
         "e 'O' EUR5 - \"x\"...",
         "Stra\u00dfe \u2018O\u2019 \u20ac5 \u2013 \u201cx\u201d\u2026    "},
        {"A\u2122 \u00ad", 35, "ATM -", "ATM -"}, // nothing a terminal draws in one column
        // Nothing fits: "?" (Cyrillic and most of Greek).
        {"\u041c\u043e\u0441\u043a\u0432\u0430 \u0391\u03b8\u03ae\u03bd\u03b1", 35,
         "?????? ????\xE0", "\u041c\u043e\u0441\u043a\u0432\u0430 \u0391\u03b8\u03ae\u03bd\u03b1"},
        {"\u2500\u03b2", 35, "\xC4\xE1",
         "\u2500\u03b2"}, // CP437 glyphs and look-alikes as they came
        // One column each or "?": wide, combining, right-to-left, emoji.
        {"\u6771\u4eac e\u0301 \u05e9 \U0001F600", 35, "?? e? ? ?", "?? e? ? ?"},
        // Controls, glyphs of control bytes and malformed bytes: "?" on both sides.
        {"a\x1b[2J\x07\u0085\u2190\xff\xc3", 35, "a?[2J?????", "a?[2J?????"},
        {"\u0141\u0141\u0141\u0141", 3, "LLL", "\u0141\u0141\u0141"}, // the room counts columns
        {"", 25, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const Cp437TextForms forms = cp437_forms_from_utf8_text(c.utf8, c.room);
        EXPECT_EQ(forms.cp437, c.cp437);
        EXPECT_EQ(forms.utf8, c.shown_utf8);
        EXPECT_EQ(forms.cp437, cp437_from_utf8_text(c.utf8, c.room));
        EXPECT_EQ(utf8_decode(forms.utf8).size(), forms.cp437.size());
    }
}

TEST(CallerTextForms, ARowKeepsBothFormsWithinTheLogsRooms) {
    CallerRow row;
    const std::string long_name = "\u0141" + std::string(40, 'x');
    caller_row_set_texts(row, long_name, "\u0141\u00f3d\u017a, Poland");
    EXPECT_EQ(row.name, "L" + std::string(caller_name_max - 1, 'x'));
    EXPECT_EQ(row.name_utf8, "\u0141" + std::string(caller_name_max - 1, 'x'));
    EXPECT_EQ(row.location, "L\xA2"
                            "dz, Poland");
    EXPECT_EQ(row.location_utf8, "\u0141\u00f3d\u017a, Poland");
}

TEST(CallerTextForms, Utf8CutCountsCharactersNotBytes) {
    struct Case {
        const char* text;
        std::size_t count;
        const char* cut;
    };
    const Case cases[] = {
        {"\u0141\u00f3d\u017a", 2, "\u0141\u00f3"},
        {"\u0141\u00f3d\u017a", 4, "\u0141\u00f3d\u017a"},
        {"\u0141\u00f3d\u017a", 9, "\u0141\u00f3d\u017a"},
        {"\u0141\u00f3d\u017a", 0, ""},
        {"a\u20acb", 2, "a\u20ac"},
        {"", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8_text_cut(c.text, c.count), c.cut);
    }
}

} // namespace
