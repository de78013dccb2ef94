// The door's answer while a write waits on a caller who has stopped reading:
// F10 and a time used up give the write up; F1, F7 and F8 are carried out
// meanwhile, everything else typed is dropped, and nothing is written.
#include "tests/support/fakes.h"
#include "door/console/console_context.h"
#include "door/console/console_input.h"
#include "door/console/console_output.h"
#include "door/console/supervision.h"
#include "door/state/door_state.h"
#include "platform/callbacks.h"
#include "platform/line_stream.h"
#include "platform/process.h"
#include "platform/pure/local_screen.h"

#include <gtest/gtest.h>

namespace {

class StalledLine : public ::testing::Test {
  protected:
    void SetUp() override {
        fakes_install();
        program_exit_code = -1;
    }
    void TearDown() override { fakes_remove(); }
    static void press(std::initializer_list<int> keys) {
        for (int k : keys)
            fake_keyboard.keys.push_back(static_cast<uint8_t>(k));
    }
};

TEST_F(StalledLine, DoorStartUpPutsTheQuestionInPlace) {
    platform_callbacks.write_give_up = nullptr;
    supervision_reset();
    EXPECT_EQ(platform_callbacks.write_give_up, &supervision_line_stalled);
}

TEST_F(StalledLine, F10GivesTheWriteUp) {
    press({'a', 0, 0x3C, 0, 0x44, 'b'}); // a, F2, F10, b
    EXPECT_TRUE(supervision_line_stalled());
    EXPECT_EQ(fake_keyboard.keys.size(), 1u) << "the keys up to F10 are taken";
    EXPECT_FALSE(console_context().input.in_chat);
    EXPECT_EQ(fake_line.sent, "");
}

TEST_F(StalledLine, OtherKeysAreDroppedAndTheWriteGoesOnWaiting) {
    press({'a', 13, 27, 0, 0x3C, 0, 0x48}); // a, Enter, ESC, F2 (no chat), cursor up
    EXPECT_FALSE(supervision_line_stalled());
    EXPECT_TRUE(fake_keyboard.keys.empty());
    EXPECT_FALSE(console_context().input.in_chat);
    EXPECT_EQ(fake_line.sent, "");
}

TEST_F(StalledLine, ADoorOnItsWayOutWaitsNoLonger) {
    EXPECT_FALSE(supervision_line_stalled());
    console_context().supervision.ejecting = true; // F10's farewell goes out
    EXPECT_TRUE(supervision_line_stalled());
    console_context().supervision.ejecting = false;
    program_exit_code = 0; // the end has begun: the shutdown's last flush
    EXPECT_TRUE(supervision_line_stalled());
}

TEST_F(StalledLine, TheTimeLimitStillEndsTheCallAndF7AndF8Count) {
    door_state.minutes_left = 3;
    EXPECT_FALSE(supervision_line_stalled());
    fake_clock.set(10, 3, 0); // three minutes after the start: used up
    EXPECT_TRUE(supervision_line_stalled());
    press({0, 0x41}); // F7: five minutes more
    EXPECT_FALSE(supervision_line_stalled());
    EXPECT_EQ(console_context().supervision.time_adjust, 5);
    press({0, 0x42, 0, 0x42}); // F8 twice
    EXPECT_TRUE(supervision_line_stalled());
    EXPECT_EQ(console_context().supervision.time_adjust, -5);
    door_state.status_line_on = false; // no status line: never timed out
    EXPECT_FALSE(supervision_line_stalled());
    EXPECT_EQ(fake_line.sent, "");
}

// Output that has not moved for the bound gives the write up too; each give-up
// ends the door for its own reason, never as a lost carrier.
TEST_F(StalledLine, EachGiveUpEndsForItsOwnReason) {
    EXPECT_FALSE(supervision_line_stalled(output_stall_limit_ms - 1));
    struct Case {
        const char* name;
        void (*cause)();
        uint64_t stalled_ms;
        const char* local; // on the local screen, or null: no text
    };
    const Case cases[] = {
        {"no byte out for the bound", [] {}, output_stall_limit_ms,
         "The caller takes no output, returning to BBS."},
        {"the time used up", [] { door_state.minutes_left = 0; }, 0, nullptr},
        {"F10", [] { fake_press_function_key(10); }, 0,
         "The SYSOP has terminated the door and is returning you to the BBS!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_install();
        program_exit_code = -1;
        c.cause();
        ASSERT_TRUE(supervision_line_stalled(c.stalled_ms));
        EXPECT_THROW(carrier_lost(), ProgramExit);
        std::string screen;
        for (int y = 1; y <= screen_rows; ++y)
            for (int x = 1; x <= screen_columns; ++x)
                screen += static_cast<char>(local_screen.at(x, y).ch);
        EXPECT_EQ(screen.find("Carrier Dropped"), std::string::npos);
        if (c.local != nullptr) {
            EXPECT_NE(screen.find(c.local), std::string::npos);
        }
        EXPECT_EQ(fake_line.sent, "") << "nothing more to a caller who takes nothing";
    }
}

} // namespace
