// The whole run of the built program as a BBS starts it for a remote caller:
// DOOR.SYS, the caller on a socket (/D3), a pty as the sysop's terminal. Both
// sides are read through libvterm: the caller's bytes as a CP437 terminal
// shows them, the sysop's as the renderer draws them. The cases: which
// parameters list the local logons, a key typed before the rows, the status
// line while the banner runs, the sysop's function keys sent as terminals
// send them, carried out at the banner as they are pressed (F1, F7, F8, the
// chat; F10 ejects), and a caller's key that comes together with a sysop's
// key is never lost.
#include "tests/support/e2e_runner.h"
#include "tests/support/lastcall_writer.h"
#include "tests/support/man_page.h"
#include "tests/support/screen_text.h"
#include "tests/support/vterm_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/wait.h>

namespace {

// JOHN DOE on COM1 with ANSI graphics, node 1, 60 minutes left.
std::string door_sys_of(int minutes_left) {
    return "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\n"
           "Town\r\n1\r\n2\r\nX\r\n100\r\n1\r\n01/01/99\r\n3600\r\n" +
           std::to_string(minutes_left) + "\r\nGR\r\n";
}

// Three calls, the middle one a local logon (speed 0).
const std::vector<LastCallEntry> board_calls = {
    {"Ann Bell", "Oslo", 288, 1, 3600, 5400, 0x01},
    {"Sysop", "Local console", 0, 1, 7200, 7500, 0},
    {"Cy Dunn", "Lund", 144, 2, 9000, 9900, 0x02},
};

constexpr char help_text[] =
    " F1=Help Toggle \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";
constexpr char chat_header[] = " The SYSOP wants to chat with you.       [ESC] to exit.";
constexpr char eject_message[] =
    "The SYSOP has terminated the door and is returning you to the BBS!";
constexpr char closing_words[] = "thanks for calling - back to the board now.";
constexpr char status_centre[] =
    "\x1E\x1F\x1E\x1F Varnel V" VARNEL_VERSION " \x1F\x1E\x1F\x1E - Node 1";
constexpr char banner_goto[] = "\x1b[21;3f"; // every banner step starts with it

bool row_blank(const VtermHarness& t, int y) {
    return screen_row_text(t, y).find_first_not_of(' ') == std::string::npos;
}

// Columns 3 to 78, inside the title frame of columns 2 and 79.
bool inside_blank(const VtermHarness& t, int y) {
    return screen_row_text(t, y).substr(2, 76).find_first_not_of(' ') == std::string::npos;
}

// The minutes of the clock at column 74 of row 25; -1 when none is shown.
int clock_minutes(const VtermHarness& t) {
    int minutes = 0, seconds = 0;
    if (std::sscanf(screen_row_text(t, 25).substr(73).c_str(), "%d:%d", &minutes, &seconds) != 2)
        return -1;
    return minutes;
}

bool still_running(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// One run on a board of its own, with both sides' pictures kept up to date.
struct DoorRun {
    TempBoard board;
    E2eTempDir dir;
    std::unique_ptr<E2eRun> run;
    VtermHarness caller, sysop;
    std::size_t caller_fed = 0, sysop_fed = 0;

    explicit DoorRun(const std::vector<std::string>& parameters = {}, int minutes_left = 60) {
        lastcall_write(board.file("LASTCALL.DAT"), board_calls);
        dir.write("DOOR.SYS", door_sys_of(minutes_left));
        dir.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\nTELNET OFF\r\nLOGFILE door.log\r\n");
        E2eOptions options;
        options.env = {{"PATH", "/usr/bin:/bin"}, {"CONCORD", board.path}};
        options.working_dir = dir.path;
        options.caller = E2eCaller::fd_socket;
        options.caller_fd = 3;
        options.args = {"/D3"};
        options.args.insert(options.args.end(), parameters.begin(), parameters.end());
        run = std::make_unique<E2eRun>(options);
        run->start();
    }

    // Reads what has come (without waiting) into both pictures.
    void update() {
        const std::string& to_caller = run->received(E2eSide::caller);
        caller.feed_caller_bytes(std::string_view(to_caller).substr(caller_fed));
        caller_fed = to_caller.size();
        const std::string& to_sysop = run->received(E2eSide::sysop);
        sysop.feed_utf8(std::string_view(to_sysop).substr(sysop_fed));
        sysop_fed = to_sysop.size();
    }

    // Waits, the door running, until shown() holds or the bound passes.
    bool until(const std::function<bool()>& shown, int timeout_ms = 5000) {
        return run->wait_for(
            E2eSide::sysop,
            [&](const std::string&) {
                update();
                return shown();
            },
            timeout_ms);
    }
    // Lets the door run for a while, reading what it sends.
    void idle(int ms) {
        until([] { return false; }, ms);
    }

    bool banner_on_both() {
        return until([&] { return !inside_blank(caller, 21) && !inside_blank(sysop, 21); });
    }
    // The status line: the caller's name, the program and node, the clock.
    bool status_line_shown() {
        return until([&] {
            return screen_row_text(sysop, 25).find(status_centre) != std::string::npos &&
                   clock_minutes(sysop) >= 0;
        });
    }
    bool sysop_row_shows(int y, const std::string& text) {
        return until([&] { return screen_row_text(sysop, y).find(text) != std::string::npos; });
    }
    bool both_rows_show(int y, const std::string& text) {
        return until([&] {
            return screen_row_text(caller, y).find(text) != std::string::npos &&
                   screen_row_text(sysop, y).find(text) != std::string::npos;
        });
    }
    void press(const std::string& sequence) { run->send(E2eSide::sysop, sequence); }
};

void expect_normal_end(DoorRun& door, const E2eResult& result) {
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_TRUE(e2e_same_termios(door.run->termios_now(E2eSide::sysop),
                                 door.run->termios_before(E2eSide::sysop)));
    EXPECT_TRUE(door.run->no_process_left());
}

// The runs go side by side: the rows take 580 ms a caller in each.
TEST(ProgramFlowE2e, LocalLogonsAreListedOnlyWithTheSwitchInTheFirst30Parameters) {
    const std::vector<std::string> fillers_28(28, "x");
    std::vector<std::string> switch_30 = fillers_28, switch_31 = fillers_28;
    switch_30.push_back("-sL"); // /D3 is parameter 1
    switch_31.insert(switch_31.end(), {"x", "/SL"});
    const struct {
        const char* name;
        std::vector<std::string> parameters;
        bool listed;
    } cases[] = {
        {"no parameters", {}, false},
        {"/sl", {"/sl"}, true},
        {"-SL", {"-SL"}, true},
        {"-sL as parameter 30", switch_30, true},
        {"/SL as parameter 31", switch_31, false},
        {"/SLX", {"/SLX"}, false},
        {"SL without its sign", {"SL"}, false},
    };
    std::vector<std::unique_ptr<DoorRun>> doors;
    for (const auto& c : cases)
        doors.push_back(std::make_unique<DoorRun>(c.parameters));

    for (std::size_t i = 0; i < doors.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        DoorRun& door = *doors[i];
        ASSERT_TRUE(door.banner_on_both()) << door.caller.dump() << door.sysop.dump();
        const std::vector<std::string> shown =
            cases[i].listed ? std::vector<std::string>{"Ann Bell", "Sysop", "Cy Dunn"}
                            : std::vector<std::string>{"Ann Bell", "Cy Dunn"};
        for (std::size_t k = 0; k < shown.size(); ++k)
            EXPECT_EQ(
                screen_row_text(door.caller, 8 + static_cast<int>(k)).substr(7, shown[k].size()),
                shown[k])
                << door.caller.dump(8, 10);
        EXPECT_EQ(inside_blank(door.caller, 10), !cases[i].listed) << door.caller.dump(8, 10);
        // The title and the rows are the same on both sides; the status line
        // is the sysop's only.
        EXPECT_EQ(vterm_compare(door.caller, door.sysop, 1, 20), "");
        EXPECT_TRUE(door.status_line_shown()) << door.sysop.dump(25, 25);
        EXPECT_TRUE(row_blank(door.caller, 25)) << door.caller.dump(25, 25);
        door.run->send(E2eSide::caller, "\r");
    }
    for (std::size_t i = 0; i < doors.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const E2eResult result = doors[i]->run->wait_exit();
        expect_normal_end(*doors[i], result);
        EXPECT_NE(result.caller.find(closing_words), std::string::npos);
        EXPECT_EQ(result.stderr_text, "");
    }
}

// The key is not read before the banner: the rows are drawn in full, one
// banner step runs, the closing follows, and the key is dropped at the end.
// (A key sent as the door starts is the board's own and is dropped: the
// caller's comes once the second row fades in, half a second later.)
TEST(ProgramFlowE2e, KeyTypedBeforeTheRowsGivesOneBannerStepThenTheClosing) {
    DoorRun door;
    ASSERT_TRUE(door.run->wait_for_text(E2eSide::caller, "Cy Dunn"));
    door.run->send(E2eSide::caller, "x");
    const E2eResult result = door.run->wait_exit();
    expect_normal_end(door, result);

    const std::size_t closing = result.caller.rfind("\x1b[2J");
    ASSERT_NE(closing, std::string::npos);
    const std::string before_closing = result.caller.substr(0, closing);
    std::size_t steps = 0;
    for (std::size_t at = before_closing.find(banner_goto); at != std::string::npos;
         at = before_closing.find(banner_goto, at + 1))
        ++steps;
    EXPECT_EQ(steps, 1u);
    VtermHarness picture;
    picture.feed_caller_bytes(before_closing);
    EXPECT_EQ(screen_row_text(picture, 8).substr(7, 8), "Ann Bell") << picture.dump(8, 9);
    EXPECT_EQ(screen_row_text(picture, 9).substr(7, 7), "Cy Dunn") << picture.dump(8, 9);
    EXPECT_EQ(picture.cell(8, 9).fg, 7) << "the name in its final colour";
    EXPECT_EQ(picture.cell(5, 9).fg, 14) << "the line number in its final colour";
    EXPECT_NE(result.caller.find(closing_words, closing), std::string::npos);
}

// The status line stands on the sysop's row 25 while the banner runs. F7
// there adds five minutes at once and the banner goes on; the caller's Enter
// ends it.
TEST(ProgramFlowE2e, F7AtTheBannerAddsFiveMinutesAndTheBannerGoesOn) {
    DoorRun door;
    ASSERT_TRUE(door.banner_on_both());
    ASSERT_TRUE(door.status_line_shown()) << door.sysop.dump(25, 25);
    EXPECT_EQ(screen_row_text(door.sysop, 25).substr(0, 9), "JOHN DOE ");
    EXPECT_EQ(clock_minutes(door.sysop), 59) << "60 minutes, a few seconds gone";
    door.press("\x1b[18~"); // F7, as xterm, rxvt and the Linux console send it
    EXPECT_TRUE(door.until([&] { return clock_minutes(door.sysop) == 64; }))
        << door.sysop.dump(25, 25);
    EXPECT_TRUE(row_blank(door.caller, 25)) << "the status line is the sysop's only";

    door.idle(500);
    EXPECT_TRUE(still_running(door.run->pid()));
    EXPECT_EQ(door.run->received(E2eSide::caller).find(closing_words), std::string::npos)
        << "the banner goes on";
    door.run->send(E2eSide::caller, "\r");
    const E2eResult result = door.run->wait_exit(3000);
    expect_normal_end(door, result);
    EXPECT_NE(result.caller.find(closing_words), std::string::npos);
}

// The sysop's keys at the banner, as xterm, tmux, rxvt and the Linux console
// send them.
TEST(ProgramFlowE2e, FunctionKeysFromTheSysopsTerminal) {
    DoorRun door;
    ASSERT_TRUE(door.banner_on_both());
    ASSERT_TRUE(door.status_line_shown());
    door.press("\x1b[18~"); // F7
    ASSERT_TRUE(door.until([&] { return clock_minutes(door.sysop) == 64; }));

    {
        SCOPED_TRACE("F1 as xterm and tmux send it: the help text, then the clock beside it");
        door.press("\x1bOP");
        ASSERT_TRUE(door.sysop_row_shows(25, help_text)) << door.sysop.dump(25, 25);
        EXPECT_TRUE(door.until([&] { return clock_minutes(door.sysop) == 64; }))
            << door.sysop.dump(25, 25);
        EXPECT_TRUE(row_blank(door.caller, 25));
    }
    {
        SCOPED_TRACE("F1 again as rxvt sends it: the normal status line comes back");
        door.press("\x1b[11~");
        ASSERT_TRUE(door.sysop_row_shows(25, "JOHN DOE")) << door.sysop.dump(25, 25);
        EXPECT_EQ(screen_row_text(door.sysop, 25).find("F1=Help"), std::string::npos);
    }
    {
        SCOPED_TRACE("F8 twice, once with a modifier: ten minutes less");
        door.press("\x1b[19~");
        EXPECT_TRUE(door.until([&] { return clock_minutes(door.sysop) == 59; }))
            << door.sysop.dump(25, 25);
        door.press("\x1b[19;2~");
        EXPECT_TRUE(door.until([&] { return clock_minutes(door.sysop) == 54; }))
            << door.sysop.dump(25, 25);
    }
    {
        SCOPED_TRACE("F3 to F6, F9 and the cursor keys do nothing: the wait goes on");
        const std::size_t sent = door.run->received(E2eSide::caller).size();
        door.press("\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[20~\x1b[A\x1b[D\x1b[5~");
        door.idle(300);
        EXPECT_TRUE(still_running(door.run->pid()));
        const std::string after = door.run->received(E2eSide::caller).substr(sent);
        EXPECT_EQ(after.find("\x1b[2J"), std::string::npos) << "only the banner to the caller";
        EXPECT_EQ(after.find(closing_words), std::string::npos);
        EXPECT_EQ(clock_minutes(door.sysop), 54);
        EXPECT_EQ(screen_row_text(door.sysop, 25).substr(0, 9), "JOHN DOE ");
    }
    {
        SCOPED_TRACE("F2 as the Linux console sends it: the chat on both sides");
        door.press("\x1b[[B");
        ASSERT_TRUE(door.both_rows_show(19, chat_header))
            << door.caller.dump(19, 20) << door.sysop.dump(19, 20);
        EXPECT_EQ(door.caller.cell(2, 19).bg, 6);
        EXPECT_EQ(door.sysop.cell(2, 19).bg, 6);
        door.run->send(E2eSide::caller, "hi");
        ASSERT_TRUE(door.both_rows_show(20, "\xAFhi"));
        door.press("yo");
        ASSERT_TRUE(door.both_rows_show(20, "\xAFhiyo"));
        for (const VtermHarness* side : {&door.caller, &door.sysop}) {
            EXPECT_EQ(side->cell(2, 20).fg, 14) << "the caller types yellow";
            EXPECT_EQ(side->cell(4, 20).fg, 11) << "the sysop types light cyan";
        }
    }
    {
        SCOPED_TRACE("ESC from the caller ends the chat, and with it the banner");
        door.run->send(E2eSide::caller, "\x1b");
        const E2eResult result = door.run->wait_exit(4000);
        EXPECT_NE(result.caller.find(closing_words), std::string::npos);
        expect_normal_end(door, result);
        // The sysop's terminal is given back with the cursor below row 25,
        // which scrolls its picture up by one row.
        door.update();
        for (int y = 19; y <= 24; ++y) {
            EXPECT_TRUE(row_blank(door.caller, y)) << door.caller.dump(19, 24);
            EXPECT_TRUE(row_blank(door.sysop, y - 1)) << door.sysop.dump(18, 23);
        }
    }
}

// A sysop's F1, F7 or F8 is carried out at the banner, which goes on; the
// caller's Enter a moment later ends it, and the door after the closing.
struct KeyThenEnter {
    const char* name;
    const char* sequence;
    int enter_after_ms;
};

void PrintTo(const KeyThenEnter& c, std::ostream* out) {
    *out << c.name;
}

class SysopKeyThenCallersEnter : public testing::TestWithParam<KeyThenEnter> {};

TEST_P(SysopKeyThenCallersEnter, TheDoorEndsOnTheEnter) {
    const KeyThenEnter& c = GetParam();
    DoorRun door;
    ASSERT_TRUE(door.banner_on_both());
    door.press(c.sequence);
    door.idle(c.enter_after_ms);
    ASSERT_TRUE(still_running(door.run->pid()));
    door.run->send(E2eSide::caller, "\r");
    // The closing takes 1450 ms from the sysop's key.
    const E2eResult result = door.run->wait_exit(3000);
    expect_normal_end(door, result);
    EXPECT_NE(result.caller.find(closing_words), std::string::npos);
}

const KeyThenEnter key_then_enter_cases[] = {
    {"F1_200ms", "\x1bOP", 200},   {"F1_600ms", "\x1bOP", 600},   {"F1_1000ms", "\x1bOP", 1000},
    {"F7_200ms", "\x1b[18~", 200}, {"F7_600ms", "\x1b[18~", 600}, {"F7_1000ms", "\x1b[18~", 1000},
    {"F8_200ms", "\x1b[19~", 200}, {"F8_600ms", "\x1b[19~", 600}, {"F8_1000ms", "\x1b[19~", 1000},
};
INSTANTIATE_TEST_SUITE_P(AtTheBanner, SysopKeyThenCallersEnter,
                         testing::ValuesIn(key_then_enter_cases),
                         [](const testing::TestParamInfo<KeyThenEnter>& param) {
                             return std::string(param.param.name);
                         });

// The caller's letter and the sysop's F2 come together at the banner: the
// chat runs and the letter is its first key, in the caller's colour.
TEST(ProgramFlowE2e, ACallersLetterTypedJustBeforeF2AppearsInTheChat) {
    DoorRun door;
    ASSERT_TRUE(door.banner_on_both());
    door.run->send(E2eSide::caller, "q");
    door.press("\x1bOQ"); // F2
    ASSERT_TRUE(door.both_rows_show(19, chat_header))
        << door.caller.dump(19, 20) << door.sysop.dump(19, 20);
    ASSERT_TRUE(door.both_rows_show(20, "\xAFq"))
        << door.caller.dump(19, 20) << door.sysop.dump(19, 20);
    for (const VtermHarness* side : {&door.caller, &door.sysop})
        EXPECT_EQ(side->cell(2, 20).fg, 14) << "the caller types yellow";
    door.run->send(E2eSide::caller, "\x1b");
    const E2eResult result = door.run->wait_exit(4000);
    expect_normal_end(door, result);
}

// F10 at the banner ejects the caller there: the eject's message, and no
// closing.
TEST(ProgramFlowE2e, F10AtTheBannerEjectsTheCaller) {
    DoorRun door;
    ASSERT_TRUE(door.banner_on_both());
    door.press("\x1b[21~"); // F10
    // The message stands for half a second before the door ends.
    const int message_row = 23; // two line ends below the banner's row
    EXPECT_TRUE(door.both_rows_show(message_row, eject_message))
        << door.caller.dump() << door.sysop.dump();
    for (const VtermHarness* side : {&door.caller, &door.sysop}) {
        EXPECT_EQ(side->cell(1, message_row).fg, 15);
        EXPECT_EQ(side->cell(1, message_row).bg, 0);
    }
    const E2eResult result = door.run->wait_exit(5000);
    expect_normal_end(door, result);
    // After the banner: two line ends, a colour, the message, and nothing more.
    EXPECT_EQ(result.caller.find(closing_words), std::string::npos);
    const std::size_t banner = result.caller.rfind(banner_goto);
    ASSERT_NE(banner, std::string::npos);
    const std::string after = result.caller.substr(banner);
    const std::size_t ends = after.rfind("\r\n\r\n\x1b[");
    ASSERT_NE(ends, std::string::npos) << after;
    EXPECT_EQ(after.substr(after.find('m', ends) + 1), eject_message);
}

// A caller with one minute left who never types is ended by the time limit
// while the banner runs, with the status line counting down there; F8 takes
// the rest of the minute here, as the clock would a minute after the start
// (the whole minute runs on the fake clock in the unit tests). F1 before it
// shows the help at its first press.
TEST(ProgramFlowE2e, TheTimeLimitEndsACallerWhoNeverTypesAtTheBanner) {
    DoorRun door({}, 1);
    ASSERT_TRUE(door.banner_on_both());
    ASSERT_TRUE(door.status_line_shown()) << door.sysop.dump(25, 25);
    EXPECT_EQ(clock_minutes(door.sysop), 0) << door.sysop.dump(25, 25);
    EXPECT_EQ(screen_row_text(door.sysop, 25).substr(0, 9), "JOHN DOE ");
    EXPECT_TRUE(row_blank(door.caller, 25));
    door.press("\x1bOP"); // F1
    EXPECT_TRUE(door.sysop_row_shows(25, help_text)) << door.sysop.dump(25, 25);
    door.press("\x1b[19~"); // F8: five minutes less, the time is used up
    const E2eResult result = door.run->wait_exit(2000);
    expect_normal_end(door, result);
    EXPECT_EQ(result.caller.find(closing_words), std::string::npos) << "ended at the banner";
    EXPECT_TRUE(result.caller.ends_with("\r\n")) << "the time limit's line end";
    EXPECT_NE(read_file(door.dir.path + "/door.log").find("Time limit reached"), std::string::npos);
}

} // namespace
