// A write to a caller who has stopped reading: the door's give-up question is
// asked after each quarter second in which the line stayed full, and a yes
// ends the write with the line lost. A caller who reads, however slowly,
// never has a write given up. So on every kind of line: a socket, and a pipe
// or a pty as the stdio line, whose shared descriptors stay blocking.
#include "platform/callbacks.h"
#include "platform/line_drivers.h"
#include "platform/line_stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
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

bool count_and_answer(uint64_t) {
    return ++asked == give_up_at.load();
}

enum class StallLine { socket, pipe, pty };

class LineStall : public ::testing::TestWithParam<StallLine> {
  protected:
    void SetUp() override {
        previous_ = std::signal(SIGPIPE, SIG_IGN);
        switch (GetParam()) {
        case StallLine::socket: {
            int pair[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
            caller_ = pair[0];
            door_in_ = door_out_ = pair[1];
            int small = 4096; // the door's side fills at once
            setsockopt(door_out_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            line_ = line_socket(door_out_, false);
            break;
        }
        case StallLine::pipe: {
            int to_caller[2], to_door[2];
            ASSERT_EQ(pipe2(to_caller, O_CLOEXEC), 0);
            ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
            fcntl(to_caller[1], F_SETPIPE_SZ, 4096);
            caller_ = to_caller[0];
            caller_out_ = to_door[1];
            door_in_ = to_door[0];
            door_out_ = to_caller[1];
            line_ = line_stdio_on(door_in_, door_out_, true);
            break;
        }
        case StallLine::pty: {
            int slave = -1;
            ASSERT_EQ(openpty(&caller_, &slave, nullptr, nullptr, nullptr), 0);
            door_in_ = door_out_ = slave;
            line_ = line_stdio_on(slave, slave, false);
            break;
        }
        }
        ASSERT_TRUE(line_->open_port(line_->state, 1));
        asked = 0;
        platform_callbacks.write_give_up = count_and_answer;
    }
    void TearDown() override {
        platform_callbacks.write_give_up = nullptr;
        line_->close_port(line_->state);
        if (door_out_ != door_in_) close(door_out_);
        for (int fd : {caller_, caller_out_, door_in_})
            if (fd >= 0) close(fd);
        std::signal(SIGPIPE, previous_);
    }
    bool write(const std::string& bytes) {
        return line_->write(line_->state, reinterpret_cast<const uint8_t*>(bytes.data()),
                            bytes.size());
    }
    // The caller's end goes away, as a last resort should a write never end.
    void hang_up() {
        if (GetParam() == StallLine::socket) {
            shutdown(caller_, SHUT_RDWR);
        } else {
            close(caller_);
            caller_ = -1;
        }
    }
    int caller_ = -1, caller_out_ = -1; // the caller's ends
    int door_in_ = -1, door_out_ = -1;  // the door's ends (may be one descriptor)
    const LineDriver* line_ = nullptr;
    void (*previous_)(int) = nullptr;
};

TEST_P(LineStall, AWriteToACallerWhoDoesNotReadIsGivenUpWhenTheDoorSaysSo) {
    give_up_at = 3;
    // Should the write never give up, the caller goes after 3 s and the test fails.
    std::atomic<bool> written{false};
    std::thread watchdog([&] {
        auto end = std::chrono::steady_clock::now() + 3s;
        while (!written && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        if (!written) hang_up();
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
    EXPECT_FALSE(line_->carrier(line_->state)) << "the line counts as lost after a write given up";
    EXPECT_EQ(fcntl(door_out_, F_GETFL) & O_NONBLOCK, 0)
        << "the BBS's descriptor is left as it was";
    EXPECT_FALSE(write("more"));
}

TEST_P(LineStall, ACallerWhoReadsIsNeverGivenUp) {
    give_up_at = 1; // the first question would end it
    std::atomic<bool> done{false};
    std::size_t got = 0;
    std::thread caller([&] {
        char buffer[512];
        while (!done) {
            pollfd p{caller_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            ssize_t n = read(caller_, buffer, sizeof buffer);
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
    EXPECT_TRUE(line_->carrier(line_->state));
}

INSTANTIATE_TEST_SUITE_P(EveryLine, LineStall,
                         ::testing::Values(StallLine::socket, StallLine::pipe, StallLine::pty),
                         [](const ::testing::TestParamInfo<StallLine>& param) {
                             switch (param.param) {
                             case StallLine::socket:
                                 return std::string("Socket");
                             case StallLine::pipe:
                                 return std::string("Pipe");
                             case StallLine::pty:
                                 return std::string("Pty");
                             }
                             return std::string();
                         });

} // namespace
