// The wait at the banner on the fakes, whose clock runs a minute of banner
// steps in no time: the call is kept there as in the key wait. The time limit
// ends a caller who never types, the status line shows the caller and the
// clock, and the sysop's function keys act at the first press while a key
// with a character ends the wait and stays for the drain.
#include "tests/support/fakes.h"
#include "program/program_flow.h"
#include "screens/banners.h"
#include "rows/program_state.h"
#include "door/console/console_context.h"
#include "door/console/console_input.h"
#include "door/state/door_state.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/pure/local_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char banner_goto[] = "\x1b[21;3f"; // every banner step starts with it
constexpr long long ten_o_clock_ms = 10 * 3600 * 1000LL;

class BannerWait : public ::testing::Test {
  protected:
    void SetUp() override {
        fakes_install();
        door_state.user_first_name = "JOHN";
        door_state.user_last_name = "DOE";
        program_state.banner_style = 2;
        program_state.banner_frame_count = banner_frame_count_of(2);
    }
    void TearDown() override { fakes_remove(); }

    static std::string row_text(int row) {
        std::string text;
        for (int x = 1; x <= screen_columns; ++x)
            text += static_cast<char>(local_screen.at(x, row).ch);
        return text;
    }
    static std::size_t steps_sent() {
        line_flush_output();
        std::size_t steps = 0;
        for (std::size_t at = fake_line.sent.find(banner_goto); at != std::string::npos;
             at = fake_line.sent.find(banner_goto, at + 1))
            ++steps;
        return steps;
    }
};

TEST_F(BannerWait, ACallerWithOneMinuteWhoNeverTypesIsEndedAtTheMinute) {
    door_state.minutes_left = 1;
    int code = -1;
    try {
        wait_at_banner(program_state);
    } catch (const ProgramExit& end) {
        code = end.code;
    }
    EXPECT_EQ(code, 0);
    const long long waited_ms = fake_clock.now_ms - ten_o_clock_ms;
    EXPECT_GE(waited_ms, 60000);
    EXPECT_LT(waited_ms, 60000 + 120) << "ended at the first step after the minute";
    EXPECT_EQ(steps_sent(), 500u) << "the banner ran all the minute";
    EXPECT_TRUE(fake_line.sent.ends_with("\r\n")) << "the time limit's line end";
    EXPECT_EQ(row_text(25).substr(0, 9), "JOHN DOE ");
    EXPECT_EQ(row_text(25).substr(73, 4), "0:01") << "the clock's last second";
    EXPECT_EQ(fake_line.sent.find("JOHN"), std::string::npos) << "the status line is local only";
}

TEST_F(BannerWait, TheStatusLineAndItsClockAreDrawnFromTheFirstStep) {
    door_state.minutes_left = 30;
    // NULs from the line are no key (telnet's CR NUL): the caller's x is.
    fake_line.input = {0, 0, 'x'};
    wait_at_banner(program_state);
    EXPECT_EQ(steps_sent(), 1u);
    EXPECT_EQ(row_text(25).substr(0, 9), "JOHN DOE ");
    EXPECT_NE(row_text(25).find(" - Node 1"), std::string::npos);
    EXPECT_EQ(row_text(25).substr(73, 5), "30:00");
    EXPECT_EQ(door_read_key(), 'x');
    // The clock moves on while the banner runs: a second later it is redrawn.
    fake_clock.now_ms += 1000;
    fake_line.input = {'y'};
    wait_at_banner(program_state);
    EXPECT_EQ(row_text(25).substr(73, 5), "29:59");
}

TEST_F(BannerWait, SysopKeysActAtTheFirstPressAndACharacterEndsTheWait) {
    struct Case {
        const char* name;
        std::vector<uint8_t> keys;
        int time_adjust;
        bool help_shown;
        uint8_t key_left; // what the drain's door_read_key then returns
    };
    const Case cases[] = {
        {"F1, then the sysop types s", {0, 0x3B, 's'}, 0, true, 's'},
        {"F7 twice and F8, then Enter", {0, 0x41, 0, 0x41, 0, 0x42, 13}, 5, false, 13},
        {"an arrow key is dropped", {0, 0x48, 'a'}, 0, false, 'a'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_install();
        program_state.banner_style = 2;
        program_state.banner_frame_count = banner_frame_count_of(2);
        fake_keyboard.keys.assign(c.keys.begin(), c.keys.end());
        wait_at_banner(program_state);
        EXPECT_EQ(steps_sent(), 1u) << "one step, then the key ends the wait";
        EXPECT_EQ(console_context().supervision.time_adjust, c.time_adjust);
        EXPECT_EQ(row_text(25).find("F1=Help Toggle") != std::string::npos, c.help_shown)
            << row_text(25);
        EXPECT_TRUE(door_key_ready());
        EXPECT_EQ(door_read_key(), c.key_left);
        EXPECT_FALSE(door_key_ready());
    }
}

// F2 at the banner: the chat runs there at once; its end is the key that
// ends the banner (the 3 that door_read_key returns after a chat).
TEST_F(BannerWait, AChatAtTheBannerEndsIt) {
    fake_press_function_key(2);
    fake_line.input = {'h', 'i', 27};
    wait_at_banner(program_state);
    EXPECT_EQ(steps_sent(), 1u);
    EXPECT_NE(fake_line.sent.find("The SYSOP wants to chat with you."), std::string::npos);
    EXPECT_NE(fake_line.sent.find("hi"), std::string::npos);
    EXPECT_EQ(door_read_key(), 3);
    EXPECT_FALSE(door_key_ready());
}

// F10 at the banner ejects the caller at once, the banner's row below it.
TEST_F(BannerWait, F10AtTheBannerEjectsAtOnce) {
    fake_press_function_key(10);
    EXPECT_THROW(wait_at_banner(program_state), ProgramExit);
    EXPECT_EQ(steps_sent(), 1u);
    EXPECT_NE(fake_line.sent.find("The SYSOP has terminated the door"), std::string::npos);
}

} // namespace
