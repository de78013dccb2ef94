// The sysop's chat, typed by both sides through the key wait: the header, who
// types in which colour, Enter at the bottom of the chat area, the word that
// moves to the next line, backspace, and the end with ESC.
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

namespace {

// Kept apart from the text after it, since a hex escape takes in every hex digit that follows:
// "\xAFc" would not be the mark and a c.
const std::string mark = "\xAF"; // the chat's line mark

std::string row_text(int row) {
    return without_trailing_blanks(screen_row_text(local_screen, row));
}

// Output waits in a queue, so it is flushed before the fake line is read. The result holds the
// bytes since the fakes were installed, which lets a length taken earlier serve as an offset
// later.
std::string sent() {
    line_flush_output();
    return fake_line.sent;
}

// A copy of the screen, needed because the end of the chat clears rows 19 to 24. Index 0 is screen
// row 1, so rows[18] is the header's row 19.
struct Picture {
    std::string rows[25];
    int cursor_x = 0, cursor_y = 0;
};

Picture picture() {
    Picture p;
    for (int row = 1; row <= 25; ++row)
        p.rows[row - 1] = row_text(row);
    p.cursor_x = local_screen.cursor_x;
    p.cursor_y = local_screen.cursor_y;
    return p;
}

// The whole chat runs inside one call of door_read_key, so a test can look at its screen only from
// a script step. The steps are queued first and run while that call waits for keys.
class Chat : public ::testing::Test {
  protected:
    Picture seen; // taken by a script step while the chat runs
    std::size_t sent_at_snapshot = 0;

    void SetUp() override {
        key_script_install();
        door_state.status_line_on = false; // row 25 stays out of the pictures
    }
    void TearDown() override { fakes_remove(); }

    KeyStep snapshot() {
        return script_check([this] {
            seen = picture();
            sent_at_snapshot = sent().size();
        });
    }
    // F2, the given steps, a snapshot, then ESC from the sysop.
    uint8_t chat(std::initializer_list<KeyStep> steps) {
        key_script.steps.push_back(sysop_presses(2));
        for (const KeyStep& s : steps)
            key_script.steps.push_back(s);
        key_script.steps.push_back(snapshot());
        // ESC has to come after the snapshot: it clears the chat area and lets door_read_key
        // return.
        key_script.steps.push_back(sysop_types("\x1b"));
        return door_read_key();
    }
};

TEST_F(Chat, TheHeaderAndWhoTypesInWhichColour) {
    EXPECT_EQ(chat({caller_types("hi"), sysop_types("yo")}), 3);
    const std::string header = " The SYSOP wants to chat with you.       [ESC] to exit.";
    // The line opens in bold cyan for the sysop. The caller's yellow and the return to cyan then
    // change just the hue, 33 and 36, as bold stays on.
    EXPECT_EQ(sent().substr(0, sent_at_snapshot),
              "\x1b[19;1f\x1b[30;43m" + header +
                  "\x1b[K\x1b[0m"
                  "\x1b[20;1f\x1b[K\x1b[21;1f\x1b[K\x1b[22;1f\x1b[K\x1b[23;1f\x1b[K\x1b[24;1f\x1b[K"
                  "\x1b[20;1f" +
                  mark +
                  "\x1b[1;36m"
                  "\x1b[33mhi\x1b[36myo");
    EXPECT_EQ(seen.rows[18], header);
    for (int x = 1; x <= 80; ++x)
        EXPECT_EQ(local_screen.at(x, 19).attr, 0x07) << "cleared at the end";
    EXPECT_EQ(seen.rows[19], mark + "hiyo");
}

TEST_F(Chat, ColoursOnTheLocalScreenWhileItRuns) {
    key_script.steps = {sysop_presses(2), caller_types("h"), sysop_types("y"), script_check([] {
                            // An attribute is the background times 16 plus the foreground: 0 on 6
                            // gives 0x60, 14 on 0 gives 0x0E and 11 on 0 gives 0x0B.
                            EXPECT_EQ(local_screen.at(1, 19).attr, 0x60); // black on brown
                            EXPECT_EQ(local_screen.at(80, 19).attr, 0x60);
                            EXPECT_EQ(local_screen.at(1, 20).attr, 0x07);
                            EXPECT_EQ(local_screen.at(2, 20).attr, 0x0E); // the caller yellow
                            EXPECT_EQ(local_screen.at(3, 20).attr, 0x0B); // the sysop light cyan
                        }),
                        caller_types("\x1b")};
    EXPECT_EQ(door_read_key(), 3);
}

TEST_F(Chat, EnterOnRow24StartsAgainAtTheTop) {
    // The letters a to e land on rows 20 to 24, and the Enter after e goes to row 19. That clears
    // rows 20 and 21, where a and b stood, while c, d and e stay on rows 22 to 24.
    chat({sysop_types("a\r"), sysop_types("b\r"), sysop_types("c\r"), sysop_types("d\r"),
          sysop_types("e\r")});
    EXPECT_EQ(seen.rows[18], mark); // over the header
    EXPECT_EQ(seen.rows[19], "");
    EXPECT_EQ(seen.rows[20], "");
    EXPECT_EQ(seen.rows[21], mark + "c");
    EXPECT_EQ(seen.rows[22], mark + "d");
    EXPECT_EQ(seen.rows[23], mark + "e");
    // Column 1 holds the mark, so typing starts in column 2.
    EXPECT_EQ(seen.cursor_x, 2);
    EXPECT_EQ(seen.cursor_y, 19);
}

TEST_F(Chat, ReachingRow22ClearsTheRowsBelow) {
    key_script.steps = {sysop_presses(2),
                        script_check([] {
                            local_screen.at(5, 23).ch = '#'; // left over from the program
                        }),
                        sysop_types("a\r"),
                        sysop_types("b\r"),
                        script_check([] {
                            EXPECT_EQ(local_screen.at(5, 23).ch, ' ');
                            EXPECT_EQ(row_text(22), mark);
                        }),
                        sysop_types("\x1b")};
    door_read_key();
}

TEST_F(Chat, AWordPastColumn75MovesToTheNextLine) {
    // With the mark in column 1, the x's fill columns 2 to 61 and the blank stands in 62.
    const std::string words = std::string(60, 'x') + " ";
    const std::string word = "abcdefghijklm"; // columns 63 to 75, the cursor then at 76
    chat({sysop_types(words), caller_types(word), caller_types("n")});
    EXPECT_EQ(seen.rows[19], mark + words.substr(0, 60));
    // The word moves as soon as its 13th letter brings the cursor to column 76, and n is typed
    // after it on the new row. A row begun by a word move has no mark, unlike one begun by Enter.
    EXPECT_EQ(seen.rows[20], word + "n");
    std::string bytes = sent();
    std::string erase;
    for (int i = 0; i < 13; ++i)
        erase += "\b \b";
    // One side types the whole word and the n, so no colour sequence splits the bytes searched
    // for.
    EXPECT_NE(bytes.find(word + erase + "\r\n" + word + "n"), std::string::npos);
}

TEST_F(Chat, BackspaceTakesTheCharacterFromTheScreenAndTheWord) {
    const std::string words = std::string(60, 'x') + " ";
    // Without the Q, ab and cdefghijklm make 13 letters in columns 63 to 75, enough to set off the
    // move. A Q left in the remembered word would show up on the next row.
    chat({sysop_types(words), sysop_types("abQ\b"), sysop_types("cdefghijklm")});
    EXPECT_EQ(seen.rows[20], "abcdefghijklm"); // the word moved without its Q
    EXPECT_NE(sent().find("abQ\b \bcd"), std::string::npos);
}

TEST_F(Chat, ALineWithNoBlankBreaksWhereItStands) {
    // The mark and 74 y's reach column 75. There is no blank to break at, so nothing is rubbed out
    // and the 75th y starts the next row.
    chat({sysop_types(std::string(75, 'y'))});
    EXPECT_EQ(seen.rows[19], mark + std::string(74, 'y'));
    EXPECT_EQ(seen.rows[20], "y");
}

TEST_F(Chat, EscFromTheCallerIsEchoedThenTheAreaIsClearedAnd3Returned) {
    for (int row = 1; row <= 24; ++row)
        local_screen.at(1, row).ch = '#';
    key_script.steps = {sysop_presses(2), caller_types("ok"), snapshot(), caller_types("\x1b")};
    EXPECT_EQ(door_read_key(), 3);
    // The first \x1b is the echo of the caller's key; the second begins the colour reset. Cutting
    // at the snapshot leaves out the bytes of the chat itself.
    EXPECT_EQ(sent().substr(sent_at_snapshot),
              "\x1b\x1b[0m\x1b[19;1f\x1b[K\x1b[20;1f\x1b[K\x1b[21;1f\x1b[K\x1b[22;1f\x1b[K"
              "\x1b[23;1f\x1b[K\x1b[24;1f\x1b[K");
    for (int row = 19; row <= 24; ++row)
        EXPECT_EQ(row_text(row), "") << row;
    EXPECT_EQ(row_text(18), "#"); // the rows above are left alone
    // These values live in the console context and outlast the call, so leaving the chat has to
    // put them back.
    EXPECT_EQ(console_context().output.current_fore, 7);
    EXPECT_EQ(console_context().output.current_back, 0);
    EXPECT_FALSE(console_context().input.in_chat);
}

TEST_F(Chat, SysopKeysInsideTheChat) {
    // F2 again does nothing, F7 works, F10 ejects at once.
    key_script.steps = {sysop_presses(2), sysop_types("a"), sysop_presses(2),
                        sysop_presses(7), sysop_types("b"), sysop_presses(10)};
    // The eject leaves by an exception, so the chat never returns its 3 here.
    EXPECT_THROW(door_read_key(), ProgramExit);
    EXPECT_EQ(console_context().supervision.time_adjust, 5);
    std::string bytes = sent();
    // The first and the last match are the same place, so the second F2 sent no second header.
    EXPECT_EQ(bytes.find("The SYSOP wants"), bytes.rfind("The SYSOP wants"));
    // The a and b are adjacent although F2 and F7 came between them, so neither key sent the
    // caller anything. The two line ends belong to the eject.
    EXPECT_NE(bytes.find("ab\r\n\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("The SYSOP has terminated the door"), std::string::npos);
}

TEST_F(Chat, TheLocalDisplayOffDoesNotHangTheWordMove) {
    door_state.local_display_off = true;
    // Of the 14 letters, 13 are rubbed out: the move comes after m, before n is typed. The bytes
    // sent are checked because nothing is drawn locally.
    chat({sysop_types(std::string(60, 'x') + " "), sysop_types("abcdefghijklmn")});
    std::string erase;
    for (int i = 0; i < 13; ++i)
        erase += "\b \b";
    EXPECT_NE(sent().find(erase + "\r\n"), std::string::npos);
}

} // namespace
