// The sysop's eject and the lost carrier: what reaches the caller, what the
// sysop's screen shows, the note for the BBS log, and exit code 0.
#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"
#include "door/console/console_input.h"
#include "door/console/console_output.h"
#include "door/console/supervision.h"
#include "door/state/door_state.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/pure/local_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

std::string row_text(int row) {
    return without_trailing_blanks(screen_row_text(local_screen, row));
}

class DoorEnds : public ::testing::Test {
  protected:
    void SetUp() override { fakes_install(); }
    void TearDown() override { fakes_remove(); }

    // Runs the call, which must end the door; returns its exit code and what
    // went to standard error.
    static int ends(const std::function<void()>& call, std::string& note) {
        ::testing::internal::CaptureStderr();
        int code = -1;
        try {
            call();
        } catch (const ProgramExit& e) {
            code = e.code;
        }
        note = ::testing::internal::GetCapturedStderr();
        line_flush_output();
        return code;
    }
};

TEST_F(DoorEnds, F10EjectsTheCallerWithTheFarewell) {
    fake_press_function_key(10);
    std::string note;
    EXPECT_EQ(ends([] { door_read_key(); }, note), 0);
    const std::string farewell =
        "The SYSOP has terminated the door and is returning you to the BBS!";
    EXPECT_EQ(fake_line.sent, "\r\n\r\n\x1b[1;37m" + farewell);
    EXPECT_EQ(row_text(3), farewell);
    EXPECT_EQ(local_screen.at(1, 3).attr, 0x0F);
    // The farewell went out in one write, made before the half-second pause.
    EXPECT_EQ(fake_line.writes.size(), 1u);
    // (The time-slice releases around it may pause on the fake clock too.)
    EXPECT_NE(std::find(fake_clock.pauses.begin(), fake_clock.pauses.end(), 500u),
              fake_clock.pauses.end());
    EXPECT_EQ(note, "varnel: The sysop ejected the caller\n");
}

TEST_F(DoorEnds, CarrierLostDuringAWrite) {
    local_screen_goto(local_screen, 10, 5);
    local_set_fore(12);
    fake_line.carrier = false;
    std::string note;
    EXPECT_EQ(ends([] { door_write("hello"); }, note), 0);
    EXPECT_EQ(fake_line.sent, ""); // the caller can no longer be reached
    EXPECT_EQ(row_text(5), "");
    EXPECT_EQ(row_text(6), "Carrier Dropped, returning to BBS.");
    EXPECT_EQ(local_screen.at(1, 6).attr, 0x0C); // in the current local colours
    EXPECT_EQ(local_screen.cursor_y, 7);
    EXPECT_EQ(note, "varnel: Carrier Dropped, returning to BBS.\n");
}

TEST_F(DoorEnds, CarrierGoneWhenAFarewellIsWrittenIsALostCarrier) {
    struct Case {
        const char* name;
        void (*call)();
    };
    const Case cases[] = {
        {"the eject", [] { sysop_eject(); }},
        {"the time limit",
         [] {
             fake_clock.set(11, 0, 0);
             update_status_line();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_install();
        fake_line.carrier = false;
        std::string note;
        EXPECT_EQ(ends(c.call, note), 0);
        EXPECT_EQ(fake_line.sent, "");
        EXPECT_EQ(note, "varnel: Carrier Dropped, returning to BBS.\n");
    }
}

TEST_F(DoorEnds, InLocalModeTheEndsSendNothing) {
    door_state.local_mode = true;
    fake_line.carrier = false;
    fake_press_function_key(10);
    std::string note;
    EXPECT_EQ(ends([] { door_read_key(); }, note), 0);
    EXPECT_EQ(fake_line.sent, "");
    EXPECT_EQ(note, "varnel: The sysop ejected the caller\n");
}

} // namespace
