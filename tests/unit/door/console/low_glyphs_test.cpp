// LOWGLYPHS OFF: the glyphs of the bytes below 0x20 reach the caller as
// look-alikes from 0x20 up, one byte for one, so that a BBS that takes those
// bytes for controls passes a whole picture; the local screen keeps the
// glyphs, and the door's own controls stay controls.
#include "tests/support/fakes.h"
#include "tests/support/vterm_harness.h"
#include "screens/banners.h"
#include "screens/caller_rows.h"
#include "screens/title_frame.h"
#include "rows/field_format.h"
#include "rows/program_state.h"
#include "door/console/console_output.h"
#include "door/state/door_state.h"
#include "platform/line.h"
#include "platform/pure/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LowGlyphs, EachLowGlyphBecomesOneLookAlikeTheDoorsControlsStay) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string text(1, static_cast<char>(b));
        const std::string replaced = cp437_text_low_glyphs_replaced(text);
        ASSERT_EQ(replaced.size(), 1u);
        const auto byte = static_cast<uint8_t>(replaced[0]);
        if (b < 0x20 && !cp437_is_door_control(static_cast<uint8_t>(b))) {
            EXPECT_GE(byte, 0x20);
            EXPECT_LT(byte, 0x7F);
        } else {
            EXPECT_EQ(replaced, text);
        }
    }
    EXPECT_EQ(cp437_text_low_glyphs_replaced(std::string("\x1e\x1f\x10\x11\x01\x18\x19", 7)),
              "^v><o^v");
    EXPECT_EQ(cp437_text_low_glyphs_replaced(std::string("\0A\x1b[1m\r\n\x07\x08\xc4", 11)),
              std::string(" A\x1b[1m\r\n\x07\x08\xc4"));
}

class LowGlyphsOff : public ::testing::Test {
  protected:
    void SetUp() override { fakes_install(); }
    void TearDown() override { fakes_remove(); }
};

// The title frame, every banner design through its cycle, a caller row and a
// row of every byte the door draws as a glyph; what the caller was sent.
std::string paint_everything(bool utf8, bool low_glyphs) {
    fakes_install();
    door_state.utf8_caller = utf8;
    door_state.low_glyphs = low_glyphs;
    draw_title_frame();
    struct Design {
        void (*paint)(int);
        int frames;
    };
    for (Design d : {Design{paint_window_banner, 16}, Design{paint_spinner_banner, 25},
                     Design{paint_shimmer_banner, 24}, Design{paint_slam_banner, 18}}) {
        for (int n = 1; n <= d.frames; ++n) {
            door_goto(3, 21);
            d.paint(n);
        }
    }
    CallerRow row;
    row.name = "Smiley \x01";
    row.location = "\x1e up";
    row.speed = 288;
    make_row_texts(row);
    draw_caller_row(row, 8);
    door_set_colours(11, 1);
    for (int line = 0; line < 4; ++line) {
        door_goto(1, 19 + line);
        std::string text;
        for (int b = line * 64; b < line * 64 + 64; ++b)
            if (!cp437_is_door_control(static_cast<uint8_t>(b))) text += static_cast<char>(b);
        door_write(text);
    }
    line_flush_output();
    return fake_line.sent;
}

TEST_F(LowGlyphsOff, TheCallerGetsNoLowByteButEscCrLfAndTheSamePicture) {
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8 caller" : "CP437 caller");
        const std::string sent = paint_everything(utf8, false);
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const auto b = static_cast<uint8_t>(sent[i]);
            ASSERT_TRUE(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n')
                << "byte " << static_cast<int>(b) << " at " << i;
        }

        VtermHarness caller;
        if (utf8)
            caller.feed_utf8(sent);
        else
            caller.feed_caller_bytes(sent);
        // The local screen keeps the glyphs; the caller has a look-alike in
        // the same cell, and everything else as the local screen has it.
        EXPECT_EQ(local_screen.at(9, 2).ch, 0x1E);
        EXPECT_EQ(caller.cell(9, 2).ch, '^');
        EXPECT_EQ(caller.cell(10, 2).ch, ' ');
        EXPECT_EQ(caller.cell(11, 2).ch, 'v');
        for (int y = 1; y <= 24; ++y)
            for (int x = 1; x <= 80; ++x) {
                const uint8_t local = local_screen.at(x, y).ch;
                const std::string want =
                    cp437_text_low_glyphs_replaced(std::string(1, static_cast<char>(local)));
                ASSERT_EQ(caller.cell(x, y).ch, static_cast<uint8_t>(want[0]))
                    << "column " << x << ", row " << y << "\n"
                    << caller.dump(y, y) << local_screen_dump(local_screen, y, y);
            }
    }
}

TEST_F(LowGlyphsOff, OnByDefaultTheGlyphsGoAsTheyAre) {
    EXPECT_TRUE(door_state.low_glyphs);
    EXPECT_NE(paint_everything(false, true).find("\x1e \x1f"), std::string::npos);
}

} // namespace
