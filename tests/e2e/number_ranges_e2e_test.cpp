// The built program with numbers beyond their fields: MAXTIME 65536 throws
// nobody out, and a node no line can hold is refused by the door and by the
// recorder alike, never recorded as another node's call.
#include "tests/support/e2e_runner.h"
#include "tests/support/man_page.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr char banner_goto[] = "\x1b[21;3f";
constexpr char closing_words[] = "thanks for calling";

std::string door32(const std::string& node) {
    return "2\r\n3\r\n38400\r\nTest BBS 1.0\r\n17\r\nAnn Lee\r\nAnn\r\n100\r\n60\r\n1\r\n" + node +
           "\r\n";
}

E2eOptions board_options(const E2eTempDir& dir) {
    E2eOptions options = e2e_sample_board_options(dir, E2eCaller::fd_socket);
    options.caller_fd = 3;
    return options;
}

TEST(NumberRangesE2e, MaxtimeBeyondItsFieldThrowsNobodyOut) {
    E2eTempDir dir;
    dir.write("VARNEL.CTL", "BBSTYPE DOOR32\r\nMAXTIME 65536\r\nLOGFILE door.log\r\n");
    dir.write("DOOR32.SYS", door32("2"));
    E2eRun run(board_options(dir));
    run.start();
    ASSERT_TRUE(run.wait_for_text(E2eSide::caller, banner_goto, 20000))
        << run.received(E2eSide::caller);
    run.send(E2eSide::caller, "\r");
    const E2eResult result = run.wait_exit();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.caller.find(closing_words), std::string::npos);
    const std::string log = read_file(dir.path + "/door.log");
    EXPECT_EQ(log.find("Time limit"), std::string::npos) << log;
    EXPECT_NE(log.find("60 minutes left"), std::string::npos) << log;
    EXPECT_NE(log.find("MAXTIME 65536 is more than 65535 minutes"), std::string::npos) << log;
}

// Node 257 in the drop file, or /N-1: the door ends with its setup error and
// the caller gets nothing; the recorder records nothing.
TEST(NumberRangesE2e, NodeBeyondALineIsRefused) {
    const struct {
        const char* name;
        std::string drop_file;
        std::vector<std::string> args;
        const char* logged;
    } cases[] = {
        {"DOOR32.SYS node 257", door32("257"), {}, "DOOR32.SYS line 11: the node 257"},
        {"/N-1", door32("2"), {"/N-1"}, "Number out of range: option /N-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2eTempDir dir;
        dir.write("VARNEL.CTL", "BBSTYPE DOOR32\r\nLOGFILE door.log\r\n");
        dir.write("DOOR32.SYS", c.drop_file);
        E2eOptions options = board_options(dir);
        options.args = c.args;
        E2eRun run(options);
        run.start();
        const E2eResult result = run.wait_exit();
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.caller, "");
        EXPECT_NE(read_file(dir.path + "/door.log").find(c.logged), std::string::npos);

        // The recorder, as a logon event runs it.
        E2eTempDir board;
        E2eOptions record;
        record.env = {{"PATH", "/usr/bin:/bin"}, {"CONCORD", board.path}};
        record.working_dir = dir.path;
        record.caller = E2eCaller::none;
        record.args = {"--record", "logon"};
        record.args.insert(record.args.end(), c.args.begin(), c.args.end());
        E2eRun recorder(record);
        recorder.start();
        const E2eResult recorded = recorder.wait_exit();
        EXPECT_EQ(recorded.exit_code, 1);
        EXPECT_FALSE(std::filesystem::exists(board.path + "/LASTCALL.DAT"));
    }
}

} // namespace
