// A board's UTF-8 words on a real terminal: a UTF-8 caller (/U) sees a
// caller row's name and location whole, letters CP437 lacks too, on the
// columns where the local screen shows their CP437 form; a CP437 caller sees
// the CP437 form, with look-alikes for the letters CP437 lacks.
#include "tests/support/fakes.h"
#include "tests/support/vterm_harness.h"
#include "screens/caller_rows.h"
#include "screens/title_frame.h"
#include "callers/caller_row_fill.h"
#include "rows/field_format.h"
#include "door/console/console_output.h"
#include "door/state/door_state.h"
#include "platform/line.h"
#include "platform/pure/local_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CallerTextsContract : public ::testing::Test {
  protected:
    void SetUp() override { fakes_install(); }
    void TearDown() override { fakes_remove(); }
};

// The frame and one row of the given texts; the caller's terminal after it.
void draw_row_for(VtermHarness& caller, bool utf8, const std::string& name,
                  const std::string& location) {
    fakes_install();
    door_state.utf8_caller = utf8;
    draw_title_frame();
    CallerRow row;
    caller_row_set_texts(row, name, location);
    row.speed = 336;
    row.line = 3;
    row.flags = 0x81;
    make_row_texts(row);
    row.speed_text = speed_text_of(row.speed);
    draw_caller_row(row, 8);
    line_flush_output();
    if (utf8)
        caller.feed_utf8(fake_line.sent);
    else
        caller.feed_caller_bytes(fake_line.sent);
}

TEST_F(CallerTextsContract, AUtf8CallerSeesLodzWhole) {
    VtermHarness caller;
    draw_row_for(caller, true, "Kr\u00f3l \u0141ukasz", "\u0141\u00f3d\u017a-Ba\u0142uty");
    EXPECT_EQ(caller.utf8_text(8, 8, 12), "Kr\u00f3l \u0141ukasz ");
    EXPECT_EQ(caller.utf8_text(29, 8, 12), "\u0141\u00f3d\u017a-Ba\u0142uty ");
    // The local screen keeps the CP437 form on the same columns, and the
    // rest of the screen is the same on both sides.
    std::string local;
    for (int x = 29; x < 40; ++x)
        local += static_cast<char>(local_screen.at(x, 8).ch);
    EXPECT_EQ(local, "L\xA2"
                     "dz-Baluty");
    EXPECT_EQ(vterm_compare(caller, local_screen, 1, 7, CellCompare::as_seen), "");
    EXPECT_EQ(vterm_compare(caller, local_screen, 9, 24, CellCompare::as_seen), "");

    VtermHarness cp437_caller;
    draw_row_for(cp437_caller, false, "Kr\u00f3l \u0141ukasz", "\u0141\u00f3d\u017a-Ba\u0142uty");
    EXPECT_EQ(cp437_caller.utf8_text(8, 8, 11), "Kr\u00f3l Lukasz");
    EXPECT_EQ(cp437_caller.utf8_text(29, 8, 11), "L\u00f3dz-Baluty");
    EXPECT_EQ(vterm_compare(cp437_caller, local_screen, 1, 24, CellCompare::as_seen), "");
}

TEST_F(CallerTextsContract, AUtf8NameAndLocationAreCutByCharactersToTheirRooms) {
    VtermHarness caller;
    const std::string name = "\u0141" + std::string(19, 'n') + "\u0142ast";
    const std::string location = "\u017b" + std::string(17, 'l') + "\u017cend";
    draw_row_for(caller, true, name, location);
    EXPECT_EQ(caller.utf8_text(8, 8, 21), "\u0141" + std::string(19, 'n') + " ");
    EXPECT_EQ(caller.utf8_text(29, 8, 19), "\u017b" + std::string(17, 'l') + " ");
    EXPECT_EQ(caller.utf8_text(48, 8, 5), " 33.6");
}

} // namespace
