// The built program on boards whose caller log is missing or damaged: the
// exit code is the DOS error number, one report line on standard error
// names it and the file, and nothing reaches standard output (the caller's
// line on a stdio door).
#include "tests/support/lastcall_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct VarnelRun {
    int exit_code = -1; // -1: killed or did not end in time
    std::string out, err;
};

// Runs the program with CONCORD set to concord, standard input empty, and
// its two outputs collected; a run that takes longer than ten seconds is
// killed.
VarnelRun run_varnel(const std::string& concord) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        std::freopen("/dev/null", "r", stdin);
        setenv("CONCORD", concord.c_str(), 1);
        execl(VARNEL_BINARY, VARNEL_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    VarnelRun run;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int open_pipes = 2;
    while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    if (open_pipes > 0) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (open_pipes == 0 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    return run;
}

void expect_report(const VarnelRun& run, int code, const std::string& file) {
    EXPECT_EQ(run.exit_code, code);
    EXPECT_EQ(run.out, "");
    std::string prefix = "varnel: error " + std::to_string(code) + " (";
    EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(CallerLogE2e, MissingLogIsError2) {
    TempBoard board;
    expect_report(run_varnel(board.path), 2, board.file("LASTCALL.DAT"));
}

TEST(CallerLogE2e, MissingDirectoryIsError3) {
    TempBoard board;
    expect_report(run_varnel(board.file("gone")), 3, board.file("gone/LASTCALL.DAT"));
}

TEST(CallerLogE2e, LogThatCannotBeOpenedForWritingIsError5) {
    TempBoard board;
    lastcall_write(board.file("LASTCALL.DAT"), {LastCallEntry{"Ann", "Oslo"}});
    if (!board.refuse_writing(board.file("LASTCALL.DAT")))
        GTEST_SKIP() << "no way to make a file unwritable for this user here "
                        "(root, and the immutable attribute is refused)";
    expect_report(run_varnel(board.path), 5, board.file("LASTCALL.DAT"));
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

TEST(CallerLogE2e, LowerCaseLogIsFoundAndConcordEndingInBackslashWorks) {
    TempBoard board;
    lastcall_write(board.file("lastcall.dat"), {LastCallEntry{"Ann", "Oslo"}});
    for (const std::string& concord : {board.path, board.path + "\\"}) {
        SCOPED_TRACE(concord);
        VarnelRun run = run_varnel(concord);
        EXPECT_EQ(run.err.find("varnel: error"), std::string::npos) << run.err;
        EXPECT_NE(run.exit_code, -1);
    }
}

} // namespace
