/*
 * Runs small callbacks in a child process and checks what the parent gets back: the bytes written,
 * the exit code or signal, and whether the time limit struck. The tests finish by checking that no
 * child remains, which covers the whole test process, so a child left by other code would fail
 * them too.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The iterator's own descriptor is counted too, equally in both calls, so only differences mean
// anything.
int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Nothing left to reap.
bool no_child_left() {
    // A running child gives 0 and an unreaped one its pid; only ECHILD proves there is none.
    return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

} // namespace

TEST(ChildProcess, AnAnswerLargerThanThePipeArrivesWhole) {
    const int before = open_descriptors();
    // More than a Linux pipe holds by default (64 KiB), so the parent must read before the child
    // can exit.
    std::string sent(300 * 1024, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7);
    const ChildAnswer answer = child_process_run(
        [](int fd, void* context) { child_process_write(fd, *static_cast<std::string*>(context)); },
        &sent, 5000);
    EXPECT_EQ(answer.bytes, sent);
    EXPECT_EQ(answer.exit_code, 0);
    EXPECT_EQ(answer.end_signal, 0);
    EXPECT_FALSE(answer.timed_out);
    EXPECT_GT(answer.peak_kb, 0);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_TRUE(no_child_left());
}

TEST(ChildProcess, ACrashedChildIsReapedWithItsSignal) {
    const ChildAnswer answer = child_process_run(
        [](int fd, void*) {
            child_process_write(fd, "half");
            raise(SIGKILL);
        },
        nullptr, 5000);
    EXPECT_EQ(answer.bytes, "half");
    EXPECT_EQ(answer.end_signal, SIGKILL);
    EXPECT_EQ(answer.exit_code, -1);
    EXPECT_FALSE(answer.timed_out);
    EXPECT_TRUE(no_child_left());
}

TEST(ChildProcess, AChildPastTheBackstopIsKilledAndReaped) {
    const auto start = std::chrono::steady_clock::now();
    const ChildAnswer answer = child_process_run(
        [](int, void*) {
            // pause() returns after a handled signal, hence the loop.
            for (;;)
                pause();
        },
        nullptr, 100);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(answer.timed_out);
    EXPECT_EQ(answer.end_signal, SIGKILL);
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_TRUE(no_child_left());
}
