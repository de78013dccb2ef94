// The status line and the time limit on the fake clock: what row 25 shows,
// when the door ends, and that the caller sees none of it.
#include "tests/support/fakes.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_text.h"
#include "door/console/console_context.h"
#include "door/console/console_input.h"
#include "door/console/console_output.h"
#include "door/console/supervision.h"
#include "door/state/door_state.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/pure/local_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string row_text(int row) {
    return screen_row_text(local_screen, row);
}

// Offset 73 is column 74, so the last seven columns are read. "1020:00" just fits, while an
// eight-character clock such as "32000:00" would lose its first digit here. A blank row gives an
// empty string, which is what the steps with the status line off expect.
std::string clock_shown() {
    return without_trailing_blanks(row_text(25).substr(73));
}

// Flushes first, so bytes still queued count as sent. The result is cumulative, so callers compare
// sizes or cut off the earlier part to see what one action sent.
std::string sent() {
    line_flush_output();
    return fake_line.sent;
}

class StatusLine : public ::testing::Test {
  protected:
    void SetUp() override {
        key_script_install();
        door_state.user_first_name = "JOHN";
        door_state.user_last_name = "SMITH";
    }
    void TearDown() override { fakes_remove(); }
};

// One step of a call: the clock is set, the sysop presses his F-keys (given as
// their numbers, "77" is F7 twice), and a key wait runs. Then the clock shows
// `shown`, or the door has ended (shown is "end"). The clock is drawn again
// only when its seconds change, so steps after the first move the seconds.
struct Step {
    int hour, minute, second;
    const char* function_keys;
    const char* shown;
};

// The call starts at the given hour and minute, at second 0, with this many minutes allowed. The
// steps run in order on one state, so an "end" step must be the last one.
struct TimeCase {
    const char* name;
    int start_hour, start_minute;
    int16_t minutes;
    bool status_line_on;
    std::vector<Step> steps;
};

TEST_F(StatusLine, TheClockAndTheTimeLimit) {
    // The expected clock is the minutes allowed plus five for each F7, less five for each F8, less
    // the time gone by. With 30 minutes and "77", one second in, 40:00 less 0:01 gives 39:59. A
    // jump from 18:00 back to 2:00 counts as midnight passed, eight hours gone, but one from 10:20
    // to 9:20 counts as a clock set back: 10:00 stays, and 5:01 later 4:59 is left.
    const TimeCase cases[] = {
        {"30 minutes from 10:00:00",
         10,
         0,
         30,
         true,
         {{10, 0, 0, "", "30:00"},
          {10, 0, 1, "", "29:59"},
          {10, 29, 59, "", "0:01"},
          {10, 30, 0, "", "end"}}},
        {"F7 twice: ten minutes more on the clock and the deadline",
         10,
         0,
         30,
         true,
         {{10, 0, 0, "", "30:00"},
          {10, 0, 0, "77", "30:00"}, // the same second: the clock waits for the next one
          {10, 0, 1, "", "39:59"},
          {10, 39, 59, "", "0:01"},
          {10, 40, 0, "", "end"}}},
        {"F7 twice and F8",
         10,
         0,
         30,
         true,
         {{10, 0, 0, "", "30:00"},
          {10, 0, 0, "778", "30:00"},
          {10, 0, 1, "", "34:59"},
          {10, 35, 0, "", "end"}}},
        {"F8 ends the call at the next update",
         10,
         0,
         30,
         true,
         {{10, 26, 0, "", "4:00"}, {10, 26, 0, "8", "end"}}},
        {"midnight crossed once",
         23,
         50,
         30,
         true,
         {{23, 50, 0, "", "30:00"},
          {0, 5, 1, "", "14:59"},
          {0, 19, 59, "", "0:01"},
          {0, 20, 0, "", "end"}}},
        {"read first after midnight", 23, 50, 30, true, {{0, 5, 0, "", "15:00"}}},
        {"the clock set back an hour hands out no time",
         10,
         0,
         30,
         true,
         {{10, 20, 0, "", "10:00"},
          {9, 20, 0, "", "10:00"},
          {9, 25, 1, "", "4:59"},
          {9, 30, 0, "", "end"}}},
        {"a call past 24 hours",
         10,
         0,
         1500,
         true,
         {{18, 0, 0, "", "1020:00"},
          {2, 0, 1, "", "539:59"},
          {10, 0, 2, "", "59:58"},
          {10, 59, 59, "", "0:01"},
          {11, 0, 0, "", "end"}}},
        {"STATUS OFF never times out",
         10,
         0,
         30,
         false,
         {{10, 30, 0, "", ""}, {23, 59, 59, "", ""}, {9, 0, 0, "8888", ""}}},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh start for each case, or the minutes added by F7 and F8 in one case would shift
        // the deadline of the next.
        key_script_install();
        door_state.start_time = {c.start_hour, c.start_minute, 0};
        door_state.minutes_left = c.minutes;
        door_state.status_line_on = c.status_line_on;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(std::to_string(step.hour) + ":" + std::to_string(step.minute) + ":" +
                         std::to_string(step.second));
            fake_clock.set(step.hour, step.minute, step.second);
            // One digit stands for one key, so F10 cannot be given in a step.
            for (const char* k = step.function_keys; *k; ++k)
                fake_press_function_key(*k - '0');
            // Queued behind the function keys, so these are carried out before the read returns.
            // In a step that ends the door, the exit comes before this key is handed back.
            fake_keyboard.keys.push_back('x');
            // Measured after a flush, so that output left from earlier steps is not taken for
            // output of this read.
            std::size_t sent_before = sent().size();
            bool ended = false;
            try {
                EXPECT_EQ(door_read_key(), 'x');
            } catch (const ProgramExit& e) {
                EXPECT_EQ(e.code, 0);
                ended = true;
            }
            if (std::string(step.shown) == "end") {
                // A failed ASSERT leaves the whole test, so the remaining cases do not run either.
                ASSERT_TRUE(ended);
                EXPECT_EQ(sent().substr(sent_before), "\r\n"); // no message names the reason
                break;
            }
            ASSERT_FALSE(ended);
            EXPECT_EQ(clock_shown(), step.shown);
            EXPECT_EQ(sent().size(), sent_before); // the status line is local only
        }
        // Covers the whole row, not just the clock columns: neither the reads nor the four F8
        // presses may have drawn anything there.
        if (!c.status_line_on) {
            EXPECT_EQ(row_text(25), std::string(80, ' '));
        }
    }
}

TEST_F(StatusLine, TheNormalLineInTheStatusColours) {
    local_screen.cursor_x = 5;
    local_screen.cursor_y = 7;
    local_set_fore(14);
    local_set_back(2);
    update_status_line();
    const std::string program = door_state.program_name + " - Node 1";
    // Ten characters of name and 80 blanks make 90, more than a row, so the replacements below
    // stay inside the string; the resize then cuts it to 80.
    std::string expected = "JOHN SMITH" + std::string(80, ' ');
    // A column counted from 1, hence the 1 taken off for the string offset. A text of 20
    // characters would start at column 30, offset 29.
    int centre = 40 - static_cast<int>(program.size() / 2);
    expected.replace(static_cast<std::size_t>(centre - 1), program.size(), program);
    expected.replace(73, 7, "60:00  ");
    expected.resize(80);
    EXPECT_EQ(row_text(25), expected);
    for (int x = 1; x <= 80; ++x)
        EXPECT_EQ(local_screen.at(x, 25).attr, 0x17) << x;
    // Cursor, colours and window as they were; the cursor shown again.
    EXPECT_EQ(local_screen.cursor_x, 5);
    EXPECT_EQ(local_screen.cursor_y, 7);
    EXPECT_EQ(console_context().output.local_fore, 14);
    EXPECT_EQ(console_context().output.local_back, 2);
    // Background 2 in the high half and foreground 14 in the low half make 0x2E.
    EXPECT_EQ(local_screen.attr, 0x2E);
    EXPECT_EQ(local_screen.window_bottom, 24);
    EXPECT_EQ(local_screen.cursor_shape, CursorShape::underline);
    EXPECT_EQ(sent(), "");
}

TEST_F(StatusLine, WithTheLocalDisplayOffTheCursorStaysHidden) {
    door_state.local_display_off = true;
    update_status_line();
    EXPECT_EQ(without_trailing_blanks(row_text(25).substr(0, 10)), "JOHN SMITH");
    EXPECT_EQ(local_screen.cursor_shape, CursorShape::hidden);
}

TEST_F(StatusLine, TheClockIsDrawnOnlyWhenItsSecondsChange) {
    update_status_line();
    local_screen.at(1, 25).ch = '#'; // a mark that a redraw of the names would wipe
    // Column 80 is one of the two blanks that follow a five-character clock, so drawing the clock
    // wipes this mark while the one in column 1 survives.
    local_screen.at(80, 25).ch = '#';
    update_status_line();
    EXPECT_EQ(local_screen.at(1, 25).ch, '#');
    EXPECT_EQ(local_screen.at(80, 25).ch, '#');
    fake_clock.set(10, 0, 1);
    update_status_line();
    EXPECT_EQ(local_screen.at(1, 25).ch, '#');
    EXPECT_EQ(local_screen.at(80, 25).ch, ' ');
    EXPECT_EQ(clock_shown(), "59:59");
}

TEST_F(StatusLine, AClockOfFiveDigitMinutesEndsAtColumn80) {
    door_state.minutes_left = 32000;
    update_status_line();
    // Eight characters, so the clock starts one column earlier than usual, at column 73. Writing
    // column 80 of the bottom row must not push the screen up, which the check of row 24 would
    // show.
    EXPECT_EQ(row_text(25).substr(72), "32000:00");
    EXPECT_EQ(row_text(24), std::string(80, ' ')); // nothing scrolled
}

TEST_F(StatusLine, F1OnceAndTwice) {
    // The blank after each \xB3 also ends the hex escape; an F directly behind it would be read as
    // another hex digit.
    const std::string help =
        " F1=Help Toggle \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";
    ASSERT_EQ(help.size(), 61u);
    update_status_line();
    const std::string normal = row_text(25);

    toggle_status_help(); // the help text replaces the whole row, the clock too
    EXPECT_EQ(row_text(25), help + std::string(19, ' '));
    EXPECT_EQ(local_screen.at(1, 25).attr, 0x17);
    update_status_line(); // the clock comes back beside it
    // 61 characters of help, 12 blanks and 7 of clock fill the 80 columns.
    EXPECT_EQ(row_text(25), help + std::string(12, ' ') + "60:00  ");

    toggle_status_help(); // drawn again; the normal line waits for the next update
    EXPECT_EQ(row_text(25), help + std::string(19, ' '));
    update_status_line();
    EXPECT_EQ(row_text(25), normal);
    EXPECT_EQ(sent(), "");
}

TEST_F(StatusLine, F1WorksWithTheStatusLineOff) {
    door_state.status_line_on = false;
    fake_press_function_key(1);
    fake_keyboard.keys.push_back('x');
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(row_text(25).substr(0, 16), " F1=Help Toggle ");
}

TEST_F(StatusLine, TheTimeUpEndIsNotedForTheBbsLog) {
    // Exactly 60 minutes after the start: the limit counts as reached when nothing is left, not
    // only once it is passed.
    fake_clock.set(11, 0, 0);
    fake_keyboard.keys.push_back('x');
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(door_read_key(), ProgramExit);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "varnel: Time limit reached\n");
    EXPECT_EQ(local_screen.cursor_shape, CursorShape::underline);
}

// Outside the fixture, so the test installs and removes the fakes itself.
TEST(Elapsed, SinceTheStartInHoursMinutesAndSeconds) {
    fakes_install();
    door_state.start_time = {10, 0, 0};
    fake_clock.set(11, 2, 3);
    ElapsedTime e = elapsed_since_start();
    EXPECT_EQ(e.hours, 1);
    EXPECT_EQ(e.minutes, 2);
    EXPECT_EQ(e.seconds, 3);
    door_state.minutes_left = 60;
    // 62 minutes gone of 60 give -2: the result is in whole minutes and goes below zero rather
    // than stopping there.
    EXPECT_EQ(time_left(), -2);
    fakes_remove();
}

} // namespace
