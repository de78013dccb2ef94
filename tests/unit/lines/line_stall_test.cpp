// A write to a caller who has stopped reading: the door's give-up question is
// asked after each quarter second in which the line stayed full, and a yes
// ends the write with the line lost. A caller who reads, however slowly,
// never has a write given up.
#include "platform/line_drivers.h"
#include "platform/line_stream.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::atomic<int> asked{0};
std::atomic<int> give_up_at{0}; // the question that answers yes; 0: never

bool count_and_answer() {
    return ++asked == give_up_at.load();
}

class LineStall : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_), 0);
        int small = 4096; // the door's side fills at once
        setsockopt(pair_[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        line_ = line_socket(pair_[1], false);
        ASSERT_TRUE(line_->open_port(1));
        asked = 0;
        line_stream_write_give_up = count_and_answer;
    }
    void TearDown() override {
        line_stream_write_give_up = nullptr;
        line_->close_port();
        close(pair_[0]);
        close(pair_[1]);
        std::signal(SIGPIPE, previous_);
    }
    bool write(const std::string& bytes) {
        return line_->write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    int pair_[2] = {-1, -1}; // pair_[0] is the caller's end
    const LineDriver* line_ = nullptr;
    void (*previous_)(int) = nullptr;
};

TEST_F(LineStall, AWriteToACallerWhoDoesNotReadIsGivenUpWhenTheDoorSaysSo) {
    give_up_at = 3;
    // Should the write never give up, the caller goes after 3 s and the test fails.
    std::atomic<bool> written{false};
    std::thread watchdog([&] {
        auto end = std::chrono::steady_clock::now() + 3s;
        while (!written && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        if (!written) shutdown(pair_[0], SHUT_RDWR);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(write(std::string(1 << 20, 'x')));
    auto waited = std::chrono::steady_clock::now() - start;
    written = true;
    watchdog.join();
    EXPECT_EQ(asked.load(), 3);
    // Three slices of a quarter second, and no more.
    EXPECT_GE(waited, 700ms);
    EXPECT_LT(waited, 2000ms);
    EXPECT_FALSE(line_->carrier()) << "the line counts as lost after a write given up";
    EXPECT_FALSE(write("more"));
}

TEST_F(LineStall, ACallerWhoReadsIsNeverGivenUp) {
    give_up_at = 1; // the first question would end it
    std::atomic<bool> done{false};
    std::size_t got = 0;
    std::thread caller([&] {
        char buffer[512];
        while (!done) {
            pollfd p{pair_[0], POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            ssize_t n = read(pair_[0], buffer, sizeof buffer);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    });
    const std::size_t size = 256 * 1024;
    EXPECT_TRUE(write(std::string(size, 'y')));
    while (got < size)
        std::this_thread::sleep_for(1ms);
    done = true;
    caller.join();
    EXPECT_EQ(asked.load(), 0);
    EXPECT_TRUE(line_->carrier());
}

} // namespace
