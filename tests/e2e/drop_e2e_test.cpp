// The built program with a drop file, as a BBS starts it, and with the local
// logon on the sysop's terminal: DOOR32.SYS on an inherited socket and on the
// BBS's own pty, a missing drop file, the sysop's answers to the logon, and a
// logon with no sysop terminal at all.
#include "tests/support/e2e_runner.h"
#include "tests/support/vterm_harness.h"

#include <gtest/gtest.h>

namespace {

// The CR LF that starts the screen and the blue background of the status
// colours: the first bytes of a remote call.
const char start_bytes[] = "\r\n\x1b[44m";

E2eOptions board_options(const E2eTempDir& dir, E2eCaller caller) {
    E2eOptions options;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"CONCORD", e2e_source_path("examples/board")}};
    options.working_dir = dir.path;
    options.caller = caller;
    return options;
}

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
    run.send(side, "\r\r");
    return run.wait_exit();
}

TEST(DropE2e, Door32OnAnInheritedSocket) {
    E2eTempDir dir;
    dir.write("VARNEL.CTL", "BBSTYPE DOOR32\r\n");
    dir.write("door32.sys", door32("2", "3"));
    E2eOptions options = board_options(dir, E2eCaller::fd_socket);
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
        E2eRun run(board_options(dir, E2eCaller::stdio_pty));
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

TEST(DropE2e, MissingDropFileEndsWithItsMessage) {
    E2eTempDir dir;
    dir.write("VARNEL.CTL", "BBSTYPE DOOR32\r\n");
    E2eOptions options = board_options(dir, E2eCaller::stdio_socket);
    options.sysop_terminal = false;
    E2eRun run(options);
    run.start();
    const E2eResult result = run.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.stderr_text.find("ERROR: Cannot open DOOR32.SYS"), std::string::npos)
        << result.stderr_text;
    EXPECT_EQ(result.caller, "");
    EXPECT_TRUE(run.no_process_left());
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
        E2eOptions options = board_options(dir, E2eCaller::none);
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
    E2eRun run(board_options(dir, E2eCaller::none));
    run.start();
    ASSERT_TRUE(sysop_shows(run, "(or leave blank for ORVAN KESTAB):"));
    run.hang_up_sysop();
    const E2eResult result = run.wait_exit(3000);
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(run.no_process_left());
}

} // namespace
