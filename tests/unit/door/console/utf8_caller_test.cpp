// A caller whose terminal reads UTF-8 (/U): the door's text goes as its
// glyphs' UTF-8, its own sequences and control bytes as they are, so that a
// UTF-8 terminal shows what a CP437 one shows of the plain stream; and what
// the caller types in UTF-8 comes back as CP437 bytes.
#include "tests/support/fakes.h"
#include "tests/support/vterm_harness.h"
#include "screens/banners.h"
#include "screens/title_frame.h"
#include "rows/program_state.h"
#include "door/console/console_output.h"
#include "door/state/door_state.h"
#include "platform/line.h"
#include "platform/pure/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Utf8Caller, TextBytesBecomeGlyphsControlsStay) {
    struct Case {
        std::string cp437;
        std::string utf8;
    };
    const Case cases[] = {
        {"\x1e", "\xe2\x96\xb2"},    // the up triangle
        {"\x1f", "\xe2\x96\xbc"},    // the down triangle
        {"\xc4", "\xe2\x94\x80"},    // the box line
        {"\xb3", "\xe2\x94\x82"},    // the bar of the help line
        {"\x82", "\xc3\xa9"},        // e acute
        {"\x01", "\xe2\x98\xba"},    // the smiling face
        {"\x7f", "\xe2\x8c\x82"},    // the house
        {std::string(1, '\0'), " "}, // a blank, as the local screen shows it
        {"Abc 123", "Abc 123"},      {"\x07\x08\x0a\x0d\x1b", "\x07\x08\x0a\x0d\x1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.cp437));
        EXPECT_EQ(cp437_text_to_utf8(c.cp437), c.utf8);
    }
    // Every other byte is its glyph.
    for (int b = 0; b < 256; ++b) {
        if (b == 7 || b == 8 || b == 10 || b == 13 || b == 27) continue;
        EXPECT_EQ(cp437_text_to_utf8(std::string(1, static_cast<char>(b))),
                  cp437_to_utf8(static_cast<uint8_t>(b)))
            << b;
    }
}

class Utf8CallerTest : public testing::Test {
  protected:
    void SetUp() override { fakes_install(); }
    void TearDown() override {
        line_set_utf8_input(false);
        fakes_remove();
    }
};

TEST_F(Utf8CallerTest, OnlyTextIsConverted) {
    door_state.utf8_caller = true;
    door_set_foreground(14);
    door_goto(3, 4);
    door_write("\x1e\xc4");
    door_write_line("\xb3");
    door_clear_eol();
    line_flush_output();
    EXPECT_EQ(fake_line.sent, "\x1b[1;33m\x1b[4;3f\xe2\x96\xb2\xe2\x94\x80\xe2\x94\x82\r\n\x1b[K");
    // The local screen keeps the CP437 bytes.
    EXPECT_EQ(local_screen.at(3, 4).ch, 0x1E);
    EXPECT_EQ(local_screen.at(4, 4).ch, 0xC4);
}

// Paints the title frame, a few banner frames and a line of every text byte,
// and returns what the caller was sent.
std::string paint_and_send(bool utf8) {
    fakes_install();
    door_state.utf8_caller = utf8;
    program_state.banner_style = 6;
    program_state.banner_frame_count = banner_frame_count_of(6);
    draw_title_frame();
    for (int step = 0; step < 7; ++step)
        banner_step(program_state);
    door_set_colours(11, 1);
    for (int row = 0; row < 4; ++row) {
        door_goto(1, 19 + row);
        std::string text;
        for (int b = row * 64; b < row * 64 + 64; ++b)
            if (b != 7 && b != 8 && b != 10 && b != 13 && b != 27) text += static_cast<char>(b);
        door_write(text);
    }
    line_flush_output();
    return fake_line.sent;
}

TEST_F(Utf8CallerTest, Utf8TerminalShowsWhatCp437TerminalShows) {
    const std::string plain = paint_and_send(false);
    const LocalScreen plain_screen = local_screen;
    const std::string converted = paint_and_send(true);
    ASSERT_NE(plain, converted);

    // Valid UTF-8 throughout.
    for (char32_t c : utf8_decode(converted))
        ASSERT_NE(c, utf8_replacement);

    VtermHarness cp437_terminal;
    cp437_terminal.feed_caller_bytes(plain);
    VtermHarness utf8_terminal;
    utf8_terminal.feed_utf8(converted);
    for (int y = 1; y <= 24; ++y) {
        for (int x = 1; x <= 80; ++x) {
            const VtermCell a = cp437_terminal.cell(x, y);
            const VtermCell b = utf8_terminal.cell(x, y);
            ASSERT_TRUE(a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.blink == b.blink)
                << "column " << x << ", row " << y << "\n"
                << cp437_terminal.dump(y, y) << utf8_terminal.dump(y, y);
        }
    }
    EXPECT_EQ(vterm_compare(utf8_terminal, plain_screen, 1, 24, CellCompare::as_seen), "");
    EXPECT_EQ(local_screen_dump(local_screen), local_screen_dump(plain_screen));
}

TEST_F(Utf8CallerTest, Utf8FromTheCallerComesBackAsCp437) {
    line_set_utf8_input(true);
    // e acute, the up triangle, a letter, an emoji CP437 lacks, a stray
    // continuation byte, a sequence broken off by a letter, then a box line.
    const std::string typed = "\xc3\xa9\xe2\x96\xb2z\xf0\x9f\x98\x80\x80\xe2\x94y\xe2\x94\x80";
    for (char c : typed)
        fake_line.input.push_back(static_cast<uint8_t>(c));
    std::vector<uint8_t> got;
    while (line_byte_ready())
        got.push_back(line_receive_byte());
    EXPECT_EQ(got, (std::vector<uint8_t>{0x82, 0x1E, 'z', 'y', 0xC4}));

    // A character whose bytes arrive apart is one key once it is whole.
    fake_line.input = {0xE2, 0x96};
    EXPECT_FALSE(line_byte_ready());
    fake_line.input.push_back(0xBC);
    ASSERT_TRUE(line_byte_ready());
    EXPECT_EQ(line_receive_byte(), 0x1F);

    // Off (the default), bytes come as they are.
    line_set_utf8_input(false);
    fake_line.input = {0xC3, 0xA9};
    EXPECT_EQ(line_receive_byte(), 0xC3);
    EXPECT_EQ(line_receive_byte(), 0xA9);
}

} // namespace
