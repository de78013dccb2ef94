// The built program on the lines boards really hand over, and on the ones
// they do not: a standard stream closed at the start, a DOOR32.SYS handle the
// board never passed, WWIV's DOOR32.SYS that says a local call while the
// caller's socket is inherited, the board's own console with no caller on
// it, and Synchronet's socket, which is no telnet line.
#include "tests/support/e2e_runner.h"
#include "tests/support/man_page.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

const char start_bytes[] = "\r\n\x1b[44m";
constexpr char banner_goto[] = "\x1b[21;3f";
constexpr char closing_words[] = "thanks for calling";

std::string board_file(const std::string& fixture, const std::string& name) {
    return read_file(e2e_source_path("tests/fixtures/" + fixture + "/" + name));
}

// The program started through the shell, which first closes or moves
// descriptors as a careless BBS would leave them.
void through_shell(E2eOptions& options, const std::string& before) {
    options.args = {"-c", before + " " + std::string(VARNEL_BINARY)};
    options.binary = "/bin/bash";
}

// A standard stream closed when the door starts, or a handle the board never
// passed, is no line: the door ends with its port failure, and none of its
// own files (the log here) is ever taken for the caller's line.
TEST(LineHandoverE2e, OnlyDescriptorsTheBoardPassedAreTheLine) {
    const struct {
        const char* name;
        const char* control_file;
        const char* drop_file; // DOOR32.SYS, or null
        const char* shell;     // what the shell does before it starts the door
        const char* logged;
    } cases[] = {
        {"standard output closed", "BBSTYPE DOORSYS\r\nFOSSIL\r\n", nullptr, "exec 1>&-",
         "could not be opened (standard input and output: descriptor 1 was not open when the "
         "door started"},
        {"standard input closed", "BBSTYPE DOORSYS\r\nFOSSIL\r\n", nullptr, "exec 0<&-",
         "could not be opened (standard input and output: descriptor 0 was not open"},
        {"a DOOR32.SYS handle the board never passed (the door's log is there)",
         "BBSTYPE DOOR32\r\n", "2\r\n3\r\n38400\r\nBBS\r\n1\r\nAnn Lee\r\n", "exec",
         "could not be opened (the socket on descriptor 3: descriptor 3 was not open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2eTempDir dir;
        dir.write("VARNEL.CTL", std::string(c.control_file) + "LOGFILE door.log\r\n");
        dir.write("DOOR.SYS", read_file(e2e_source_path("examples/dropfiles/doorsys/DOOR.SYS")));
        if (c.drop_file) dir.write("DOOR32.SYS", c.drop_file);
        E2eOptions options = e2e_sample_board_options(dir, E2eCaller::stdio_socket);
        options.sysop_terminal = false;
        through_shell(options, c.shell);
        E2eRun run(options);
        run.start();
        const E2eResult result = run.wait_exit(15000);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.caller, "");
        const std::string log = read_file(dir.path + "/door.log");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(log.find('\x1b'), std::string::npos) << "the caller's screen is in the log";
        EXPECT_LT(log.size(), 2000u) << log;
        EXPECT_TRUE(run.no_process_left());
    }
}

// WWIV's default exec mode forks the door with the caller's socket inherited
// and its own console as standard input and output; its DOOR32.SYS says
// comm type 0 with that socket's handle (6). The caller is taken on the
// socket, whether the console is a terminal the board leads (a daemon
// started in a detached screen) or a shell's job; that terminal shows the
// sysop's screen, as on every socket line.
TEST(LineHandoverE2e, WwivsLocalCommTypeWithTheInheritedSocket) {
    for (const bool shell_job : {false, true}) {
        SCOPED_TRACE(shell_job ? "the console a shell's job" : "the console the board's own pty");
        E2eTempDir dir;
        dir.write("VARNEL.CTL", "BBSTYPE DOOR32\r\nLOGFILE door.log\r\n");
        dir.write("door32.sys", board_file("wwiv-real", "door32.sys"));
        E2eOptions options = e2e_sample_board_options(dir, E2eCaller::fd_socket);
        options.caller_fd = 6;
        if (shell_job) through_shell(options, "exec 2>/dev/tty; set -m;");
        E2eRun run(options);
        run.start();
        ASSERT_TRUE(run.wait_for_text(E2eSide::caller, start_bytes, 10000));
        ASSERT_TRUE(run.wait_for_text(E2eSide::caller, banner_goto, 20000));
        run.send(E2eSide::caller, "\r\r");
        const E2eResult result = run.wait_exit();
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_NE(result.caller.find(closing_words), std::string::npos);
        const std::string log = read_file(dir.path + "/door.log");
        EXPECT_NE(log.find("its handle is the socket on descriptor 6"), std::string::npos) << log;
        EXPECT_NE(log.find("8 minutes left, line the socket on descriptor 6, telnet on"),
                  std::string::npos)
            << log;
        EXPECT_TRUE(run.no_process_left());
    }
}

// The same DOOR32.SYS with no socket passed, on a console that is no
// terminal of the door's own (the board's daemon detached from it, or runs
// in the background there): nobody is there, so the door ends at once with
// its message and never shows its screen on that console.
TEST(LineHandoverE2e, BoardsOwnConsoleWithoutACallerEndsAtOnce) {
    const struct {
        const char* name;
        const char* shell;
        const char* after;
    } cases[] = {
        {"a detached session", "exec /usr/bin/setsid -w", ""},
        {"a background job", "set -m;", " & wait $!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2eTempDir dir;
        dir.write("VARNEL.CTL", "BBSTYPE DOOR32\r\n");
        dir.write("door32.sys", board_file("wwiv-real", "door32.sys"));
        E2eOptions options = e2e_sample_board_options(dir, E2eCaller::none);
        options.args = {"-c", std::string(c.shell) + " " + VARNEL_BINARY + c.after};
        options.binary = "/bin/bash";
        E2eRun run(options);
        run.start();
        const E2eResult result = run.wait_exit(8000);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_NE(
            result.stderr_text.find(
                "ERROR: No caller here: DOOR32.SYS says a local call on the BBS's own console"),
            std::string::npos)
            << result.stderr_text;
        EXPECT_EQ(result.sysop.find("Last Callers"), std::string::npos);
        EXPECT_TRUE(run.no_process_left());
    }
}

// Synchronet's socket is relayed by the board, already telnet-decoded: its
// DOOR32.SYS gets telnet off, so FFh is a key like any other, unless the
// control file says TELNET itself.
TEST(LineHandoverE2e, SynchronetsSocketIsNoTelnetLine) {
    const struct {
        const char* name;
        const char* control_file;
        const char* logged;
        const char* keys; // FFh alone ends the wait only when it is a key
    } cases[] = {
        {"no TELNET line", "BBSTYPE DOOR32\r\n", "line the socket on descriptor 16, telnet off",
         "\xFF"},
        {"TELNET ON", "BBSTYPE DOOR32\r\nTELNET ON\r\n",
         "line the socket on descriptor 16, telnet on", "\xFF\xFF\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2eTempDir dir;
        dir.write("VARNEL.CTL", std::string(c.control_file) + "LOGFILE door.log\r\n");
        dir.write("DOOR32.SYS", board_file("synchronet-real", "DOOR32.SYS"));
        E2eOptions options = e2e_sample_board_options(dir, E2eCaller::fd_socket);
        options.caller_fd = 16;
        E2eRun run(options);
        run.start();
        ASSERT_TRUE(run.wait_for_text(E2eSide::caller, banner_goto, 20000));
        run.send(E2eSide::caller, c.keys);
        const E2eResult result = run.wait_exit();
        EXPECT_EQ(result.exit_code, 0);
        const std::string log = read_file(dir.path + "/door.log");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_TRUE(run.no_process_left());
    }
}

} // namespace
