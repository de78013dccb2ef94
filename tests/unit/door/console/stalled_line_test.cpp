// The door's answer while a write waits on a caller who has stopped reading:
// F10 and a time used up give the write up; F1, F7 and F8 are carried out
// meanwhile, everything else typed is dropped, and nothing is written.
#include "door/console/console_context.h"
#include "door/console/console_input.h"
#include "door/console/supervision.h"
#include "door/state/door_state.h"
#include "platform/callbacks.h"
#include "platform/line_stream.h"
#include "platform/process.h"
#include "tests/support/fakes.h"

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

} // namespace
