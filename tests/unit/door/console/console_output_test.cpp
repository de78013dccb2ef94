// What each console operation sends to the caller and draws locally.
#include "door/console/console_output.h"
#include "tests/support/fakes.h"
#include "door/console/console_context.h"
#include "door/state/door_state.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/pure/local_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class ConsoleOutput : public ::testing::Test {
  protected:
    void SetUp() override { fakes_install(); }
    void TearDown() override { fakes_remove(); }
    std::string sent() {
        line_flush_output();
        return fake_line.sent;
    }
};

struct ColourCase {
    const char* name;
    // A foreground is a hue from 0 to 7, plus 8 for bold and 16 for blink: 28 is 16 + 8 + 4. Hues
    // count in the PC order, where 1 is blue and 4 is red, so they differ from the ANSI digits: 4
    // goes out as 31, and background 1 as 44.
    uint8_t fore, back; // the colours before the call
    std::function<void()> call;
    const char* bytes; // what reaches the caller
    uint8_t fore_after, back_after;
};

// A sequence can add bold or blink but drops them only through a reset, and the reset loses the
// background too. So 14 on 1 to 3 sends 0;36;44, while 3 on 1 to 7 needs just 37. When the result
// is 7 on 0, a bare reset is enough.
TEST_F(ConsoleOutput, ColourSequencesAreTheShortestForm) {
    // Foregrounds run to 31 and backgrounds to 7; a call with a value beyond that changes nothing,
    // so colours 32 and 1 leave the background at 0 as well. A foreground change resends the hue
    // even if only bold or blink is new, as from 17 to 25. door_goto takes the column first, but
    // the sequence carries the row first.
    const ColourCase cases[] = {
        {"7 on 0, fg 15", 7, 0, [] { door_set_foreground(15); }, "\x1b[1;37m", 15, 0},
        {"15 on 0, fg 14", 15, 0, [] { door_set_foreground(14); }, "\x1b[33m", 14, 0},
        {"14 on 0, bg 1", 14, 0, [] { door_set_background(1); }, "\x1b[44m", 14, 1},
        {"14 on 1, fg 3", 14, 1, [] { door_set_foreground(3); }, "\x1b[0;36;44m", 3, 1},
        {"3 on 1, fg 7", 3, 1, [] { door_set_foreground(7); }, "\x1b[37m", 7, 1},
        {"14 on 1, fg 7", 14, 1, [] { door_set_foreground(7); }, "\x1b[0;37;44m", 7, 1},
        {"14 on 0, fg 7", 14, 0, [] { door_set_foreground(7); }, "\x1b[0m", 7, 0},
        {"7 on 0, fg 28", 7, 0, [] { door_set_foreground(28); }, "\x1b[1;5;31m", 28, 0},
        {"7 on 0, colours 0 6", 7, 0, [] { door_set_colours(0, 6); }, "\x1b[30;43m", 0, 6},
        {"15 on 0, colours 7 1", 15, 0, [] { door_set_colours(7, 1); }, "\x1b[0;37;44m", 7, 1},
        {"15 on 1, colours 2 0", 15, 1, [] { door_set_colours(2, 0); }, "\x1b[0;32m", 2, 0},
        {"7 on 0, fg 7", 7, 0, [] { door_set_foreground(7); }, "", 7, 0},
        {"7 on 0, bg 0", 7, 0, [] { door_set_background(0); }, "", 7, 0},
        {"7 on 0, colours 7 0", 7, 0, [] { door_set_colours(7, 0); }, "", 7, 0},
        {"fg 32 ignored", 7, 0, [] { door_set_foreground(32); }, "", 7, 0},
        {"bg 8 ignored", 7, 0, [] { door_set_background(8); }, "", 7, 0},
        {"colours 32 1 ignored", 7, 0, [] { door_set_colours(32, 1); }, "", 7, 0},
        {"15 on 0, fg 7", 15, 0, [] { door_set_foreground(7); }, "\x1b[0m", 7, 0},
        {"15 on 4, fg 7", 15, 4, [] { door_set_foreground(7); }, "\x1b[0;37;41m", 7, 4},
        {"24 on 0, fg 9", 24, 0, [] { door_set_foreground(9); }, "\x1b[0;1;34m", 9, 0},
        {"9 on 0, fg 25", 9, 0, [] { door_set_foreground(25); }, "\x1b[5;34m", 25, 0},
        {"17 on 0, fg 25", 17, 0, [] { door_set_foreground(25); }, "\x1b[1;34m", 25, 0},
        {"7 on 1, bg 0", 7, 1, [] { door_set_background(0); }, "\x1b[0m", 7, 0},
        {"14 on 1, bg 0", 14, 1, [] { door_set_background(0); }, "\x1b[40m", 14, 0},
        {"colours, only bg differs", 14, 1, [] { door_set_colours(14, 0); }, "\x1b[40m", 14, 0},
        {"colours, only fg differs", 7, 1, [] { door_set_colours(15, 1); }, "\x1b[1;37m", 15, 1},
        {"goto", 7, 0, [] { door_goto(12, 9); }, "\x1b[9;12f", 7, 0},
        {"goto row 25", 7, 0, [] { door_goto(1, 25); }, "\x1b[25;1f", 7, 0},
        {"clear screen", 7, 0, [] { door_clear_screen(); }, "\x1b[2J", 7, 0},
        {"clear eol", 7, 0, [] { door_clear_eol(); }, "\x1b[K", 7, 0},
        {"write", 7, 0, [] { door_write("a\x1e\xc4"); }, "a\x1e\xc4", 7, 0},
        {"write line", 7, 0, [] { door_write_line("ab"); }, "ab\r\n", 7, 0},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each case installs the fakes again to start with
        // no bytes sent. The starting colours are set after that, or the install could undo them.
        fakes_install();
        console_context().output.current_fore = c.fore;
        console_context().output.current_back = c.back;
        c.call();
        EXPECT_EQ(sent(), c.bytes);
        EXPECT_EQ(console_context().output.current_fore, c.fore_after);
        EXPECT_EQ(console_context().output.current_back, c.back_after);
    }
}

TEST_F(ConsoleOutput, WriteLineKeepsTheShortStringLimit) {
    // The text and its line end share 255 characters. With 254 there is room for the carriage
    // return but not the line feed; with 255 both are lost to the caller.
    door_write_line(std::string(254, 'x'));
    EXPECT_EQ(sent(), std::string(254, 'x') + "\r");
    fakes_install();
    door_write_line(std::string(255, 'x'));
    EXPECT_EQ(sent(), std::string(255, 'x'));
    EXPECT_EQ(local_screen.cursor_x, 1); // the local side always gets its line end
}

TEST_F(ConsoleOutput, LocalModeSendsNothingButFollowsTheColours) {
    // The carrier is down, yet no call here ends the program: in local mode the output functions
    // do not look at it. The colours are still tracked, and 14 on 1 gives the local attribute
    // 0x1E.
    door_state.local_mode = true;
    fake_line.carrier = false; // never asked for
    door_set_foreground(14);
    door_set_background(1);
    door_write("hi");
    door_goto(3, 4);
    door_clear_eol();
    door_clear_screen();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(console_context().output.current_fore, 14);
    EXPECT_EQ(console_context().output.current_back, 1);
    EXPECT_EQ(local_screen.attr, 0x1E);
}

TEST_F(ConsoleOutput, LostCarrierEndsEveryOutputEvenAnEmptyOne) {
    fake_line.carrier = false;
    try {
        // The carrier is checked even when there is nothing to send, so an empty write is enough
        // to leave by ProgramExit.
        door_write("");
        FAIL() << "door_write returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
}

TEST_F(ConsoleOutput, LocalDisplayOffMovesTheCursorWithoutDrawing) {
    door_state.local_display_off = true;
    door_goto(5, 3);
    door_write("abc");
    // Three characters from column 5 put the cursor at 8, though the cells stay blank.
    EXPECT_EQ(local_screen.cursor_x, 8);
    EXPECT_EQ(local_screen.at(5, 3).ch, ' ');
    door_goto(79, 3);
    door_write("abc");
    // Three characters from column 79 would pass column 80, so the cursor stays where it was. The
    // caller still gets all three.
    EXPECT_EQ(local_screen.cursor_x, 79);
    EXPECT_EQ(sent(), "\x1b[3;5fabc\x1b[3;79fabc");
}

TEST_F(ConsoleOutput, LocalDisplayOffClearShowsTheNotice) {
    door_state.local_display_off = true;
    door_clear_screen();
    const std::string name = door_state.program_name;
    // Centres the name in 80 columns; a name of 10 characters would start at column 35.
    const int column = static_cast<int>((80 - name.size()) / 2);
    EXPECT_EQ(local_screen.at(column, 10).ch, static_cast<uint8_t>(name[0]));
    EXPECT_EQ(local_screen.at(26, 12).ch, 'L');
    EXPECT_EQ(local_screen.at(26, 12).attr, 0x17); // status colours, 7 on 1
    EXPECT_EQ(local_screen.cursor_x, 1);
    EXPECT_EQ(local_screen.cursor_y, 1);
}

// The local window is columns 1 to 80 and rows 1 to 24. Row 25 and columns 0 and 81 fall outside
// it, so the local cursor keeps the 10, 5 of the first call while each sequence still goes to the
// caller.
TEST_F(ConsoleOutput, GotoOutsideTheWindowMovesOnlyTheRemoteCursor) {
    door_goto(10, 5);
    door_goto(1, 25);
    door_goto(0, 3);
    door_goto(81, 3);
    EXPECT_EQ(local_screen.cursor_x, 10);
    EXPECT_EQ(local_screen.cursor_y, 5);
    EXPECT_EQ(sent(), "\x1b[5;10f\x1b[25;1f\x1b[3;0f\x1b[3;81f");
}

TEST_F(ConsoleOutput, MonoKeepsTheLocalAttributeButRemembersTheColours) {
    door_state.local_colour = false;
    door_set_colours(14, 1);
    // On a mono screen the attribute stays 7 on 0, and the colours asked for are kept beside it in
    // local_fore and local_back.
    EXPECT_EQ(local_screen.attr, 0x07);
    EXPECT_EQ(console_context().output.local_fore, 14);
    EXPECT_EQ(console_context().output.local_back, 1);
}

TEST_F(ConsoleOutput, AStretchGoesToTheLineInOneWriteUpToTheQueuesSize) {
    const std::string title(2788, 'x');
    line_send(reinterpret_cast<const uint8_t*>(title.data()), title.size());
    // Empties the queue, so that the flood below starts at its beginning; otherwise the cut would
    // fall at another byte.
    line_flush_output();
    EXPECT_EQ(fake_line.writes, std::vector<std::size_t>{2788});
    // Only a longer stretch is cut, at the queue's size.
    const std::string flood(line_queue_size + 10, 'y');
    // Sent byte by byte, the flood still leaves in full queues: one write when the queue is full,
    // and the last 10 bytes at the flush.
    for (char c : flood)
        line_send_byte(static_cast<uint8_t>(c));
    line_flush_output();
    EXPECT_EQ(fake_line.writes, (std::vector<std::size_t>{2788, line_queue_size, 10}));
    EXPECT_EQ(fake_line.sent, title + flood);
}

TEST(LocalScreenModel, TeletypeRules) {
    LocalScreen s;
    // The a and b fill columns 79 and 80 of row 24. The wrap then scrolls the window, which is why
    // both are found on row 23.
    local_screen_goto(s, 79, 24);
    local_screen_write(s, "ab"); // column 80 of the last row: wraps and scrolls
    EXPECT_EQ(s.at(79, 23).ch, 'a');
    EXPECT_EQ(s.at(80, 23).ch, 'b');
    EXPECT_EQ(s.cursor_x, 1);
    EXPECT_EQ(s.cursor_y, 24);
    // The first backspace returns to column 1 and the second stays there, so y replaces x. After
    // the carriage return the bell is counted without moving the cursor, and \x1b is drawn over
    // the y as a character, not taken as the start of a sequence.
    local_screen_write(s, "x\x08\x08y\r\x07\x1b");
    EXPECT_EQ(s.at(1, 24).ch, 0x1b);
    EXPECT_EQ(s.bells, 1u);
    s.at(5, 25).ch = 'S';
    local_screen_write(s, "\n");
    EXPECT_EQ(s.at(5, 25).ch, 'S'); // row 25 never scrolls with the window
    // Blink becomes the top bit of the attribute: 28 is 16 + 12, giving 0x80 + 0x0C. Setting
    // background 6 afterwards adds 0x60 and keeps the blink, giving 0xEC.
    local_screen_set_foreground(s, 28);
    EXPECT_EQ(s.attr, 0x8C);
    local_screen_set_background(s, 6);
    EXPECT_EQ(s.attr, 0xEC);
}

} // namespace
