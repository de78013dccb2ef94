// The Linux line drivers on real descriptors: socketpairs, pipes and ptys.
#include "platform/line_drivers.h"
#include "platform/line_tty_speed.h"
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the peer at the far end of the line has received within the bound.
std::string peer_read(int fd, std::size_t want, int timeout_ms = 2000) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buffer[256];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

void peer_write(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool line_opens(const LineDriver* line, int com_port) {
    return line->open_port(line->state, com_port);
}

bool line_write(const LineDriver* line, const std::string& bytes) {
    return line->write(line->state, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// What the line has received within the bound.
std::string line_read(const LineDriver* line, std::size_t want, int timeout_ms = 2000) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        if (line->byte_ready(line->state))
            got += static_cast<char>(line->receive_byte(line->state));
        else
            std::this_thread::sleep_for(1ms);
    }
    return got;
}

bool carrier_drops_within(const LineDriver* line, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!line->carrier(line->state)) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// One line under test and the far end of it.
struct Rig {
    const LineDriver* line = nullptr;
    int to_line = -1;        // the peer writes here
    int from_line = -1;      // the peer reads here
    int other[2] = {-1, -1}; // the line's own descriptors, closed at the end
    void hang_up() {
        if (from_line == to_line) from_line = -1;
        close_fd(to_line);
        close_fd(from_line);
    }
    ~Rig() {
        if (line) line->close_port(line->state);
        hang_up();
        close_fd(other[0]);
        close_fd(other[1]);
    }
};

struct Kind {
    const char* name;
    std::function<void(Rig&)> make;
};

void socket_rig(Rig& rig, bool telnet) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    rig.to_line = rig.from_line = pair[0];
    rig.other[0] = pair[1];
    rig.line = line_socket(pair[1], telnet);
}

void pipe_rig(Rig& rig) {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    rig.to_line = in[1];
    rig.from_line = out[0];
    rig.other[0] = in[0];
    rig.other[1] = out[1];
    rig.line = line_stdio_on(in[0], out[1], false);
}

void pty_rig(Rig& rig, bool device) {
    int master, slave;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    rig.to_line = rig.from_line = master;
    rig.other[0] = slave;
    rig.line = device ? line_tty_device(name, false) : line_stdio_on(slave, slave, false);
}

const Kind kinds[] = {
    {"clean socket", [](Rig& r) { socket_rig(r, false); }},
    {"stdio on pipes", pipe_rig},
    {"stdio on a pty", [](Rig& r) { pty_rig(r, false); }},
    {"tty device (a pty)", [](Rig& r) { pty_rig(r, true); }},
};

class Lines : public ::testing::Test {
  protected:
    // As signals_install() does for the door: a write to a pipe nobody reads
    // is an error, not the end of the process.
    void SetUp() override { previous_ = std::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override {
        line_restore_all();
        std::signal(SIGPIPE, previous_);
    }
    void (*previous_)(int) = nullptr;
};

TEST_F(Lines, BytesBothWaysThenThePeerHangsUp) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Rig rig;
        kind.make(rig);
        ASSERT_TRUE(rig.line->open_port(rig.line->state, 1));
        EXPECT_TRUE(rig.line->carrier(rig.line->state));
        EXPECT_GE(rig.line->input_fd(rig.line->state), 0);

        // Every byte value passes both ways unchanged: the lines are raw.
        std::string all;
        for (int b = 0; b < 256; ++b)
            all += static_cast<char>(b);
        EXPECT_TRUE(line_write(rig.line, all));
        EXPECT_EQ(peer_read(rig.from_line, all.size()), all);
        // A pty's input queue takes bytes, not lines, in raw mode.
        peer_write(rig.to_line, "typed\r\xFF");
        EXPECT_EQ(line_read(rig.line, 7), "typed\r\xFF");
        EXPECT_FALSE(rig.line->byte_ready(rig.line->state));
        EXPECT_EQ(rig.line->receive_byte(rig.line->state), -1);
        EXPECT_TRUE(rig.line->carrier(rig.line->state));

        rig.hang_up();
        EXPECT_TRUE(carrier_drops_within(rig.line, 1000));
        EXPECT_FALSE(rig.line->byte_ready(rig.line->state));
        EXPECT_FALSE(line_write(rig.line, "after the hang-up"));
        EXPECT_FALSE(rig.line->carrier(rig.line->state));
    }
}

TEST_F(Lines, AWriteToAPeerGoneBeforeAnyReadFails) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Rig rig;
        kind.make(rig);
        ASSERT_TRUE(rig.line->open_port(rig.line->state, 1));
        rig.hang_up();
        // The first write may still reach the kernel; the peer is seen gone
        // by the next one at the latest.
        bool wrote = line_write(rig.line, "one") && line_write(rig.line, "two");
        EXPECT_FALSE(wrote);
        EXPECT_FALSE(rig.line->carrier(rig.line->state));
    }
}

TEST_F(Lines, TelnetSocketDoublesFFAndStripsCommandsCleanOneDoesNot) {
    struct Case {
        bool telnet;
        const char* info;
        std::string peer_gets, line_gets;
    };
    // Octal escapes: IAC DO 1, IAC IAC.
    const std::string typed = "a\377\375\001b\377\377c\r\n";
    const Case cases[] = {
        {false, "Linux socket line", "x\xFFy", typed},
        {true, "Linux socket line (telnet)", "x\xFF\xFFy", "ab\377c\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        Rig rig;
        socket_rig(rig, c.telnet);
        ASSERT_TRUE(rig.line->open_port(rig.line->state, 0));
        EXPECT_EQ(rig.line->driver_info(rig.line->state), c.info);
        EXPECT_TRUE(line_write(rig.line, "x\xFFy"));
        EXPECT_EQ(peer_read(rig.from_line, c.peer_gets.size()), c.peer_gets);
        peer_write(rig.to_line, typed);
        EXPECT_EQ(line_read(rig.line, c.line_gets.size()), c.line_gets);
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(rig.line->byte_ready(rig.line->state)); // nothing more than that
    }
}

TEST_F(Lines, ALongTelnetWriteDoublesEveryFF) {
    // Longer than any piece a write was ever cut into.
    std::string bytes, escaped;
    for (int i = 0; i < 5000; ++i) {
        const char c = i % 7 == 0 ? '\xFF' : static_cast<char>('a' + i % 26);
        bytes += c;
        escaped += c;
        if (c == '\xFF') escaped += c;
    }
    Rig rig;
    socket_rig(rig, true);
    ASSERT_TRUE(rig.line->open_port(rig.line->state, 0));
    EXPECT_TRUE(line_write(rig.line, bytes));
    EXPECT_EQ(peer_read(rig.from_line, escaped.size()), escaped);
}

TEST_F(Lines, SocketLineRefusesADescriptorThatIsNotOpenOrNoSocket) {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(fd);
    EXPECT_FALSE(line_opens(line_socket(fd, true), 0));
    // Open, but a file (the door's own caller log may stand on the number).
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(line_opens(line_socket(fileno(file), true), 0));
    std::fclose(file);
}

struct PtyPair {
    int master = -1, slave = -1;
    char name[128] = {};
    PtyPair() { EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0); }
    ~PtyPair() {
        close_fd(master);
        close_fd(slave);
    }
    termios now() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
};

bool same_termios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b);
}

bool is_raw(const termios& t) {
    return !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_oflag & OPOST) &&
           !(t.c_iflag & (ICRNL | IXON)) && (t.c_cflag & CSIZE) == CS8 && !(t.c_cflag & PARENB);
}

TEST_F(Lines, StdioLineMakesAPtyRawAndGivesItBack) {
    PtyPair pty;
    const termios before = pty.now();
    ASSERT_FALSE(is_raw(before));
    const LineDriver* line = line_stdio_on(pty.slave, pty.slave, false);
    EXPECT_EQ(line->driver_info(line->state), "Linux stdio line");
    ASSERT_TRUE(line->open_port(line->state, 1));
    EXPECT_TRUE(is_raw(pty.now()));
    line->close_port(line->state);
    EXPECT_TRUE(same_termios(pty.now(), before));

    // The emergency path gives it back too, as often as it is called.
    ASSERT_TRUE(line->open_port(line->state, 1));
    EXPECT_TRUE(is_raw(pty.now()));
    line_restore_all();
    line_restore_all();
    EXPECT_TRUE(same_termios(pty.now(), before));
}

TEST_F(Lines, PresetStdioLineLeavesSettingsAloneAndPurgesPendingInput) {
    PtyPair pty;
    const termios before = pty.now();
    peer_write(pty.master, "stale\n");
    pollfd p{pty.slave, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1); // the stale line has reached the slave
    const LineDriver* line = line_stdio_on(pty.slave, pty.slave, true);
    ASSERT_TRUE(line->open_port(line->state, 1));
    EXPECT_TRUE(same_termios(pty.now(), before));
    EXPECT_FALSE(line->byte_ready(line->state));
    // The BBS's cooked mode stays: a whole line arrives.
    peer_write(pty.master, "new\n");
    EXPECT_EQ(line_read(line, 4), "new\n");
    line->close_port(line->state);
    EXPECT_TRUE(same_termios(pty.now(), before));
}

// What was typed before the door took the line (the Enter on the BBS's menu)
// is gone once it has; what comes after arrives, and nothing waits on a pipe
// whose writer stays open.
TEST_F(Lines, EveryLineOpensWithoutTheInputTypedBeforeIt) {
    enum class Taken { stdio_pty, stdio_pipe, tty_fd, tty_device };
    for (Taken kind : {Taken::stdio_pty, Taken::stdio_pipe, Taken::tty_fd, Taken::tty_device}) {
        SCOPED_TRACE(static_cast<int>(kind));
        PtyPair pty;
        int pipe_fds[2] = {-1, -1};
        ASSERT_EQ(pipe(pipe_fds), 0);
        const bool on_pipe = kind == Taken::stdio_pipe;
        const int typed_on = on_pipe ? pipe_fds[1] : pty.master;
        peer_write(typed_on, "\r\r");
        pollfd p{on_pipe ? pipe_fds[0] : pty.slave, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1);
        const LineDriver* line =
            kind == Taken::stdio_pty    ? line_stdio_on(pty.slave, pty.slave, false)
            : kind == Taken::stdio_pipe ? line_stdio_on(pipe_fds[0], pty.slave, false)
            : kind == Taken::tty_fd     ? line_tty_fd(pty.slave)
                                        : line_tty_device(pty.name, false);
        ASSERT_TRUE(line->open_port(line->state, 1));
        EXPECT_FALSE(line->byte_ready(line->state));
        peer_write(typed_on, "x");
        EXPECT_EQ(line_read(line, 1), "x");
        line->close_port(line->state);
        close_fd(pipe_fds[0]);
        close_fd(pipe_fds[1]);
    }
}

TEST_F(Lines, TtyDeviceSpeedsAndSettingsGivenBack) {
    PtyPair pty;
    const termios before = pty.now();
    const LineDriver* line = line_tty_device(pty.name, false);
    ASSERT_TRUE(line->open_port(line->state, 1));
    EXPECT_EQ(line->driver_info(line->state), std::string("Linux serial line ") + pty.name);
    termios raw = pty.now();
    EXPECT_TRUE(is_raw(raw));
    EXPECT_TRUE(raw.c_cflag & CLOCAL); // a pty has no modem lines to watch

    line->set_speed(line->state, 9600);
    EXPECT_EQ(cfgetospeed(&(raw = pty.now())), B9600);
    EXPECT_EQ(line_tty_speed(pty.slave), 9600);
    // A speed without a termios constant is set exactly where the kernel takes it.
    line->set_speed(line->state, 14400);
    EXPECT_EQ(line_tty_speed(pty.slave), 14400);
    line->close_port(line->state);
    EXPECT_TRUE(same_termios(pty.now(), before));

    // DIGI keeps the speed the device has.
    const LineDriver* digi = line_tty_device(pty.name, true);
    ASSERT_TRUE(digi->open_port(digi->state, 1));
    const speed_t speed = cfgetospeed(&(raw = pty.now()));
    digi->set_speed(digi->state, 2400);
    EXPECT_EQ(cfgetospeed(&(raw = pty.now())), speed);
    digi->close_port(digi->state);
}

TEST_F(Lines, TtyDeviceNamesAndFailures) {
    EXPECT_EQ(line_com_device(1), "/dev/ttyS0");
    EXPECT_EQ(line_com_device(4), "/dev/ttyS3");
    EXPECT_EQ(line_com_device(0), "");
    EXPECT_FALSE(line_opens(line_tty_device("/nonexistent/ttyX", false), 1));
    EXPECT_FALSE(line_opens(line_tty_device("", false), 0));
    EXPECT_FALSE(line_opens(line_tty_device("/dev/null", false), 1)); // not a terminal
    // The speed call still comes when the port did not open.
    const LineDriver* closed = line_tty_device("/nonexistent/ttyX", false);
    closed->set_speed(closed->state, 2400);
}

TEST_F(Lines, TtyOnAnOpenDescriptorLeavesItOpen) {
    PtyPair pty;
    const termios before = pty.now();
    const LineDriver* line = line_tty_fd(pty.slave);
    ASSERT_TRUE(line->open_port(line->state, 0));
    EXPECT_TRUE(is_raw(pty.now()));
    EXPECT_TRUE(line_write(line, "hi"));
    EXPECT_EQ(peer_read(pty.master, 2), "hi");
    line->close_port(line->state);
    EXPECT_NE(fcntl(pty.slave, F_GETFD), -1);
    EXPECT_TRUE(same_termios(pty.now(), before));
}

// The signal state of the door cannot be taken back, so these run in a child.
using LinesSignals = Lines;

// A line whose peer does not read: a socket (written without blocking), the
// stdio line on a pty (a blocking descriptor of the BBS) and a tty device.
struct StalledLine {
    const char* name;
    const LineDriver* (*make)();
};

const LineDriver* stalled_socket() {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    int small = 4096;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    return line_socket(pair[1], false);
}

const LineDriver* stalled_pty(bool device) {
    int master, slave;
    char name[128];
    openpty(&master, &slave, name, nullptr, nullptr);
    return device ? line_tty_device(name, false) : line_stdio_on(slave, slave, false);
}

const StalledLine stalled_lines[] = {
    {"socket", stalled_socket},
    {"stdio on a pty", [] { return stalled_pty(false); }},
    {"tty device", [] { return stalled_pty(true); }},
};

TEST_F(LinesSignals, AWriteToAPeerThatDoesNotReadWaitsWithoutSpinningUntilASignal) {
    for (const StalledLine& stalled : stalled_lines) {
        SCOPED_TRACE(stalled.name);
        EXPECT_EXIT(
            {
                alarm(10); // a write that never gives up fails the test instead of hanging it
                signals_install();
                const LineDriver* line = stalled.make();
                line->open_port(line->state, 1);
                std::thread ender([] {
                    // The signal goes to the writing thread, as in the one-threaded door.
                    sigset_t term;
                    sigemptyset(&term);
                    sigaddset(&term, SIGTERM);
                    pthread_sigmask(SIG_BLOCK, &term, nullptr);
                    std::this_thread::sleep_for(400ms);
                    kill(getpid(), SIGTERM);
                });
                auto start = std::chrono::steady_clock::now();
                const std::string chunk(2048, 'x');
                bool ok = true;
                for (int i = 0; i < 100000 && ok; ++i)
                    ok = line_write(line, chunk);
                auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
                ender.join();
                rusage used{};
                getrusage(RUSAGE_SELF, &used);
                long cpu_ms = (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000 +
                              (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1000;
                // Gave up, on the signal, having slept rather than spun meanwhile.
                std::exit(!ok && signal_pending() && wall >= 300 && cpu_ms * 2 < wall ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(LinesSignals, SighupDropsTheStdioCarrierAndSigpipeNeverEndsTheDoor) {
    EXPECT_EXIT(
        {
            alarm(10);
            signals_install();
            std::signal(SIGPIPE, SIG_DFL); // sockets must not depend on it being ignored
            int gone[2];
            int live[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, gone);
            socketpair(AF_UNIX, SOCK_STREAM, 0, live);
            const LineDriver* line = line_socket(gone[1], false);
            line->open_port(line->state, 0);
            close(gone[0]);
            bool wrote = line_write(line, "x") && line_write(line, "y");
            line = line_stdio_on(live[1], live[1], false);
            line->open_port(line->state, 0);
            bool before = line->carrier(line->state);
            raise(SIGHUP);
            std::exit(!wrote && before && !line->carrier(line->state) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
