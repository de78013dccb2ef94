// Door start-up with the built program: the control file's ends, and what the
// caller receives on each kind of line before the program's own screens.
#include "tests/support/e2e_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace {

// A DOOR.SYS for a remote caller on COM1 at 38400 bit/s with ANSI graphics.
const char door_sys[] = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\n"
                        "Town\r\n1\r\n2\r\nX\r\n100\r\n1\r\n01/01/99\r\n3600\r\n60\r\nGR\r\n";

// The CR LF that starts the screen, the blue background of the status colours, and
// show_environment's green and its return to the default colours.
const char start_bytes[] = "\r\n\x1b[44m\x1b[32;40m\x1b[0m";
// The same with a FOSSIL line, whose driver text is shown in light green.
const char fossil_start_bytes[] = "\r\n\x1b[44m\x1b[32;40m\x1b[1;32m\x1b[0m";

E2eOptions board_options(const E2eTempDir& dir) {
    E2eOptions options;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"CONCORD", e2e_source_path("examples/board")}};
    options.working_dir = dir.path;
    return options;
}

TEST(StartupControlFile, MissingFileEndsWithError104) {
    E2eTempDir dir;
    E2eOptions options = board_options(dir);
    options.caller = E2eCaller::none;
    options.sysop_terminal = false;
    E2eRun run(options);
    run.start();
    const E2eResult result = run.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 104);
    // Where the door looked goes with the message.
    EXPECT_NE(result.stderr_text.find("varnel: ERROR: Configuration file, VARNEL.CTL, is missing! "
                                      "(looked for " +
                                      dir.path + "/VARNEL.CTL (file not found) and " + dir.path +
                                      "/zezura.ctl (file not found))\n"),
              std::string::npos)
        << result.stderr_text;
    EXPECT_NE(result.stderr_text.find("104"), std::string::npos) << "the fatal error report";
    EXPECT_TRUE(run.no_process_left());
}

TEST(StartupControlFile, UnknownBbsTypeIsAnInvalidParameter) {
    E2eTempDir dir;
    dir.write("VARNEL.CTL", "SYSOPFIRST Ann\r\nBBSTYPE QBBS\r\n");
    E2eOptions options = board_options(dir);
    options.caller = E2eCaller::none;
    options.sysop_terminal = false;
    E2eRun run(options);
    run.start();
    const E2eResult result = run.wait_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.stderr_text.find("varnel: ERROR: Invalid parameter (line 2 of " + dir.path +
                                      "/VARNEL.CTL: BBSTYPE QBBS)\n"),
              std::string::npos)
        << result.stderr_text;
    EXPECT_EQ(result.stdout_text, "") << "nothing goes to standard output, which may be the caller";
    EXPECT_TRUE(run.no_process_left());
}

// With /L the sysop's terminal is the door's whatever the control file holds
// or lacks: every setup error shows there as two bells, "ERROR: " and the
// text, two bells, in that order.
TEST(StartupControlFile, SetupErrorsShowOnTheSysopsTerminalWithFourBells) {
    const struct {
        const char* name;
        const char* control_file; // null: none
        const char* text;
    } cases[] = {
        {"a bad BBS type", "BBSTYPE QBBS\r\n", "ERROR: Invalid parameter"},
        {"a missing control file", nullptr, "ERROR: Configuration file, VARNEL.CTL, is missing!"},
        {"a bad value before a BBS type", "STATUS maybe\r\nBBSTYPE LOCAL\r\n",
         "ERROR: Invalid parameter"},
        {"a bad value before FOSSIL", "STATUS maybe\r\nFOSSIL\r\nBBSTYPE DOORSYS\r\n",
         "ERROR: Invalid parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2eTempDir dir;
        if (c.control_file) dir.write("VARNEL.CTL", c.control_file);
        E2eOptions options = board_options(dir);
        options.caller = E2eCaller::none;
        options.args = {"/L"};
        E2eRun run(options);
        run.start();
        const E2eResult result = run.wait_exit();
        EXPECT_TRUE(result.exited);
        const std::size_t text = result.sysop.find(c.text);
        ASSERT_NE(text, std::string::npos) << result.sysop;
        const std::string before = result.sysop.substr(0, text);
        const std::string after = result.sysop.substr(text);
        EXPECT_EQ(std::count(before.begin(), before.end(), '\a'), 2);
        EXPECT_EQ(std::count(after.begin(), after.end(), '\a'), 2);
    }
}

struct LineCase {
    const char* name;
    E2eCaller caller;
    std::string control_file; // COMDEVICE is added for the tty device
    std::vector<std::string> args;
    const char* start;
};

const char carrier_message[] = "Carrier Dropped, returning to BBS.";

// The caller receives exactly start-up's bytes first; then hangs up, and the
// door ends within a second with exit code 0: the message on the local screen
// (or on standard error when the sysop's terminal does not show it), the
// sysop's terminal given back, no process left behind.
TEST(StartupLine, CallerReceivesStartBytesAndHangingUpEndsTheDoor) {
    const LineCase cases[] = {
        {"FOSSIL on standard input and output",
         E2eCaller::stdio_socket,
         "BBSTYPE DOORSYS\r\nFOSSIL\r\n",
         {},
         fossil_start_bytes},
        {"the /D socket with telnet",
         E2eCaller::fd_socket,
         "BBSTYPE DOORSYS\r\n",
         {"/D3"},
         start_bytes},
        {"the /D socket without telnet",
         E2eCaller::fd_socket,
         "BBSTYPE DOORSYS\r\nTELNET OFF\r\n",
         {"/D3"},
         start_bytes},
        {"a tty device", E2eCaller::tty_device, "BBSTYPE DOORSYS\r\n", {}, start_bytes},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        E2eTempDir dir;
        dir.write("DOOR.SYS", door_sys);
        E2eOptions options = board_options(dir);
        options.caller = c.caller;
        options.caller_fd = 3;
        options.args = c.args;
        E2eRun run(options);
        std::string control_file = c.control_file;
        if (c.caller == E2eCaller::tty_device)
            control_file += "COMDEVICE " + run.caller_device() + "\r\n";
        dir.write("VARNEL.CTL", control_file);
        run.start();

        const std::string expected = c.start;
        run.wait_for(E2eSide::caller,
                     [&](const std::string& got) { return got.size() >= expected.size(); });
        EXPECT_EQ(run.received(E2eSide::caller).substr(0, expected.size()), expected);

        run.hang_up_caller();
        const E2eResult result = run.wait_exit(1000);
        EXPECT_FALSE(result.timed_out);
        EXPECT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
        if (c.caller == E2eCaller::stdio_socket)
            EXPECT_NE(result.stderr_text.find(carrier_message), std::string::npos)
                << result.stderr_text;
        else
            EXPECT_NE(result.sysop.find(carrier_message), std::string::npos);
        EXPECT_TRUE(
            e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
        EXPECT_TRUE(run.no_process_left());
    }
}

// The BBS's signals while the door waits for the caller's key: a hang-up is
// lost carrier; SIGTERM and SIGINT end the door as those signals would, after
// the door has given back the line and the sysop's terminal.
TEST(StartupSignals, EachSignalEndsTheDoorAndGivesTheTerminalBack) {
    const int signals[] = {SIGHUP, SIGTERM, SIGINT};
    for (int signal_number : signals) {
        SCOPED_TRACE(strsignal(signal_number));
        E2eTempDir dir;
        dir.write("DOOR.SYS", door_sys);
        dir.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
        E2eOptions options = board_options(dir);
        options.caller = E2eCaller::fd_socket;
        options.args = {"/D3"};
        E2eRun run(options);
        run.start();
        const std::string expected = start_bytes;
        ASSERT_TRUE(run.wait_for(
            E2eSide::caller, [&](const std::string& got) { return got.size() > expected.size(); }));

        run.send_signal(signal_number);
        const E2eResult result = run.wait_exit(2000);
        EXPECT_FALSE(result.timed_out);
        if (signal_number == SIGHUP) {
            EXPECT_TRUE(result.exited);
            EXPECT_EQ(result.exit_code, 0);
            EXPECT_NE(result.sysop.find(carrier_message), std::string::npos);
        } else {
            EXPECT_EQ(result.signal, signal_number);
        }
        EXPECT_TRUE(
            e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
        EXPECT_TRUE(run.no_process_left());
    }
}

} // namespace
