// The closing sequence: the picture after the flashes, at every step of the
// slide and at the end, its pauses, and that it leaves the keys alone.
#include "screens/closing.h"
#include "tests/unit/screens/screen_expect.h"
#include "screens/title_frame.h"
#include "door/console/console_context.h"
#include "door/console/console_output.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// 56 characters, one more than the closing line. From column 12 it covers columns 12 to 67, which
// leaves room for twelve steps left to column 1 and twelve steps right to columns 24-79.
const std::string rule(56, '\xC4');

WantScreen blank_screen() {
    WantScreen w;
    for (int y = 1; y <= 24; ++y)
        w.blank(1, y, 80);
    return w;
}

// The picture on both sides at a pause.
std::string both_sides(const WantScreen& want, const PauseSnapshot& snap) {
    // Each snapshot holds the whole stream since the fakes were installed, so a fresh terminal has
    // to replay it from the start, title frame included.
    VtermHarness caller;
    caller.feed_caller_bytes(snap.stream);
    const std::string local = local_differences(want, snap.local, 1, 24);
    const std::string remote = caller_differences(want, caller, 1, 24);
    return (local.empty() ? "" : "local: " + local) + (remote.empty() ? "" : "caller: " + remote);
}

class Closing : public ::testing::Test {
  protected:
    void SetUp() override {
        fakes_install_with_snapshots();
        // Drawing the frame makes no pauses, so snapshot 0 is the first flash.
        draw_title_frame(); // something for the clear to take away
    }
    void TearDown() override { fakes_remove(); }
};

TEST_F(Closing, PausesAddUpTo1450Milliseconds) {
    ASSERT_EQ(closing_line.size(), 55u);
    play_closing_sequence();
    std::vector<unsigned> pauses = {180, 180, 250};
    pauses.insert(pauses.end(), 12, 50);
    pauses.insert(pauses.end(), {120, 120});
    EXPECT_EQ(fake_clock.pauses, pauses);
    EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0u), 1450u);
}

TEST_F(Closing, PictureAfterTheFlashesDuringTheSlideAndAtTheEnd) {
    play_closing_sequence();
    const std::vector<PauseSnapshot>& snaps = pause_snapshots();
    // Three flashes (0-2), twelve slide steps (3-14) and two fades (15-16). The fixed indexes
    // below rely on this count, so a mismatch must end the test here.
    ASSERT_EQ(snaps.size(), 17u);

    const int flash_colours[3] = {8, 7, 15};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("flash " + std::to_string(i + 1));
        WantScreen w = blank_screen();
        w.put(12, 9, rule, flash_colours[i]);
        w.put(12, 10, closing_line, flash_colours[i]);
        w.put(12, 11, rule, flash_colours[i]);
        EXPECT_EQ(both_sides(w, snaps[static_cast<std::size_t>(i)]), "");
    }

    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE("slide step " + std::to_string(k));
        WantScreen w = blank_screen();
        // Step 1 has the upper rule still at column 12 while the lower one is already at 13; step
        // 12 has them at 1 and 24. As each picture starts blank, a cell left over from the step
        // before shows up as a difference.
        w.put(13 - k, 9, rule, 8);
        w.put(12, 10, closing_line, 15); // not redrawn: still white
        w.put(12 + k, 11, rule, 8);
        EXPECT_EQ(both_sides(w, snaps[static_cast<std::size_t>(2 + k)]), "");
    }
    // At the outermost positions: row 9 columns 1-56, row 11 columns 24-79.
    const LocalScreen& slid = snaps[14].local;
    EXPECT_EQ(slid.at(1, 9).ch, 0xC4);
    // Step 11 had the upper rule on columns 2-57 and the lower one starting at column 23, so these
    // blanks show that the trailing cell is erased on each side.
    EXPECT_EQ(slid.at(57, 9).ch, ' ');
    EXPECT_EQ(slid.at(23, 11).ch, ' ');
    EXPECT_EQ(slid.at(79, 11).ch, 0xC4);
    EXPECT_EQ(slid.at(80, 11).ch, ' ');

    const int fade_colours[2] = {7, 8};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("fade " + std::to_string(i + 1));
        WantScreen w = blank_screen();
        w.put(12, 10, closing_line, fade_colours[i]);
        EXPECT_EQ(both_sides(w, snaps[static_cast<std::size_t>(15 + i)]), "");
    }

    // The last erase comes after the last pause, so no snapshot has it and the live screen is
    // compared instead.
    EXPECT_EQ(local_differences(blank_screen(), local_screen, 1, 24), "");
    EXPECT_EQ(local_screen.cursor_x, 1);
    EXPECT_EQ(local_screen.cursor_y, 10);
    VtermHarness caller;
    caller.feed_caller_bytes(caller_stream());
    EXPECT_EQ(caller_differences(blank_screen(), caller, 1, 24), "");
    EXPECT_EQ(caller.cursor_x(), 1);
    EXPECT_EQ(caller.cursor_y(), 10);
    // A blank does not show its foreground, so a letter is written to reveal the pen. It has to
    // come after the picture and cursor checks, which it would upset.
    caller.feed_caller_bytes("X"); // the caller's pen: dark grey
    EXPECT_EQ(caller.cell(1, 10).fg, 8);
    EXPECT_EQ(console_context().output.current_fore, 8);
    EXPECT_EQ(local_screen.attr & 0x0F, 8);
    // Nothing is ever written on column 80.
    EXPECT_EQ(caller_stream().find(";80f"), std::string::npos);
}

// One key waits on the caller's line and one at the local keyboard; both queues must still hold
// theirs afterwards.
TEST_F(Closing, LeavesWaitingKeysForTheMainSequence) {
    fake_line.input.push_back('\r');
    fake_keyboard.keys.push_back('x');
    play_closing_sequence();
    EXPECT_EQ(fake_line.input.size(), 1u);
    EXPECT_EQ(fake_keyboard.keys.size(), 1u);
}

} // namespace
