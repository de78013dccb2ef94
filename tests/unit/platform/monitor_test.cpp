// The door's side of the sysop monitor, in this process: the socket file and
// what is in its way, the picture a monitor is sent (played through libvterm
// against the local screen), its keys through the key decoder, the monitors
// turned away, detaching and attaching again, a monitor that stops reading,
// and the end.
#include "platform/monitor.h"
#include "tests/support/e2e_runner.h"
#include "tests/support/monitor_client.h"
#include "tests/support/vterm_harness.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/pure/local_screen.h"
#include "platform/pure/monitor_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using TestMonitor = MonitorClient;

// Serves the door side (as the door's key wait and flushes would) until the
// condition holds or two seconds pass.
template <typename Done> bool pump(const Done& done, int timeout_ms = 2000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end) {
        monitor_refresh();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

void draw_sample_picture() {
    local_screen_reset(local_screen);
    local_screen_set_foreground(local_screen, 14);
    local_screen_set_background(local_screen, 1);
    local_screen_write(local_screen, "\x1e\x1f Varnel \x1f\x1e \xc4\xc4\xb3 \x1b\x07");
    local_screen_goto(local_screen, 1, 12);
    local_screen_set_foreground(local_screen, 28);
    local_screen_write(local_screen, "blinking red on blue");
    // The status line on row 25.
    local_screen_set_window(local_screen, 1, 25);
    local_screen_goto(local_screen, 1, 25);
    local_screen_set_foreground(local_screen, 7);
    local_screen_clear_eol(local_screen);
    local_screen_write(local_screen, "ORVAN KESTAB");
    local_screen_goto(local_screen, 74, 25);
    local_screen_write(local_screen, "30:00");
    local_screen_set_window(local_screen, 1, 24);
    local_screen_goto(local_screen, 5, 3);
}

class MonitorTest : public testing::Test {
  protected:
    void SetUp() override {
        path = monitor_socket_path(dir.path, 4);
        draw_sample_picture();
        ASSERT_TRUE(monitor_start(dir.path, 4));
        keyboard_use(monitor_keyboard());
    }
    void TearDown() override {
        monitor_close();
        keyboard_use(nullptr);
        program_exit_code = -1;
    }
    // What the monitor shows equals the local screen, status line included.
    void expect_same_picture(TestMonitor& m) {
        pump(
            [&] {
                m.read_some();
                return false;
            },
            100);
        VtermHarness terminal;
        terminal.feed_utf8(m.screen_bytes);
        EXPECT_EQ(vterm_compare(terminal, local_screen, 1, 25, CellCompare::exact), "");
        EXPECT_EQ(terminal.cursor_x(), local_screen.cursor_x);
        EXPECT_EQ(terminal.cursor_y(), local_screen.cursor_y);
    }
    std::vector<uint8_t> keys_within(std::size_t count, int timeout_ms = 1000) {
        std::vector<uint8_t> keys;
        pump(
            [&] {
                while (keyboard_key_ready())
                    keys.push_back(keyboard_read_key());
                return keys.size() >= count;
            },
            timeout_ms);
        return keys;
    }

    E2eTempDir dir;
    std::string path;
};

TEST_F(MonitorTest, SocketFileIsTheDoorsOwnAndGoesAtTheEnd) {
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(monitor_path(), path);
    EXPECT_TRUE(monitor_listening());
    monitor_close();
    EXPECT_NE(lstat(path.c_str(), &st), 0);
    EXPECT_FALSE(monitor_listening());
    monitor_close(); // twice is harmless
}

TEST_F(MonitorTest, AttachedMonitorSeesTheWholePictureThenTheChanges) {
    TestMonitor m(path);
    ASSERT_GE(m.fd, 0);
    ASSERT_TRUE(pump([&] { return monitor_attached(); }));
    expect_same_picture(m);

    // Changes, the status line's clock among them, come as differences.
    const std::size_t first_frame = m.screen_bytes.size();
    local_screen_write(local_screen, "more text");
    local_screen_set_window(local_screen, 1, 25);
    local_screen_goto(local_screen, 74, 25);
    local_screen_write(local_screen, "29:59");
    local_screen_set_window(local_screen, 1, 24);
    local_screen_goto(local_screen, 14, 3);
    expect_same_picture(m);
    EXPECT_LT(m.screen_bytes.size() - first_frame, 100u);
    EXPECT_TRUE(m.messages.empty());
}

TEST_F(MonitorTest, KeysAreTheSysopsBiosKeys) {
    TestMonitor m(path);
    ASSERT_TRUE(pump([&] { return monitor_attached(); }));
    // F7 and F2 of xterm, a letter, UTF-8 e acute, Delete as backspace.
    ASSERT_TRUE(m.send_keys("\x1b[18~\x1bOPa\xc3\xa9\x7f"));
    EXPECT_EQ(keys_within(7), (std::vector<uint8_t>{0, 0x41, 0, 0x3B, 'a', 0x82, 8}));
    // A lone ESC becomes 27 once nothing follows it.
    ASSERT_TRUE(m.send_keys("\x1b"));
    EXPECT_EQ(keys_within(1), std::vector<uint8_t>{27});
    // The redraw request is no key; it brings the whole picture again.
    m.read_some();
    const std::size_t before = m.screen_bytes.size();
    ASSERT_TRUE(m.send_keys(monitor_redraw_request));
    EXPECT_TRUE(keys_within(1, 200).empty());
    m.read_some();
    EXPECT_GT(m.screen_bytes.size() - before, 2000u);
}

TEST_F(MonitorTest, SecondMonitorIsTurnedAwayAndFirstStays) {
    TestMonitor first(path);
    ASSERT_TRUE(pump([&] { return monitor_attached(); }));
    TestMonitor second(path);
    ASSERT_GE(second.fd, 0);
    ASSERT_TRUE(pump([&] {
        second.read_some();
        return second.closed;
    }));
    EXPECT_EQ(second.messages, std::vector<std::string>{"refused:busy"});
    EXPECT_TRUE(second.screen_bytes.empty());
    ASSERT_TRUE(first.send_keys("x"));
    EXPECT_EQ(keys_within(1), std::vector<uint8_t>{'x'});
}

TEST_F(MonitorTest, DetachingLeavesTheDoorListeningForTheNext) {
    {
        TestMonitor m(path);
        ASSERT_TRUE(pump([&] { return monitor_attached(); }));
    }
    ASSERT_TRUE(pump([&] { return !monitor_attached(); }));
    local_screen_write(local_screen, "drawn while nobody watched");
    TestMonitor again(path);
    ASSERT_TRUE(pump([&] { return monitor_attached(); }));
    expect_same_picture(again);
}

// Runs fn in a child process under the user id nobody; its exit code, or
// 77 when the test cannot change its user id.
template <typename Fn> int as_nobody(const Fn& fn) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
        _exit(fn());
    }
    int status = 0;
    // The door goes on serving while the child tries.
    pump([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000);
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST_F(MonitorTest, AnotherUserIsTurnedAway) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer under another user id";
    // With the file's own mode another user cannot even connect.
    int code =
        as_nobody([&] { return monitor_client_connect(path) < 0 && errno == EACCES ? 0 : 1; });
    if (code == 77) GTEST_SKIP() << "setuid(65534) is not possible here";
    EXPECT_EQ(code, 0);

    // With the modes opened up, the door still turns the peer away.
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    code = as_nobody([&] {
        TestMonitor m(path);
        if (m.fd < 0) return 2;
        for (int i = 0; i < 400 && !m.closed; ++i) {
            pollfd p{m.fd, POLLIN, 0};
            poll(&p, 1, 10);
            m.read_some();
        }
        if (!m.closed) return 3;
        return m.messages == std::vector<std::string>{"refused:user"} && m.screen_bytes.empty() ? 0
                                                                                                : 4;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(monitor_attached());
}

TEST_F(MonitorTest, MonitorThatDoesNotReadNeverHoldsTheDoor) {
    TestMonitor m(path);
    ASSERT_TRUE(pump([&] { return monitor_attached(); }));
    int small = 4096;
    setsockopt(m.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Whole-screen changes, many times over what the socket holds.
    const auto start = Clock::now();
    for (int frame = 0; frame < 300; ++frame) {
        local_screen_set_foreground(local_screen, static_cast<uint8_t>(frame % 16));
        for (int row = 1; row <= 24; ++row) {
            local_screen_goto(local_screen, 1, row);
            local_screen_write(local_screen, std::string(79, static_cast<char>('A' + frame % 26)));
        }
        monitor_refresh();
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(monitor_attached());
    // Once it reads again it catches up with the last picture.
    expect_same_picture(m);
}

TEST_F(MonitorTest, EndSendsTheLastPictureAndTheExitCode) {
    TestMonitor m(path);
    ASSERT_TRUE(pump([&] { return monitor_attached(); }));
    local_screen_write(local_screen, "Carrier Dropped, returning to BBS.");
    program_exit_code = 0;
    monitor_close();
    for (int i = 0; i < 100 && !m.closed; ++i) {
        m.read_some();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(m.closed);
    EXPECT_EQ(m.messages, std::vector<std::string>{"end:exit=0"});
    VtermHarness terminal;
    terminal.feed_utf8(m.screen_bytes);
    EXPECT_EQ(vterm_compare(terminal, local_screen, 1, 25, CellCompare::exact), "");
    struct stat st {};
    EXPECT_NE(lstat(path.c_str(), &st), 0);
}

int bound_socket(const std::string& path, bool listening) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening) {
        EXPECT_EQ(listen(fd, 1), 0);
    }
    return fd;
}

// What lies where the socket goes: only a dead door's socket is replaced.
TEST(MonitorStart, WhatIsInTheWay) {
    E2eTempDir dir;
    struct stat st {};

    // A socket file left by a door that died.
    const std::string stale = monitor_socket_path(dir.path, 2);
    close(bound_socket(stale, false));
    EXPECT_TRUE(monitor_start(dir.path, 2));
    ASSERT_EQ(lstat(stale.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    monitor_close();

    // The socket of a door that still runs on the same node is left alone.
    const std::string live = monitor_socket_path(dir.path, 3);
    const int live_fd = bound_socket(live, true);
    EXPECT_FALSE(monitor_start(dir.path, 3));
    EXPECT_EQ(lstat(live.c_str(), &st), 0);
    close(live_fd);

    // A regular file and a symbolic link are never removed or followed.
    const std::string file = dir.write("varnel-node5.sock", "keep me");
    EXPECT_FALSE(monitor_start(dir.path, 5));
    EXPECT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const std::string target = dir.write("target", "keep me too");
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    const std::string link = monitor_socket_path(dir.path, 6);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(monitor_start(dir.path, 6));
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // A directory that does not exist: no monitor, and the door goes on.
    EXPECT_FALSE(monitor_start(dir.path + "/missing", 1));
    EXPECT_FALSE(monitor_listening());
}

// A signal that ends the door at once, sent the moment the socket file
// appears (from a thread that watches for it), still finds the file removed:
// there is no moment between its making and the handler's knowing of it.
// Each try runs in a child of its own, which the signal ends.
TEST(MonitorStart, SignalTheMomentTheSocketAppearsStillRemovesIt) {
    E2eTempDir dir;
    const std::string path = monitor_socket_path(dir.path, 4);
    for (int attempt = 0; attempt < 200; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signals_install();
            std::atomic<bool> ready{false};
            std::thread watcher([&] {
                // The signal goes to the thread that starts the monitor.
                sigset_t all;
                sigfillset(&all);
                pthread_sigmask(SIG_BLOCK, &all, nullptr);
                ready = true;
                struct stat st {};
                while (lstat(path.c_str(), &st) != 0) {
                }
                kill(getpid(), SIGUSR1);
            });
            while (!ready) {
            }
            monitor_start(dir.path, 4);
            // The signal ends the process; a child that outlives it fails.
            for (int i = 0; i < 1000; ++i)
                usleep(1000);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR1) << status;
        struct stat st {};
        ASSERT_NE(lstat(path.c_str(), &st), 0) << "the socket file was left behind";
    }
}

} // namespace
