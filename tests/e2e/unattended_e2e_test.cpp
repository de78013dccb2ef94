// A door started in local mode where nobody can press a key (no sysop
// terminal, no caller) must not hold the node: the banner ends by itself.
#include "tests/support/e2e_runner.h"

#include <gtest/gtest.h>

TEST(Unattended, LocalCallWithoutSysopTerminalEndsAfterTheBanner) {
    E2eTempDir dir;
    dir.write("VARNEL.CTL", "BBSTYPE LOCAL\r\n");
    E2eOptions options;
    options.env = {{"CONCORD", e2e_source_path("examples/board")}};
    options.working_dir = dir.path;
    options.caller = E2eCaller::none;
    options.sysop_terminal = false;
    E2eRun run(options);
    run.start();
    E2eResult result = run.wait_exit(20000);
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(run.no_process_left());
}
