// The key wait on the fakes: which side a key comes from, the bytes that are
// never keys, the sysop's function keys, a local key and a line byte in the
// same pass (both are kept), and the rhythm of the status line.
#include "door/console/console_input.h"
#include "door/setup/door_state.h"
#include "platform/local_screen.h"
#include "platform/process.h"
#include "platform/serial.h"
#include "platform/signals.h"
#include "tests/support/fakes.h"
#include "tests/support/key_script.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

class KeyWait : public ::testing::Test {
  protected:
    void SetUp() override { key_script_install(); }
    void TearDown() override { fakes_remove(); }

    // Ends a wait that would wait for ever: a key from the sysop at that pass.
    static void sysop_key_at(long pass, uint8_t key) {
        key_script.at[pass] = [key] { fake_keyboard.keys.push_back(key); };
    }
    static void line(std::string bytes) {
        for (char c : bytes)
            fake_line.input.push_back(static_cast<uint8_t>(c));
    }
    static void keys(std::string bytes) {
        for (char c : bytes)
            fake_keyboard.keys.push_back(static_cast<uint8_t>(c));
    }
    static std::string row_text(int row) {
        std::string text;
        for (int x = 1; x <= screen_columns; ++x)
            text += static_cast<char>(local_screen.at(x, row).ch);
        return text;
    }
};

TEST_F(KeyWait, KeysFromEitherSide) {
    struct Case {
        const char* name;
        std::string line, keyboard; // what each side has waiting
        uint8_t key;
        bool remote;
    };
    const Case cases[] = {
        {"the caller types A", "A", "", 0x41, true},
        {"the sysop types B", "", "B", 0x42, false},
        {"bytes 1 and 14 from the line are skipped", std::string("\x01\x0e", 2) + "C", "", 'C',
         true},
        {"bytes 1 and 14 from the keyboard are skipped", "",
         "\x01\x0e"
         "D",
         'D', false},
        {"a 0 from the line is no key", std::string(1, '\0') + "E", "", 'E', true},
        {"an arrow key is dropped", "", std::string("\0\x48", 2) + "F", 'F', false},
        {"F3 to F6 and F9 do nothing", "", std::string("\0\x3d\0\x3e\0\x3f\0\x40\0\x43", 10) + "G",
         'G', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        key_script_install();
        line(c.line);
        keys(c.keyboard);
        EXPECT_EQ(door_read_key(), c.key);
        EXPECT_EQ(input_state.last_key_remote, c.remote);
        EXPECT_EQ(input_state.time_adjust, 0);
        EXPECT_TRUE(fake_keyboard.keys.empty());
        EXPECT_TRUE(fake_line.input.empty());
    }
}

TEST_F(KeyWait, F7WhileWaitingAddsFiveMinutesAndTheWaitGoesOn) {
    fake_press_function_key(7);
    sysop_key_at(50, 'k');
    EXPECT_EQ(door_read_key(), 'k');
    EXPECT_EQ(input_state.time_adjust, 5);
    EXPECT_EQ(key_script.passes, 50); // the wait went on after F7
}

TEST_F(KeyWait, F7WhilePollingCountsAsAKeyAndIsCarriedOutByTheNextRead) {
    fake_press_function_key(7);
    EXPECT_TRUE(door_key_ready());
    EXPECT_EQ(fake_keyboard.keys.size(), 2u); // nothing taken
    EXPECT_EQ(input_state.time_adjust, 0);
    sysop_key_at(10, 'z');
    EXPECT_EQ(door_read_key(), 'z');
    EXPECT_EQ(input_state.time_adjust, 5);
}

TEST_F(KeyWait, F8TakesFiveMinutes) {
    fake_press_function_key(8);
    fake_press_function_key(8);
    keys("x");
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(input_state.time_adjust, -10);
}

TEST_F(KeyWait, DoorKeyReadyTakesAndChecksNothing) {
    EXPECT_FALSE(door_key_ready());
    fake_line.carrier = false;
    line("q");
    EXPECT_TRUE(door_key_ready()); // no carrier check, no exit
    EXPECT_EQ(fake_line.input.size(), 1u);
    EXPECT_EQ(local_screen.at(1, 25).ch, ' '); // no status line
}

TEST_F(KeyWait, ALocalKeyInTheSamePassGoesFirstAndTheLineByteWaitsForTheNext) {
    line("L");
    keys("K");
    EXPECT_EQ(door_read_key(), 'K');
    EXPECT_FALSE(input_state.last_key_remote);
    EXPECT_EQ(door_read_key(), 'L');
    EXPECT_TRUE(input_state.last_key_remote);

    // A function key in the same pass is carried out; the line byte ends the wait.
    line("M");
    fake_press_function_key(7);
    EXPECT_EQ(door_read_key(), 'M');
    EXPECT_TRUE(input_state.last_key_remote);
    EXPECT_EQ(input_state.time_adjust, 5);

    // F2 with a caller's letter waiting: the letter is the chat's first key,
    // in the caller's colour, and the 3 after the chat is the sysop's.
    line("c");
    fake_press_function_key(2);
    key_script.at[key_script.passes + 5] = [] { fake_keyboard.keys.push_back(27); };
    EXPECT_EQ(door_read_key(), 3);
    EXPECT_FALSE(input_state.last_key_remote);
    serial_flush_output();
    EXPECT_NE(fake_line.sent.find("\x1b[33mc"), std::string::npos) << fake_line.sent;
    EXPECT_TRUE(fake_line.input.empty());
}

TEST_F(KeyWait, F2RunsTheChatAndReturns3AndF2InTheChatDoesNothing) {
    key_script.steps = {sysop_presses(2), sysop_presses(2), sysop_types("\x1b")};
    EXPECT_EQ(door_read_key(), 3);
    EXPECT_FALSE(input_state.in_chat);
    serial_flush_output();
    const std::string header = "The SYSOP wants to chat with you.";
    std::size_t first = fake_line.sent.find(header);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(fake_line.sent.find(header, first + 1), std::string::npos); // one chat only
    keys("n");
    EXPECT_EQ(door_read_key(), 'n');
}

TEST_F(KeyWait, LocalModeNeverReadsTheLineNorAsksForTheCarrier) {
    door_state.local_mode = true;
    fake_line.carrier = false;
    line("X");
    EXPECT_FALSE(door_key_ready());
    keys("Y");
    EXPECT_TRUE(door_key_ready());
    EXPECT_EQ(door_read_key(), 'Y');
    EXPECT_FALSE(input_state.last_key_remote);
    EXPECT_EQ(fake_line.input.size(), 1u);
}

TEST_F(KeyWait, TheStatusLineIsRefreshedAtTheFirstPassAndEvery1001) {
    std::string clocks[4];
    auto clock_shown = [] { return row_text(25).substr(73); };
    // Drawn at passes 1, 1002 and 2003; each check runs before its pass draws.
    key_script.at[2] = [] { fake_clock.set(10, 0, 1); };
    key_script.at[1002] = [&] { clocks[0] = clock_shown(); };
    key_script.at[1003] = [&] {
        clocks[1] = clock_shown();
        fake_clock.set(10, 0, 2);
    };
    key_script.at[2003] = [&] { clocks[2] = clock_shown(); };
    key_script.at[2004] = [&] { clocks[3] = clock_shown(); };
    sysop_key_at(2005, 'x');
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(clocks[0], "60:00  "); // pass 1002 has not drawn yet
    EXPECT_EQ(clocks[1], "59:59  ");
    EXPECT_EQ(clocks[2], "59:59  ");
    EXPECT_EQ(clocks[3], "59:58  ");
}

TEST_F(KeyWait, TheProcessorIsGivenBackOnEveryHundredthPassThatFoundNoKey) {
    // The idle call pauses on the fake clock; each pause is noted with its pass.
    for (bool status_line_on : {true, false}) {
        SCOPED_TRACE(status_line_on ? "status line on" : "status line off");
        key_script_install();
        door_state.status_line_on = status_line_on;
        std::vector<long> released;
        std::size_t pauses = 0;
        for (long pass = 1; pass <= 1300; ++pass)
            key_script.at[pass] = [&] {
                if (fake_clock.pauses.size() != pauses) released.push_back(key_script.passes - 1);
                pauses = fake_clock.pauses.size();
            };
        sysop_key_at(1300, 'x');
        EXPECT_EQ(door_read_key(), 'x');
        // With the status line on, the count starts again after pass 1001.
        std::vector<long> expected = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
        for (long pass :
             status_line_on ? std::vector<long>{1101, 1201} : std::vector<long>{1100, 1200})
            expected.push_back(pass);
        EXPECT_EQ(released, expected);
        EXPECT_EQ(fake_clock.pauses.size(), expected.size()); // none in the pass with the key
    }
}

TEST_F(KeyWait, WithTheStatusLineOffNothingIsDrawnAndTheTimeNeverRunsOut) {
    door_state.status_line_on = false;
    fake_clock.set(23, 0, 0); // long past the caller's 60 minutes
    int16_t least_passes = 0;
    for (long pass = 1; pass < 40000; pass += 97)
        key_script.at[pass] = [&] {
            least_passes = std::min(least_passes, input_state.wait_passes);
        };
    sysop_key_at(40000, 'x'); // beyond the 16-bit counter
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(row_text(25), std::string(80, ' '));
    EXPECT_GE(least_passes, 0); // the counter starts again rather than run negative
}

TEST_F(KeyWait, TheQueuedOutputIsSentBeforeTheWait) {
    serial_send_byte('a');
    key_script.at[1] = [] { EXPECT_EQ(fake_line.sent, "a"); };
    keys("x");
    door_read_key();
    EXPECT_EQ(key_script.passes, 1);
}

TEST_F(KeyWait, CarrierLostDuringTheWaitEndsTheDoor) {
    key_script.at[10] = [] { fake_line.carrier = false; };
    try {
        door_read_key();
        FAIL() << "the wait returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(key_script.passes, 10);
    EXPECT_EQ(row_text(2).substr(0, 34), "Carrier Dropped, returning to BBS.");
}

TEST(KeyWaitSignals, AHangUpDuringTheWaitIsALostCarrier) {
    // The signal stays recorded for the life of the process: a child of its own.
    EXPECT_EXIT(
        {
            key_script_install();
            program_exit_throws = false;
            signals_install();
            std::raise(SIGHUP);
            door_read_key();
        },
        ::testing::ExitedWithCode(0), "Carrier Dropped, returning to BBS.");
}

} // namespace
