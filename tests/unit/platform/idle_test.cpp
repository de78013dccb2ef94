// The idle wait: it sleeps on the line and the keyboard, wakes early for
// input, the line's hang-up, a signal or a look the keyboard owes, never
// spins on a dead keyboard, and takes no time on the test clock when there is
// nothing to wait on.
#include "platform/idle.h"
#include "tests/support/fakes.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/line_drivers.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

int dead_keyboard_fd = -1;
bool no_key() {
    return false;
}
uint8_t no_read() {
    return 0;
}
int dead_fd() {
    return dead_keyboard_fd;
}
const Keyboard dead_keyboard = {no_key, no_read, dead_fd};

void wake(int) {}

class Idle : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_), 0);
        const LineDriver* line = line_socket(pair_[1], false);
        ASSERT_TRUE(line->open_port(line->state, 0));
        line_use_driver(line);
    }
    void TearDown() override {
        line_use_driver(nullptr);
        keyboard_use(nullptr);
        if (pair_[0] >= 0) close(pair_[0]);
        close(pair_[1]);
    }
    int pair_[2] = {-1, -1};
};

TEST(IdleOnTheTestClock, NothingToWaitOnPausesOnTheClock) {
    fakes_install();
    idle_wait(50);
    idle_wait(0);
    EXPECT_EQ(fake_clock.pauses, std::vector<unsigned>{50});
    fakes_remove();
}

TEST_F(Idle, InputOnTheLineEndsTheWait) {
    ASSERT_EQ(write(pair_[0], "k", 1), 1);
    auto start = std::chrono::steady_clock::now();
    idle_wait(5000);
    EXPECT_LT(elapsed_ms(start), 2500);
}

TEST_F(Idle, WithoutInputItWaitsTheTime) {
    auto start = std::chrono::steady_clock::now();
    idle_wait(60);
    EXPECT_GE(elapsed_ms(start), 50);
}

TEST_F(Idle, ASignalEndsTheWait) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = wake;
    sigaction(SIGUSR1, &action, &previous);
    pthread_t waiter = pthread_self();
    std::thread waker([waiter] {
        std::this_thread::sleep_for(50ms);
        pthread_kill(waiter, SIGUSR1);
    });
    auto start = std::chrono::steady_clock::now();
    idle_wait(5000);
    long long waited = elapsed_ms(start);
    waker.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_LT(waited, 2500);
}

TEST_F(Idle, TheLineHangingUpEndsTheWait) {
    close(pair_[0]);
    pair_[0] = -1;
    auto start = std::chrono::steady_clock::now();
    idle_wait(5000);
    EXPECT_LT(elapsed_ms(start), 2500);
}

int owed_ms() {
    return 30;
}
const Keyboard owing_keyboard = {no_key, no_read, dead_fd, owed_ms};

TEST_F(Idle, AKeyboardThatOwesALookEndsTheWaitInTime) {
    // A lone ESC on the sysop's terminal becomes a key once its wait is over,
    // though no further byte comes.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    dead_keyboard_fd = pipe_fds[0];
    keyboard_use(&owing_keyboard);
    const unsigned wakes = idle_wakes();
    auto start = std::chrono::steady_clock::now();
    idle_wait(5000);
    const long long waited = elapsed_ms(start);
    EXPECT_GE(waited, 25);
    EXPECT_LT(waited, 2500);
    EXPECT_EQ(idle_wakes(), wakes + 1); // the readers look again after it
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

TEST_F(Idle, AHungUpKeyboardDoesNotEndTheWaitEarly) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    close(master); // the sysop's terminal went away: its descriptor is ready for ever
    dead_keyboard_fd = slave;
    keyboard_use(&dead_keyboard);
    auto start = std::chrono::steady_clock::now();
    idle_wait(80);
    EXPECT_GE(elapsed_ms(start), 60);
    close(slave);
}

} // namespace
