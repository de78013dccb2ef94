// The built program as a headless BBS runs it: the caller on a socket (/D3),
// no sysop terminal (or one beside the monitor), MONITOR in the control file.
// A monitor attaches and sees
// what the caller sees (libvterm on both sides), its F7 and F2 act, it chats
// with the caller, detaches and attaches again; a second monitor and one of
// another user id are turned away; the socket file goes on every end. Also:
// a UTF-8 caller (/U) and the connect-back line (/T).
#include "tests/support/e2e_runner.h"
#include "tests/support/loopback.h"
#include "tests/support/monitor_client.h"
#include "tests/support/screen_text.h"
#include "tests/support/vterm_harness.h"
#include "platform/pure/cp437.h"
#include "platform/pure/monitor_protocol.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A remote caller on COM1 at 38400 bit/s with ANSI graphics, node 1, an hour left.
const char door_sys[] = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\n"
                        "Town\r\n1\r\n2\r\nX\r\n100\r\n1\r\n01/01/99\r\n3600\r\n60\r\nGR\r\n";

// The last of the sample board's callers: once the door has drawn this name,
// the caller rows are all there and the banner runs.
constexpr std::string_view last_caller = "Hank Tillman";

constexpr std::string_view key_f2 = "\x1bOQ";
constexpr std::string_view key_f7 = "\x1b[18~";

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The door on a /D socket with no sysop terminal (or, with own_terminal, with
// the sysop's pty as standard input and output), watched through MONITOR.
struct HeadlessDoor {
    E2eTempDir dir;
    std::string socket_path = monitor_socket_path(dir.path, 1);
    std::unique_ptr<E2eRun> run;

    explicit HeadlessDoor(const std::string& extra_control = "",
                          std::vector<std::string> args = {"/D3"}, bool own_terminal = false) {
        dir.write("DOOR.SYS", door_sys);
        dir.write("VARNEL.CTL",
                  "BBSTYPE DOORSYS\r\nTELNET OFF\r\nMONITOR " + dir.path + "\r\n" + extra_control);
        E2eOptions options = e2e_sample_board_options(dir, E2eCaller::fd_socket);
        options.caller_fd = 3;
        options.sysop_terminal = own_terminal;
        options.args = std::move(args);
        run = std::make_unique<E2eRun>(options);
        run->start();
    }
    // Lets the door run for a moment, reading what it sends the caller.
    void idle(int ms) const {
        run->wait_for(
            E2eSide::caller, [](const std::string&) { return false; }, ms);
    }
    // Waits, the door running, until the condition holds or five seconds pass.
    template <typename Done> bool until(const Done& done, int timeout_ms = 5000) const {
        for (int waited = 0; waited < timeout_ms; waited += 10) {
            if (done()) return true;
            idle(10);
        }
        return done();
    }
    bool wait_socket() const {
        return until([&] { return exists(socket_path); });
    }
    // Reads the monitor and the caller until both have been quiet for a
    // while: the door is in one of its pauses, and both show the same frame.
    void settle(MonitorClient& m) const {
        std::size_t seen_caller = 0, seen_monitor = 0;
        int quiet = 0;
        for (int i = 0; i < 300 && quiet < 4; ++i) {
            idle(10);
            m.read_some();
            const std::size_t c = run->received(E2eSide::caller).size();
            quiet = c == seen_caller && m.screen_bytes.size() == seen_monitor ? quiet + 1 : 0;
            seen_caller = c;
            seen_monitor = m.screen_bytes.size();
        }
    }
};

// The monitor's picture on a terminal, and the caller's.
struct Pictures {
    VtermHarness monitor;
    VtermHarness caller;
};
void show(Pictures& p, const MonitorClient& m, const std::string& caller_bytes) {
    p.monitor.feed_utf8(m.screen_bytes);
    p.caller.feed_caller_bytes(caller_bytes);
}

bool monitor_shows(HeadlessDoor& door, MonitorClient& m, int row, std::string_view text) {
    return door.until([&] {
        m.read_some();
        VtermHarness t;
        t.feed_utf8(m.screen_bytes);
        return screen_row_text(t, row).find(text) != std::string::npos;
    });
}

// The time left that the monitor's status line shows, in seconds (-1 when none).
int status_clock(HeadlessDoor& door, MonitorClient& m) {
    door.idle(20);
    m.read_some();
    VtermHarness t;
    t.feed_utf8(m.screen_bytes);
    const std::string clock = screen_row_text(t, 25).substr(73);
    int minutes = 0, seconds = 0;
    if (std::sscanf(clock.c_str(), "%d:%d", &minutes, &seconds) != 2) return -1;
    return minutes * 60 + seconds;
}

TEST(MonitorE2e, MonitorWatchesActsChatsDetachesAndComesBack) {
    HeadlessDoor door;
    ASSERT_TRUE(door.wait_socket());
    struct stat st {};
    ASSERT_EQ(lstat(door.socket_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The caller rows have faded in and the banner runs.
    ASSERT_TRUE(door.run->wait_for_text(E2eSide::caller, last_caller, 10000))
        << door.run->received(E2eSide::caller);

    auto monitor = std::make_unique<MonitorClient>(door.socket_path);
    ASSERT_GE(monitor->fd, 0);
    {
        SCOPED_TRACE("the monitor sees what the caller sees");
        std::string difference = "never compared";
        for (int attempt = 0; attempt < 5 && !difference.empty(); ++attempt) {
            door.settle(*monitor);
            Pictures p;
            show(p, *monitor, door.run->received(E2eSide::caller));
            difference = vterm_compare(p.monitor, p.caller, 1, 24);
        }
        EXPECT_EQ(difference, "");
    }

    {
        SCOPED_TRACE("F7: the banner ends, the status line comes; F7 again: five minutes more");
        ASSERT_TRUE(monitor->send_keys(key_f7));
        ASSERT_TRUE(monitor_shows(door, *monitor, 25,
                                  " Varnel V" VARNEL_VERSION " \x1f\x1e\x1f\x1e - Node 1"));
        EXPECT_TRUE(monitor_shows(door, *monitor, 25, "JOHN DOE")) << "the caller of DOOR.SYS";
        const int before = status_clock(door, *monitor);
        ASSERT_GT(before, 0);
        ASSERT_TRUE(monitor->send_keys(key_f7));
        EXPECT_TRUE(door.until([&] { return status_clock(door, *monitor) >= before + 295; }))
            << before << " seconds before the second F7";
    }

    {
        SCOPED_TRACE("F2: the chat, both sides typing");
        ASSERT_TRUE(monitor->send_keys(key_f2));
        ASSERT_TRUE(monitor_shows(door, *monitor, 19, "The SYSOP wants to chat with you."));
        ASSERT_TRUE(door.run->send(E2eSide::caller, "hello"));
        ASSERT_TRUE(monitor_shows(door, *monitor, 20, "hello"));
        ASSERT_TRUE(monitor->send_keys(" sysop here"));
        ASSERT_TRUE(monitor_shows(door, *monitor, 20, "hello sysop here"));
        door.settle(*monitor);
        Pictures p;
        show(p, *monitor, door.run->received(E2eSide::caller));
        EXPECT_EQ(vterm_compare(p.monitor, p.caller, 1, 24), "");
        EXPECT_NE(screen_row_text(p.caller, 20).find("hello sysop here"), std::string::npos);
    }

    {
        SCOPED_TRACE("a second monitor is turned away, the first stays");
        MonitorClient second(door.socket_path);
        ASSERT_TRUE(door.until([&] {
            second.read_some();
            return second.closed;
        }));
        EXPECT_EQ(second.messages, std::vector<std::string>{"refused:busy"});
    }

    {
        SCOPED_TRACE("another user id is turned away");
        if (geteuid() != 0) {
            std::printf("[  SKIPPED ] another user id: the test needs root to take one\n");
        } else {
            ASSERT_EQ(chmod(door.dir.path.c_str(), 0755), 0);
            ASSERT_EQ(chmod(door.socket_path.c_str(), 0666), 0);
            pid_t pid = fork();
            if (pid == 0) {
                if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
                MonitorClient m(door.socket_path);
                for (int i = 0; i < 300 && m.fd >= 0 && !m.closed; ++i) {
                    pollfd p{m.fd, POLLIN, 0};
                    poll(&p, 1, 10);
                    m.read_some();
                }
                _exit(m.closed && m.messages == std::vector<std::string>{"refused:user"} &&
                              m.screen_bytes.empty()
                          ? 0
                          : 1);
            }
            int status = 0;
            ASSERT_TRUE(door.until([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 77)
                std::printf("[  SKIPPED ] another user id: setuid(65534) is not possible here\n");
            else
                EXPECT_EQ(WEXITSTATUS(status), 0);
        }
    }

    {
        SCOPED_TRACE("detach and attach again: the whole picture, the chat still on");
        monitor.reset();
        door.idle(200);
        ASSERT_TRUE(door.run->send(E2eSide::caller, "!"));
        monitor = std::make_unique<MonitorClient>(door.socket_path);
        ASSERT_TRUE(monitor_shows(door, *monitor, 20, "hello sysop here!"));
        door.settle(*monitor);
        Pictures p;
        show(p, *monitor, door.run->received(E2eSide::caller));
        EXPECT_EQ(vterm_compare(p.monitor, p.caller, 1, 24), "");
        EXPECT_NE(screen_row_text(p.monitor, 25).find(" - Node 1"), std::string::npos);
    }

    {
        SCOPED_TRACE("ESC ends the chat and the door; the monitor is told");
        ASSERT_TRUE(monitor->send_keys("\x1b"));
        const E2eResult result = door.run->wait_exit();
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 0);
        ASSERT_TRUE(door.until([&] {
            monitor->read_some();
            return monitor->closed;
        }));
        EXPECT_EQ(monitor->messages, std::vector<std::string>{"end:exit=0"});
        EXPECT_FALSE(exists(door.socket_path));
        EXPECT_TRUE(door.run->no_process_left());
    }
}

TEST(MonitorE2e, SocketGoesOnEveryEnd) {
    {
        SCOPED_TRACE("SIGTERM");
        HeadlessDoor door;
        ASSERT_TRUE(door.wait_socket());
        MonitorClient m(door.socket_path);
        ASSERT_TRUE(door.until([&] {
            m.read_some();
            return !m.screen_bytes.empty();
        }));
        door.run->send_signal(SIGTERM);
        const E2eResult result = door.run->wait_exit();
        EXPECT_EQ(result.signal, SIGTERM);
        EXPECT_FALSE(exists(door.socket_path));
        m.read_some();
        EXPECT_EQ(m.messages, std::vector<std::string>{"end:signal=15"});
    }
    {
        SCOPED_TRACE("the caller hangs up");
        HeadlessDoor door;
        ASSERT_TRUE(door.wait_socket());
        door.run->hang_up_caller();
        const E2eResult result = door.run->wait_exit();
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_FALSE(exists(door.socket_path));
    }
    {
        SCOPED_TRACE("a stale socket of a killed door is replaced");
        HeadlessDoor first;
        ASSERT_TRUE(first.wait_socket());
        first.run->send_signal(SIGKILL);
        first.run->wait_exit();
        ASSERT_TRUE(exists(first.socket_path)) << "SIGKILL leaves the file behind";
        E2eTempDir unused;
        // The second door uses the same directory and node.
        first.dir.write("VARNEL.CTL",
                        "BBSTYPE DOORSYS\r\nTELNET OFF\r\nMONITOR " + first.dir.path + "\r\n");
        E2eOptions options = e2e_sample_board_options(first.dir, E2eCaller::fd_socket);
        options.sysop_terminal = false;
        options.args = {"/D3"};
        E2eRun second(options);
        second.start();
        bool attached = false;
        for (int i = 0; i < 300 && !attached; ++i) {
            second.wait_for(
                E2eSide::caller, [](const std::string&) { return false; }, 10);
            MonitorClient m(first.socket_path);
            attached = m.fd >= 0;
        }
        EXPECT_TRUE(attached);
        second.hang_up_caller();
        EXPECT_EQ(second.wait_exit().exit_code, 0);
        EXPECT_FALSE(exists(first.socket_path));
    }
}

// Under a BBS that starts the door on a pty nobody reads, the door has a
// terminal of its own and the monitor is the sysop's only view: the door
// listens all the same, both show the same screen, and keys from either act.
TEST(MonitorE2e, DoorWithItsOwnTerminalListensToo) {
    HeadlessDoor door("", {"/D3"}, true);
    ASSERT_TRUE(door.wait_socket());
    ASSERT_TRUE(door.run->wait_for_text(E2eSide::caller, last_caller, 10000));
    MonitorClient monitor(door.socket_path);
    ASSERT_GE(monitor.fd, 0);
    // The picture on the door's own terminal, into t.
    const auto show_terminal = [&](VtermHarness& t) {
        t.feed_utf8(door.run->received(E2eSide::sysop));
    };
    {
        SCOPED_TRACE("the monitor and the terminal show the same screen");
        std::string difference = "never compared";
        for (int attempt = 0; attempt < 5 && !difference.empty(); ++attempt) {
            door.settle(monitor);
            VtermHarness on_monitor, on_terminal;
            on_monitor.feed_utf8(monitor.screen_bytes);
            show_terminal(on_terminal);
            difference = vterm_compare(on_monitor, on_terminal, 1, 24);
        }
        EXPECT_EQ(difference, "");
    }
    {
        SCOPED_TRACE("the monitor's F7 ends the banner; the terminal shows the status line");
        ASSERT_TRUE(monitor.send_keys(key_f7));
        ASSERT_TRUE(monitor_shows(door, monitor, 25, "JOHN DOE"));
        EXPECT_TRUE(door.until([&] {
            VtermHarness t;
            show_terminal(t);
            return screen_row_text(t, 25).find("JOHN DOE") != std::string::npos;
        }));
    }
    {
        SCOPED_TRACE("the terminal's F7: five minutes more, on the monitor too");
        const int before = status_clock(door, monitor);
        ASSERT_GT(before, 0);
        ASSERT_TRUE(door.run->send(E2eSide::sysop, key_f7));
        EXPECT_TRUE(door.until([&] { return status_clock(door, monitor) >= before + 295; }))
            << before << " seconds before the terminal's F7";
    }
    door.run->hang_up_caller();
    const E2eResult result = door.run->wait_exit();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_FALSE(exists(door.socket_path));
    EXPECT_TRUE(e2e_same_termios(door.run->termios_now(E2eSide::sysop),
                                 door.run->termios_before(E2eSide::sysop)));
}

// ---- UTF-8 callers ---------------------------------------------------------

// A whole call (the caller presses Enter during the banner); what the caller received.
std::string caller_screen(const std::vector<std::string>& args) {
    E2eTempDir dir;
    dir.write("DOOR.SYS", door_sys);
    dir.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\nTELNET OFF\r\n");
    E2eOptions options = e2e_sample_board_options(dir, E2eCaller::fd_socket);
    options.sysop_terminal = false;
    options.args = args;
    E2eRun run(options);
    run.start();
    EXPECT_TRUE(run.wait_for_text(E2eSide::caller, last_caller, 10000));
    run.wait_for(
        E2eSide::caller, [](const std::string&) { return false; }, 700);
    EXPECT_TRUE(run.send(E2eSide::caller, "\r"));
    const E2eResult result = run.wait_exit();
    EXPECT_EQ(result.exit_code, 0);
    return result.caller;
}

TEST(Utf8CallerE2e, Utf8TerminalShowsWhatCp437TerminalShows) {
    const std::string plain_call = caller_screen({"/D3"});
    const std::string utf8_call = caller_screen({"/D3", "/U"});
    for (char32_t c : utf8_decode(utf8_call))
        ASSERT_NE(c, utf8_replacement) << "valid UTF-8";
    ASSERT_NE(utf8_call.find("\xe2\x96\xb2"), std::string::npos) << "the up triangle in UTF-8";
    EXPECT_NE(plain_call.find('\x1e'), std::string::npos) << "the up triangle in CP437";

    // The title frame and the caller rows, up to the banner's first frame
    // (its design is drawn at random): the same picture on both terminals.
    auto before_banner = [](const std::string& call) {
        return call.substr(0, call.find("\x1b[21;", call.rfind(last_caller)));
    };
    VtermHarness cp437_terminal, utf8_terminal;
    cp437_terminal.feed_caller_bytes(before_banner(plain_call));
    utf8_terminal.feed_utf8(before_banner(utf8_call));
    EXPECT_EQ(vterm_compare(utf8_terminal, cp437_terminal, 1, 24), "");
    // The e acute of a caller's town went as UTF-8 and shows as its glyph.
    EXPECT_NE(utf8_call.find("Montr\xc3\xa9"
                             "al"),
              std::string::npos);
    bool town_shown = false;
    for (int y = 8; y <= 16; ++y)
        town_shown = town_shown || screen_row_text(utf8_terminal, y)
                                           .find("Montr\x82"
                                                 "al") != std::string::npos;
    EXPECT_TRUE(town_shown) << utf8_terminal.dump(8, 16);
}

// ---- The connect-back line -------------------------------------------------

TEST(ConnectBackE2e, WholeCallOnTheConnection) {
    uint16_t port = 0;
    const int listener = listen_loopback(port);
    E2eTempDir dir;
    dir.write("DOOR.SYS", door_sys);
    dir.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
    E2eOptions options = e2e_sample_board_options(dir, E2eCaller::none);
    options.sysop_terminal = false;
    options.args = {"/T" + std::to_string(port)};
    E2eRun run(options);
    run.start();

    const int caller = accept_loopback(listener);
    ASSERT_GE(caller, 0);
    std::string received;
    auto read_until = [&](std::string_view text) {
        return loopback_read_until(caller, received, text);
    };
    ASSERT_TRUE(read_until(last_caller));
    EXPECT_EQ(received.rfind("\r\n", 0), 0u) << "start-up's CR LF comes first";
    ASSERT_EQ(write(caller, "\r", 1), 1);
    EXPECT_FALSE(read_until("never")) << "the door ends the connection";
    const E2eResult result = run.wait_exit();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(run.no_process_left());
    close(caller);
    close(listener);
}

TEST(ConnectBackE2e, NobodyListeningIsAPortFailure) {
    uint16_t port = 0;
    close(listen_loopback(port));
    E2eTempDir dir;
    dir.write("DOOR.SYS", door_sys);
    dir.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
    E2eOptions options = e2e_sample_board_options(dir, E2eCaller::none);
    options.sysop_terminal = false;
    options.args = {"/T" + std::to_string(port)};
    E2eRun run(options);
    run.start();
    const E2eResult result = run.wait_exit(10000);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.stderr_text.find("127.0.0.1 port " + std::to_string(port)), std::string::npos)
        << result.stderr_text;
}

} // namespace
