// CP437 glyphs both ways and the UTF-8 decoder.
#include "platform/pure/cp437.h"

#include <gtest/gtest.h>

namespace {

// Checks the CP437 tables in both directions, then the UTF-8 decoder and encoder. The round trip
// over the bytes relies on utf8_decode to turn each glyph into a code point; the decoder is then
// tested on whole strings and byte by byte.
TEST(Cp437, EveryByteHasAGlyphThatMapsBack) {
    // The counter is an int because a uint8_t would wrap before reaching 256.
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        std::string_view glyph = cp437_to_utf8(static_cast<uint8_t>(b));
        std::u32string decoded = utf8_decode(glyph);
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_GE(decoded[0], 0x20u) << "a glyph is never a control character";
        EXPECT_FALSE(decoded[0] >= 0x7F && decoded[0] <= 0x9F);
        int back = cp437_from_unicode(decoded[0]);
        // 0x00 is drawn as a blank, which reads back as the blank.
        EXPECT_EQ(back, b == 0 ? 0x20 : b);
    }
}

TEST(Cp437, KnownGlyphsAndLookAlikes) {
    EXPECT_EQ(cp437_to_utf8(0x01), "\u263A");
    EXPECT_EQ(cp437_to_utf8(0x1B), "\u2190");
    EXPECT_EQ(cp437_to_utf8(0x1E), "\u25B2");
    EXPECT_EQ(cp437_to_utf8(0x1F), "\u25BC");
    EXPECT_EQ(cp437_to_utf8(0x7F), "\u2302");
    EXPECT_EQ(cp437_to_utf8(0xC4), "\u2500");
    EXPECT_EQ(cp437_to_utf8(0xDB), "\u2588");
    EXPECT_EQ(cp437_to_utf8(0xFF), "\u00A0");
    EXPECT_EQ(cp437_from_unicode(U'A'), 'A');
    EXPECT_EQ(cp437_from_unicode(0x1B), 0x1B); // controls are their own bytes
    // Greek beta shares 0xE1 with the sharp s it resembles, so the way from Unicode is many to
    // one.
    EXPECT_EQ(cp437_from_unicode(0x03B2), 0xE1);
    EXPECT_EQ(cp437_from_unicode(0x00E9), 0x82);
    EXPECT_EQ(cp437_from_unicode(0x20AC), -1); // the euro sign is not in CP437
    EXPECT_EQ(cp437_from_unicode(0x1F600), -1);
}

TEST(Utf8Decoder, DecodesAndReplacesMalformedSequences) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u32string code_points;
    };
    // A byte that breaks off a sequence is still decoded itself: E2 94 followed by 'a' gives
    // U+FFFD and then 'a'. A complete sequence for a forbidden value costs one replacement, as ED
    // A0 80 shows. Some literals are split because a hex escape would otherwise take in the
    // following 'a'.
    const Case cases[] = {
        {"ascii", "ab", U"ab"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80",
         U"\u00E9\u2500\U0001F600"},
        {"stray continuation",
         "\x80"
         "a",
         U"\uFFFDa"},
        {"broken off by ascii",
         "\xE2\x94"
         "a",
         U"\uFFFDa"},
        {"broken off by a new start", "\xE2\xC3\xA9", U"\uFFFD\u00E9"},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD"},
        {"unfinished at the end", "a\xE2\x94", U"a\uFFFD"},
        {"latin-1 byte", "caf\xE9!", U"caf\uFFFD!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_decode(c.bytes), c.code_points);
    }
}

TEST(Utf8Decoder, FeedsOneByteAtATime) {
    Utf8Decoder d;
    // Room for two, since one byte can both end a broken sequence and be a character.
    char32_t out[2];
    EXPECT_EQ(utf8_decoder_feed(d, 0xE2, out), 0);
    EXPECT_EQ(utf8_decoder_feed(d, 0x96, out), 0);
    // The third byte completes it: 0x2000 + 0x580 + 0x32 = 0x25B2.
    ASSERT_EQ(utf8_decoder_feed(d, 0xB2, out), 1);
    EXPECT_EQ(out[0], 0x25B2u);
    EXPECT_EQ(utf8_decoder_feed(d, 0xC3, out), 0);
    char32_t last = 0;
    EXPECT_TRUE(utf8_decoder_flush(d, last)); // the input paused inside a sequence
    EXPECT_EQ(last, utf8_replacement);
    // The first flush dropped the pending C3, so nothing is left to report.
    EXPECT_FALSE(utf8_decoder_flush(d, last));
}

TEST(Utf8Encoder, RoundTripsAndRefusesSurrogates) {
    std::string s;
    // One code point for each encoded length, from one to four bytes.
    for (char32_t c : {U'a', char32_t{0xE9}, char32_t{0x2500}, char32_t{0x1F600}})
        utf8_append(s, c);
    EXPECT_EQ(utf8_decode(s), U"a\u00E9\u2500\U0001F600");
    s.clear();
    utf8_append(s, 0xD800);
    // A surrogate has no UTF-8 form, so the bytes of U+FFFD are appended instead.
    EXPECT_EQ(s, "\xEF\xBF\xBD");
}

} // namespace
