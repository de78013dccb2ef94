// The built program on boards whose caller log is missing or damaged: the
// exit code is the DOS error number, one report line on standard error
// names it and the file, and nothing reaches the caller (on a stdio door
// standard output is the caller's line). A log the door may only read is
// no failure.
#include "tests/support/door_runs.h"
#include "tests/support/e2e_runner.h"
#include "tests/support/lastcall_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

// A run as a BBS starts the door on a stdio line, CONCORD naming concord.
// The log is read once the control file has been: the door's directory has one.
E2eResult run_varnel(const std::string& concord) {
    E2eTempDir work;
    work.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\nFOSSIL\r\n");
    E2eOptions options;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"CONCORD", concord}};
    options.working_dir = work.path;
    options.caller = E2eCaller::stdio_socket;
    E2eRun run(options);
    run.start();
    E2eResult result = run.wait_exit();
    EXPECT_TRUE(run.no_process_left());
    return result;
}

void expect_report(const E2eResult& result, int code, const std::string& file) {
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, code);
    EXPECT_EQ(result.caller, ""); // the door was never started
    EXPECT_EQ(result.sysop, "");
    const std::string& report = result.stderr_text;
    EXPECT_EQ(report.rfind("varnel: error " + std::to_string(code) + " (", 0), 0u) << report;
    EXPECT_NE(report.find(file), std::string::npos) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
}

TEST(CallerLogE2e, MissingLogIsError2) {
    TempBoard board;
    expect_report(run_varnel(board.path), 2, board.file("LASTCALL.DAT"));
}

TEST(CallerLogE2e, MissingDirectoryIsError3) {
    TempBoard board;
    expect_report(run_varnel(board.file("gone")), 3, board.file("gone/LASTCALL.DAT"));
}

// The door only reads the log: one it may not write is shown.
TEST(CallerLogE2e, LogThatCannotBeWrittenIsShown) {
    DoorBoard door(DoorLine::socket);
    door.log({LastCallEntry{"Ann Lee", "Oslo", 288, 1, 100, 100, 0}});
    if (!door.board.refuse_writing(door.board.file("LASTCALL.DAT")))
        GTEST_SKIP() << "no way to make a file unwritable for this user here "
                        "(root, and the immutable attribute is refused)";
    E2eRun run(door.options());
    run.start();
    const E2eResult result = door_run_pressing_enter(run);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_NE(result.caller.find("Ann Lee"), std::string::npos) << result.caller;
}

TEST(CallerLogE2e, TrailingPartialRecordIsError100) {
    TempBoard board;
    lastcall_write(board.file("LASTCALL.DAT"), std::vector<LastCallEntry>(10), "x");
    expect_report(run_varnel(board.path), 100, board.file("LASTCALL.DAT"));
}

TEST(CallerLogE2e, FifoInPlaceOfTheLogIsError5WithoutWaiting) {
    TempBoard board;
    ASSERT_EQ(mkfifo(board.file("LASTCALL.DAT").c_str(), 0644), 0);
    expect_report(run_varnel(board.path), 5, board.file("LASTCALL.DAT"));
}

// Found, the log is no reason to end: whatever the run goes on to do, no
// report about a file of the board reaches standard error.
TEST(CallerLogE2e, LowerCaseLogIsFoundAndConcordEndingInBackslashWorks) {
    TempBoard board;
    lastcall_write(board.file("lastcall.dat"), {LastCallEntry{"Ann", "Oslo"}});
    for (const std::string& concord : {board.path, board.path + "\\"}) {
        SCOPED_TRACE(concord);
        E2eOptions options;
        options.env = {{"PATH", "/usr/bin:/bin"}, {"CONCORD", concord}};
        E2eRun run(options);
        run.start();
        EXPECT_FALSE(run.wait_for_text(E2eSide::stderr_pipe, board.path, 1500))
            << run.received(E2eSide::stderr_pipe);
    }
}

} // namespace
