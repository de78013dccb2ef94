// The built program with a drop file, as a BBS starts it, and with the local
// logon on the sysop's terminal: DOOR32.SYS on an inherited socket and on the
// BBS's own pty, the real DOOR32.SYS files of boards that run their doors on
// a pty or pipes (with the Enter that chose the door still waiting there), a
// missing drop file, the sysop's answers to the logon, and a logon with no
// sysop terminal at all.
#include "tests/support/e2e_runner.h"
#include "tests/support/man_page.h"
#include "tests/support/vterm_harness.h"

#include <gtest/gtest.h>

namespace {

// The CR LF that starts the screen and the blue background of the status
// colours: the first bytes of a remote call.
const char start_bytes[] = "\r\n\x1b[44m";

std::string door32(const std::string& comm_type, const std::string& handle) {
    return comm_type + "\r\n" + handle +
           "\r\n38400\r\nTest BBS 1.0\r\n17\r\nJohn Van Doe\r\nJohnny\r\n100\r\n30\r\n1\r\n2\r\n";
}

// The sysop's terminal as the renderer's bytes have drawn it.
std::string sysop_picture(const std::string& bytes) {
    VtermHarness terminal;
    terminal.feed_utf8(bytes);
    return terminal.dump();
}

bool sysop_shows(E2eRun& run, const std::string& text, int timeout_ms = 5000) {
    return run.wait_for(
        E2eSide::sysop,
        [&](const std::string& got) { return sysop_picture(got).find(text) != std::string::npos; },
        timeout_ms);
}

// The caller's key ends the call: the closing sequence, then exit code 0. A
// second key is read through the key wait after the closing, which draws the
// status line (the caller's name, the node) on the sysop's screen.
E2eResult end_with_enter(E2eRun& run, E2eSide side) {
    if (side == E2eSide::caller) e2e_past_line_settle(run);
    run.send(side, "\r\r");
    return run.wait_exit();
}

TEST(DropE2e, Door32OnAnInheritedSocket) {
    E2eTempDir dir;
    dir.write("VARNEL.CTL", "BBSTYPE DOOR32\r\n");
    dir.write("door32.sys", door32("2", "3"));
    E2eOptions options = e2e_sample_board_options(dir, E2eCaller::fd_socket);
    options.caller_fd = 3;
    E2eRun run(options);
    run.start();
    ASSERT_TRUE(run.wait_for_text(E2eSide::caller, start_bytes));
    EXPECT_EQ(run.received(E2eSide::caller).rfind(start_bytes, 0), 0u);
    const E2eResult result = end_with_enter(run, E2eSide::caller);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_NE(sysop_picture(result.sysop).find("JOHN VAN DOE"), std::string::npos)
        << sysop_picture(result.sysop);
    EXPECT_TRUE(run.no_process_left());
}

// A BBS that runs its doors on a pty, in cooked mode: the door makes it raw
// and gives it back as it was.
TEST(DropE2e, Door32OnTheBbssPty) {
    const struct {
        const char* name;
        const char* control_file;
        std::string drop_file;
    } cases[] = {
        {"comm type 2, handle -1", "BBSTYPE DOOR32\r\n", door32("2", "-1")},
        {"FOSSIL, comm type 0", "BBSTYPE DOOR32\r\nFOSSIL\r\n", door32("0", "-1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2eTempDir dir;
        dir.write("VARNEL.CTL", c.control_file);
        dir.write("DOOR32.SYS", c.drop_file);
        E2eRun run(e2e_sample_board_options(dir, E2eCaller::stdio_pty));
        run.start();
        ASSERT_TRUE(run.wait_for_text(E2eSide::caller, start_bytes));
        const E2eResult result = end_with_enter(run, E2eSide::caller);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
        EXPECT_TRUE(e2e_same_termios(run.termios_now(E2eSide::caller),
                                     run.termios_before(E2eSide::caller)));
        EXPECT_TRUE(run.no_process_left());
    }
}

// The banner's first step: the caller rows are all drawn.
constexpr char banner_goto[] = "\x1b[21;3f";
constexpr char closing_words[] = "thanks for calling";

// A board's real file with its first two lines (comm type, handle) replaced.
std::string with_line(const std::string& comm_type, const std::string& handle,
                      const std::string& real) {
    std::string rest = real;
    for (int line = 0; line < 2; ++line)
        rest.erase(0, rest.find('\n') + 1);
    return comm_type + "\r\n" + handle + "\r\n" + rest;
}

// Boards that run their doors on a pty or pipes, each with its own DOOR32.SYS
// and nothing in the control file about the line. The Enter that chose the
// door is waiting when the door starts: the caller still gets the whole
// screen, and the door waits for the caller's own Enter.
TEST(DropE2e, BoardsDoor32OnStandardInputAndOutput) {
    const std::string mystic = read_file(e2e_source_path("tests/fixtures/mystic-real/door32.sys"));
    const std::string synchronet =
        read_file(e2e_source_path("tests/fixtures/synchronet-real/DOOR32.SYS"));
    const std::string wwiv = read_file(e2e_source_path("tests/fixtures/wwiv-real/door32.sys"));
    const struct {
        const char* name;
        std::string drop_file;
        E2eCaller caller;
        const char* note;  // in the log
        const char* start; // the log's start line
    } cases[] = {
        {"Mystic: comm type 2, handle 0, the pty", mystic, E2eCaller::stdio_pty,
         "names descriptor 0 for a telnet line, which is no socket",
         "59 minutes left, line standard input and output"},
        {"Synchronet standard I/O: comm type 0, handle -1, on its pty",
         with_line("0", "-1", synchronet), E2eCaller::stdio_pty, "says a local call",
         "line standard input and output"},
        {"the same on pipes", with_line("0", "-1", synchronet), E2eCaller::stdio_pipe,
         "says a local call", "line standard input and output"},
        {"WWIV: comm type 0, 480 seconds", wwiv, E2eCaller::stdio_pty,
         "480 seconds, is taken as 8 minutes", "8 minutes left, line standard input and output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2eTempDir dir;
        dir.write("VARNEL.CTL", "BBSTYPE DOOR32\r\nLOGFILE door.log\r\n");
        dir.write("door32.sys", c.drop_file);
        E2eOptions options = e2e_sample_board_options(dir, c.caller);
        options.stderr_on_caller = c.caller == E2eCaller::stdio_pty;
        E2eRun run(options);
        ASSERT_TRUE(run.send(E2eSide::caller, "\r")) << "the Enter on the board's menu";
        run.start();
        ASSERT_TRUE(run.wait_for_text(E2eSide::caller, banner_goto, 20000))
            << run.received(E2eSide::caller);
        EXPECT_FALSE(run.wait_for_text(E2eSide::caller, closing_words, 1000))
            << "the door ended on the Enter it found waiting";
        run.send(E2eSide::caller, "\r");
        const E2eResult result = run.wait_exit();
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_NE(result.caller.find(closing_words), std::string::npos);
        const std::string log = read_file(dir.path + "/door.log");
        EXPECT_NE(log.find(c.note), std::string::npos) << log;
        EXPECT_NE(log.find(c.start), std::string::npos) << log;
        EXPECT_TRUE(run.no_process_left());
    }
}

// The same local DOOR32.SYS typed in the sysop's shell (a job of its own on
// the terminal) is a local call there.
TEST(DropE2e, Door32LocalCallFromTheSysopsShell) {
    E2eTempDir dir;
    dir.write("VARNEL.CTL", "BBSTYPE DOOR32\r\nLOGFILE door.log\r\n");
    dir.write("door32.sys", door32("0", "-1"));
    E2eOptions options = e2e_sample_board_options(dir, E2eCaller::none);
    options.binary = "/bin/bash";
    // Job control, which bash takes on standard error's terminal.
    options.args = {"-c", "exec 2>/dev/tty; set -m; " + std::string(VARNEL_BINARY) + "; exit $?"};
    E2eRun run(options);
    run.start();
    ASSERT_TRUE(sysop_shows(run, "The Last Callers", 10000))
        << sysop_picture(run.received(E2eSide::sysop));
    const E2eResult result = end_with_enter(run, E2eSide::sysop);
    EXPECT_EQ(result.exit_code, 0);
    const std::string log = read_file(dir.path + "/door.log");
    EXPECT_NE(log.find("30 minutes left, local call"), std::string::npos) << log;
}

// A drop file that is missing, or whose handle names no open descriptor:
// the door ends with its message and the caller gets nothing.
TEST(DropE2e, NoDropFileOrNoLineEndsWithItsMessage) {
    const struct {
        const char* name;
        const char* drop_file; // null: none
        const char* message;
    } cases[] = {
        {"missing", nullptr, "ERROR: Cannot open DOOR32.SYS"},
        {"handle not open", "2\r\n57\r\n38400\r\nBBS\r\n1\r\nAnn Lee\r\n",
         "the caller's line could not be opened (the socket on descriptor 57: descriptor 57 was "
         "not open when the door started"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2eTempDir dir;
        dir.write("VARNEL.CTL", "BBSTYPE DOOR32\r\n");
        if (c.drop_file) dir.write("door32.sys", c.drop_file);
        E2eOptions options = e2e_sample_board_options(dir, E2eCaller::stdio_socket);
        options.sysop_terminal = false;
        E2eRun run(options);
        run.start();
        const E2eResult result = run.wait_exit();
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_NE(result.stderr_text.find(c.message), std::string::npos) << result.stderr_text;
        EXPECT_EQ(result.caller, "");
        EXPECT_TRUE(run.no_process_left());
    }
}

TEST(DropE2e, LocalLogonAnswers) {
    const struct {
        const char* name;
        const char* answer;
        const char* last_name; // null: not asked
        const char* user;      // as the status line shows it
    } cases[] = {
        {"empty answer", "\r", nullptr, "NIGHT OWL"},
        {"first name only", "ann\r", "lee\r", "ANN LEE"},
        {"both names", "ann lee\r", nullptr, "ANN LEE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2eTempDir dir;
        dir.write("VARNEL.CTL", "SYSOPFIRST Night\r\nSYSOPLAST Owl\r\n");
        E2eOptions options = e2e_sample_board_options(dir, E2eCaller::none);
        options.args = {"3"};
        E2eRun run(options);
        run.start();
        ASSERT_TRUE(sysop_shows(run, "Local Logon"));
        ASSERT_TRUE(
            sysop_shows(run, "Please enter your name below (or leave blank for Night Owl):"));
        run.send(E2eSide::sysop, c.answer);
        if (c.last_name) {
            ASSERT_TRUE(sysop_shows(run, "Please enter your last name:"));
            run.send(E2eSide::sysop, c.last_name);
        }
        const E2eResult result = end_with_enter(run, E2eSide::sysop);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
        const std::string picture = sysop_picture(result.sysop);
        EXPECT_NE(picture.find(std::string(c.user) + " "), std::string::npos) << picture;
        EXPECT_NE(picture.find("Node 3"), std::string::npos) << picture;
        EXPECT_EQ(result.sysop.find("Please enter your last name:") != std::string::npos,
                  c.last_name != nullptr);
        EXPECT_TRUE(
            e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
        EXPECT_TRUE(run.no_process_left());
    }
}

// The sysop's terminal goes while the logon waits for the name: the wait
// ends and the door ends with the terminal's hang-up; nothing is left waiting.
TEST(DropE2e, LocalLogonEndsWhenTheSysopTerminalGoes) {
    E2eTempDir dir;
    dir.write("VARNEL.CTL", "");
    E2eRun run(e2e_sample_board_options(dir, E2eCaller::none));
    run.start();
    ASSERT_TRUE(sysop_shows(run, "(or leave blank for ORVAN KESTAB):"));
    run.hang_up_sysop();
    const E2eResult result = run.wait_exit(3000);
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(run.no_process_left());
}

} // namespace
