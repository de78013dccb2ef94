// The key wait on the fakes: which side a key comes from, the bytes that are
// never keys, the sysop's function keys, a local key and a line byte in the
// same pass (both are kept), and the rhythm of the status line and of the
// idle call.
#include "tests/support/fakes.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_text.h"
#include "door/console/console_context.h"
#include "door/console/console_input.h"
#include "door/console/console_pause.h"
#include "door/console/supervision.h"
#include "door/state/door_state.h"
#include "platform/clock.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/pure/local_screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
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
    static std::string row_text(int row) { return screen_row_text(local_screen, row); }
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
        EXPECT_EQ(console_context().input.last_key_remote, c.remote);
        EXPECT_EQ(console_context().supervision.time_adjust, 0);
        EXPECT_TRUE(fake_keyboard.keys.empty());
        EXPECT_TRUE(fake_line.input.empty());
    }
}

TEST_F(KeyWait, F7WhileWaitingAddsFiveMinutesAndTheWaitGoesOn) {
    fake_press_function_key(7);
    sysop_key_at(50, 'k');
    EXPECT_EQ(door_read_key(), 'k');
    EXPECT_EQ(console_context().supervision.time_adjust, 5);
    EXPECT_EQ(key_script.passes, 50); // the wait went on after F7
}

TEST_F(KeyWait, F7WhilePollingCountsAsAKeyAndIsCarriedOutByTheNextRead) {
    fake_press_function_key(7);
    EXPECT_TRUE(door_key_ready());
    EXPECT_EQ(fake_keyboard.keys.size(), 2u); // nothing taken
    EXPECT_EQ(console_context().supervision.time_adjust, 0);
    sysop_key_at(10, 'z');
    EXPECT_EQ(door_read_key(), 'z');
    EXPECT_EQ(console_context().supervision.time_adjust, 5);
}

TEST_F(KeyWait, F8TakesFiveMinutes) {
    fake_press_function_key(8);
    fake_press_function_key(8);
    keys("x");
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(console_context().supervision.time_adjust, -10);
}

TEST_F(KeyWait, DoorKeyReadyTakesAndChecksNothing) {
    EXPECT_FALSE(door_key_ready());
    fake_line.carrier = false;
    line("q");
    EXPECT_TRUE(door_key_ready()); // no carrier check, no exit
    EXPECT_TRUE(door_key_ready());
    EXPECT_EQ(local_screen.at(1, 25).ch, ' '); // no status line
    fake_line.carrier = true;
    EXPECT_EQ(door_read_key(), 'q') << "the key is still there";
}

// A 0 from the line is no key here either: telnet's CR NUL on a line that
// passes it whole leaves nothing waiting once the CR is read.
TEST_F(KeyWait, ANulFromTheLineIsNoWaitingKey) {
    line(std::string(1, '\0'));
    EXPECT_FALSE(door_key_ready());
    line(std::string("\r\0", 2));
    EXPECT_TRUE(door_key_ready());
    EXPECT_EQ(door_read_key(), '\r');
    EXPECT_FALSE(door_key_ready());
    EXPECT_TRUE(fake_line.input.empty());
    line(std::string("\0\0x", 3));
    EXPECT_TRUE(door_key_ready());
    EXPECT_EQ(door_read_key(), 'x');
}

TEST_F(KeyWait, ALocalKeyInTheSamePassGoesFirstAndTheLineByteWaitsForTheNext) {
    line("L");
    keys("K");
    EXPECT_EQ(door_read_key(), 'K');
    EXPECT_FALSE(console_context().input.last_key_remote);
    EXPECT_EQ(door_read_key(), 'L');
    EXPECT_TRUE(console_context().input.last_key_remote);

    // A function key in the same pass is carried out; the line byte ends the wait.
    line("M");
    fake_press_function_key(7);
    EXPECT_EQ(door_read_key(), 'M');
    EXPECT_TRUE(console_context().input.last_key_remote);
    EXPECT_EQ(console_context().supervision.time_adjust, 5);

    // F2 with a caller's letter waiting: the letter is the chat's first key,
    // in the caller's colour, and the 3 after the chat is the sysop's.
    line("c");
    fake_press_function_key(2);
    key_script.at[key_script.passes + 5] = [] { fake_keyboard.keys.push_back(27); };
    EXPECT_EQ(door_read_key(), 3);
    EXPECT_FALSE(console_context().input.last_key_remote);
    line_flush_output();
    EXPECT_NE(fake_line.sent.find("\x1b[33mc"), std::string::npos) << fake_line.sent;
    EXPECT_TRUE(fake_line.input.empty());
}

TEST_F(KeyWait, F2RunsTheChatAndReturns3AndF2InTheChatDoesNothing) {
    key_script.steps = {sysop_presses(2), sysop_presses(2), sysop_types("\x1b")};
    EXPECT_EQ(door_read_key(), 3);
    EXPECT_FALSE(console_context().input.in_chat);
    line_flush_output();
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
    EXPECT_FALSE(console_context().input.last_key_remote);
    EXPECT_EQ(fake_line.input.size(), 1u);
}

TEST_F(KeyWait, TheStatusLineIsRefreshedAtTheFirstPassAndWhenTheClockShowsANewSecond) {
    // On the test clock each idle call sleeps to the clock's next second; a
    // pass that took a key (F7 here) sleeps not and draws nothing new.
    fake_clock.now_ms += 250; // 10:00:00.25
    std::map<long, std::string> clocks;
    auto note = [&](long pass) {
        key_script.at[pass] = [&clocks, pass] { clocks[pass] = row_text(25).substr(73); };
    };
    for (long pass = 2; pass <= 5; ++pass)
        note(pass);
    key_script.at[3] = [&] {
        clocks[3] = row_text(25).substr(73);
        fake_press_function_key(7);
    };
    sysop_key_at(6, 'x');
    EXPECT_EQ(door_read_key(), 'x');
    // Each check runs before its pass draws: it sees what the pass before drew.
    EXPECT_EQ(clocks[2], "60:00  "); // pass 1, at 10:00:00.25
    EXPECT_EQ(clocks[3], "59:59  "); // pass 2, at 10:00:01
    EXPECT_EQ(clocks[4], "59:59  "); // pass 3 took F7 in the same second
    EXPECT_EQ(clocks[5], "64:58  "); // pass 4, at 10:00:02, with five minutes more
    EXPECT_EQ(fake_clock.pauses, (std::vector<unsigned>{750, 1000, 1000}));
}

// The passes in which the idle call slept, on the test clock.
std::vector<long> slept_in;
void noting_sleep(unsigned ms) {
    slept_in.push_back(key_script.passes);
    fake_clock_device.sleep_ms(ms);
}
const Clock noting_clock = {[] { return fake_clock_device.time_of_day(); }, noting_sleep,
                            [] { return fake_clock_device.monotonic_ms(); }};

TEST_F(KeyWait, ThePassesThatFindNothingSleepUntilTheNextSecond) {
    for (bool status_line_on : {true, false}) {
        SCOPED_TRACE(status_line_on ? "status line on" : "status line off");
        key_script_install();
        clock_use(&noting_clock);
        slept_in.clear();
        door_state.status_line_on = status_line_on;
        // A 0 from the line (arriving at the keyboard's look of pass 3, and
        // taken from the line in that same pass, which looks at the line
        // after the keyboard) and F8 (pass 5): more may wait behind either,
        // so neither pass sleeps. F8's scan code is one more key_ready call,
        // so passes 6 and 7 are the script's calls 7 and 8; pass 8 finds the
        // key.
        key_script.at[3] = [] { fake_line.input.push_back(0); };
        key_script.at[5] = [] { fake_press_function_key(8); };
        sysop_key_at(9, 'x');
        EXPECT_EQ(door_read_key(), 'x');
        EXPECT_EQ(slept_in, (std::vector<long>{1, 2, 4, 7, 8}));
        EXPECT_EQ(fake_clock.pauses, std::vector<unsigned>(5, 1000));
        EXPECT_EQ(console_context().supervision.time_adjust, -5);
    }
}

TEST_F(KeyWait, TheTimeLimitEndsTheWaitOnTheSecondItIsReached) {
    door_state.minutes_left = 1;
    fake_clock.now_ms += 990; // 10:00:00.99
    try {
        door_read_key();
        FAIL() << "the wait returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(fake_clock.now_ms, ((10 * 60 + 1) * 60) * 1000LL); // 10:01:00.00
    EXPECT_EQ(key_script.passes, 61);
}

TEST_F(KeyWait, WithTheStatusLineOffNothingIsDrawnAndTheTimeNeverRunsOut) {
    door_state.status_line_on = false;
    fake_clock.set(23, 0, 0); // long past the caller's 60 minutes
    int16_t least_passes = 0;
    for (long pass = 1; pass < 40000; pass += 97)
        key_script.at[pass] = [&] {
            least_passes = std::min(least_passes, console_context().input.wait_passes);
        };
    sysop_key_at(40000, 'x'); // beyond the 16-bit counter
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(row_text(25), std::string(80, ' '));
    EXPECT_GE(least_passes, 0); // the counter starts again rather than run negative
}

TEST_F(KeyWait, TheQueuedOutputIsSentBeforeTheWaitWaits) {
    output_flush();
    // Nothing waiting: the output goes before the first sleep.
    line_send_byte('a');
    key_script.at[1] = [] { EXPECT_EQ(fake_line.sent, ""); };
    key_script.at[2] = [] { EXPECT_EQ(fake_line.sent, "a"); };
    sysop_key_at(2, 'x');
    EXPECT_EQ(door_read_key(), 'x');

    // A key already waiting is taken without a wait: the output stays queued
    // for the next wait that waits (a flood of keys costs one write a stretch)...
    output_flush(); // the hold starts now, not before the sleep above
    line_send_byte('b');
    keys("y");
    EXPECT_EQ(door_read_key(), 'y');
    EXPECT_EQ(fake_line.sent, "a");
    // ...or goes at the start of a wait once it has been held long enough.
    fake_clock.monotonic += static_cast<long long>(output_flush_interval_ms);
    keys("z");
    key_script.at[key_script.passes + 1] = [] { EXPECT_EQ(fake_line.sent, "ab"); };
    EXPECT_EQ(door_read_key(), 'z');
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
