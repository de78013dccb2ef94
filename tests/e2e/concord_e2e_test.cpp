// Without a usable CONCORD variable the program ends once it has read its
// control file, before the caller's line is opened: the message goes to
// the local screen and the door's log (here standard error), never to
// standard output, which may be the caller's line.
#include "tests/support/e2e_runner.h"

#include <gtest/gtest.h>

namespace {

TEST(ConcordMissing, MessageOnStandardErrorOnlyAndExitCodeZero) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
    };
    const Case cases[] = {
        {"unset", {{"PATH", "/usr/bin:/bin"}}},
        {"empty", {{"PATH", "/usr/bin:/bin"}, {"CONCORD", ""}}},
    };
    // The control file names the default source, the board's LASTCALL.DAT.
    E2eTempDir work;
    work.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        E2eOptions options;
        options.env = c.env;
        options.working_dir = work.path;
        options.caller = E2eCaller::stdio_socket;
        E2eRun run(options);
        run.start();
        E2eResult result = run.wait_exit();
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.stderr_text, "varnel: Error: CONCORD-variable missing in environment\n");
        EXPECT_EQ(result.caller, "");
        EXPECT_EQ(result.sysop, "");
        EXPECT_TRUE(run.no_process_left());
        EXPECT_TRUE(
            e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
    }
}

} // namespace
