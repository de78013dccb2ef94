// The runner itself, on /bin/sh: every way of handing over the caller's line
// reaches the program as it should, and a run that does not end is killed
// with its whole process group.
#include "tests/support/e2e_runner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Builds options that run the script as `sh -c script`, with only PATH in the environment. The
// script sits in args[1], so a test can still replace it there between constructing the run and
// starting it.
E2eOptions shell(const std::string& script, E2eCaller caller, bool sysop_terminal = true) {
    E2eOptions options;
    options.binary = "/bin/sh";
    options.args = {"-c", script};
    options.env = {{"PATH", "/usr/bin:/bin"}};
    options.caller = caller;
    options.sysop_terminal = sysop_terminal;
    return options;
}

TEST(E2eRunner, EachCallerLineReachesTheProgram) {
    struct Case {
        const char* name;
        E2eCaller caller;
        bool sysop_terminal;
        const char* script;
        E2eSide report; // where the script's tty checks arrive
    };
    // Prints one character for each of descriptors 0, 1 and 2, T for a terminal and - otherwise:
    // "TT-" means that only standard error is not one.
    const char* checks = "for fd in 0 1 2; do [ -t $fd ] && printf T || printf -; done";
    const Case cases[] = {
        {"stdio socket", E2eCaller::stdio_socket, true, "read l; echo \"got $l\"; CHECKS",
         E2eSide::caller},
        {"stdio pipe", E2eCaller::stdio_pipe, true, "read l; echo \"got $l\"; CHECKS",
         E2eSide::caller},
        {"socket on 5", E2eCaller::fd_socket, true, "read l <&5; echo \"got $l\" >&5; CHECKS",
         E2eSide::sysop},
        {"socket on 5, no sysop", E2eCaller::fd_socket, false,
         "read l <&5; echo \"got $l\" >&5; CHECKS", E2eSide::stdout_pipe},
    };
    // Matched to cases by index, so both arrays must keep the same order and length.
    const char* expected_checks[] = {"---", "---", "TT-", "---"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::string script = c.script;
        // The 6 is the length of "CHECKS". A script without that word would make replace throw,
        // since find returns npos.
        script.replace(script.find("CHECKS"), 6, checks);
        E2eOptions options = shell(script, c.caller, c.sysop_terminal);
        // Has to agree with the <&5 and >&5 in the socket scripts; the stdio scripts don't use it.
        options.caller_fd = 5;
        E2eRun run(options);
        run.start();
        // The newline is what completes the shell's read.
        EXPECT_TRUE(run.send(E2eSide::caller, "hello\n"));
        EXPECT_TRUE(run.wait_for_text(E2eSide::caller, "got hello\n"));
        E2eResult result = run.wait_exit();
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_NE((c.report == E2eSide::caller  ? result.caller
                   : c.report == E2eSide::sysop ? result.sysop
                                                : result.stdout_text)
                      .find(expected_checks[i]),
                  std::string::npos);
        EXPECT_TRUE(run.no_process_left());
    }
}

TEST(E2eRunner, TtyDeviceAndPtyLines) {
    {
        SCOPED_TRACE("tty device the program opens");
        // The script starts out empty because the device's path is only known once the run object
        // exists.
        E2eRun run(shell("", E2eCaller::tty_device));
        ASSERT_FALSE(run.caller_device().empty());
        // Echo and line processing go off before "ready" is printed, so the test's "x" is sent
        // only to a line already in raw mode.
        run.options().args[1] =
            "exec 3<>" + run.caller_device() +
            "; stty raw -echo <&3; echo ready >&3; read l <&3; echo \"got $l\" >&3";
        run.start();
        EXPECT_TRUE(run.wait_for_text(E2eSide::caller, "ready\n"));
        EXPECT_TRUE(run.send(E2eSide::caller, "x\n"));
        EXPECT_TRUE(run.wait_for_text(E2eSide::caller, "got x\n"));
        EXPECT_EQ(run.wait_exit().exit_code, 0);
        // The script never restores the terminal, so its stty change must still show after the
        // exit.
        EXPECT_FALSE(e2e_same_termios(run.termios_now(E2eSide::caller),
                                      run.termios_before(E2eSide::caller)));
    }
    {
        SCOPED_TRACE("stdio pty, hung up by the caller");
        E2eRun run(shell("stty raw -echo; echo ready; while read l; do :; done; echo end >&2",
                         E2eCaller::stdio_pty));
        run.start();
        EXPECT_TRUE(run.wait_for_text(E2eSide::caller, "ready"));
        run.hang_up_caller();
        E2eResult result = run.wait_exit();
        // The hang-up ends the shell: by SIGHUP, or by end of file after it.
        EXPECT_TRUE(result.signal == SIGHUP || result.stderr_text == "end\n") << result.stderr_text;
    }
}

TEST(E2eRunner, ARunThatDoesNotEndIsKilledWithItsGroup) {
    // The background sleep would outlive a kill aimed at the shell alone.
    E2eRun run(shell("sleep 30 & sleep 30", E2eCaller::stdio_socket));
    run.start();
    E2eResult result;
    // The timeout is itself reported as a test failure; the macro expects that failure and keeps
    // it from failing this test.
    EXPECT_NONFATAL_FAILURE(result = run.wait_exit(300), "did not end");
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_TRUE(run.no_process_left());
}

TEST(E2eRunner, SignalsAndWindowSize) {
    // The shell runs a trap only after its foreground command returns, hence the short sleeps.
    // Exit code 7 shows that the trap ran, not SIGTERM's default action.
    E2eRun run(
        shell("trap 'stty size </dev/tty >&2; exit 7' TERM; echo up; while :; do sleep 0.01; done",
              E2eCaller::stdio_socket));
    run.start();
    // "up" is printed after the trap is set, so the signal can't arrive too early.
    ASSERT_TRUE(run.wait_for_text(E2eSide::caller, "up"));
    run.set_window_size(100, 30);
    run.send_signal(SIGTERM);
    E2eResult result = run.wait_exit();
    EXPECT_EQ(result.exit_code, 7);
    // stty prints rows before columns, so 100 columns by 30 rows reads "30 100".
    EXPECT_EQ(result.stderr_text, "30 100\n");
}

} // namespace
