// The look-alike table: every letter of Latin-1 and Latin Extended-A shows
// as a CP437 letter (its own byte, or the base letter without its mark, or
// a ligature spelled out), and the signs with no look-alike stay out.
#include "platform/pure/look_alikes.h"
#include "platform/pure/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LookAlikes, KnownLetters) {
    const struct {
        char32_t c;
        const char* text;
    } cases[] = {
        {0x0141, "L"},  {0x0142, "l"},   {0x017C, "z"},   {0x017B, "Z"},  {0x00F8, "o"},
        {0x00D8, "O"},  {0x0153, "oe"},  {0x0152, "OE"},  {0x0133, "ij"}, {0x00DE, "Th"},
        {0x00FE, "th"}, {0x0111, "d"},   {0x0131, "i"},   {0x0149, "'n"}, {0x017F, "s"},
        {0x00C3, "A"},  {0x00F5, "o"},   {0x0219, "s"},   {0x201C, "\""}, {0x2019, "'"},
        {0x2014, "-"},  {0x2026, "..."}, {0x20AC, "EUR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(cp437_look_alike(c.c), c.text);
    }
    // CP437's own letters are not in the table, and nothing is for a sign
    // with no fitting look-alike.
    EXPECT_EQ(cp437_look_alike(0x00F3), "");
    EXPECT_EQ(cp437_look_alike(0x0416), "");
    EXPECT_EQ(cp437_look_alike(0x00A4), "");
}

// Every letter of both blocks has a form: its CP437 byte or a look-alike of
// ASCII letters (and the apostrophe of 'n).
TEST(LookAlikes, EveryLatinLetterHasACp437Form) {
    for (char32_t c = 0x00C0; c <= 0x017F; ++c) {
        if (c == 0x00D7 || c == 0x00F7) continue; // the multiplication and division signs
        SCOPED_TRACE(static_cast<unsigned>(c));
        const int byte = cp437_from_unicode(c);
        const std::string_view look_alike = cp437_look_alike(c);
        if (byte >= 0) {
            EXPECT_EQ(look_alike, "") << "a CP437 letter keeps its byte";
            continue;
        }
        ASSERT_FALSE(look_alike.empty());
        for (char l : look_alike)
            EXPECT_TRUE((l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z') || l == '\'')
                << look_alike;
    }
}

} // namespace
