// The viewer (varnel --monitor), the built program on a pty as the sysop's
// terminal, against a door played by the test on a socket of its own: the
// door's picture reaches the terminal, the sysop's keys reach the door as
// typed, Ctrl-] detaches, a resize asks for the whole picture, and every end
// gives the terminal back with one line saying why.
#include "tests/support/e2e_runner.h"
#include "tests/support/vterm_harness.h"
#include "platform/pure/local_screen.h"
#include "platform/pure/monitor_protocol.h"
#include "platform/pure/terminal_render.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The door's end of the monitor socket, played by the test.
struct FakeDoor {
    E2eTempDir dir;
    // Node 2 has to match the "--node 2" that viewer() passes by default, or the viewer would look
    // for another socket file. The path is built from dir, so dir must stay declared above it.
    std::string path = monitor_socket_path(dir.path, 2);
    int listener = -1;
    // The accepted connection, -1 while there is none. A test that closes it to play the door's
    // end sets it back to -1, so that the destructor does not close the same number a second time.
    int fd = -1;

    // The socket listens before any viewer is started, so a viewer that connects at once waits in
    // the backlog until accept_viewer takes it.
    FakeDoor() {
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener, 2), 0);
    }
    ~FakeDoor() {
        if (fd >= 0) close(fd);
        close(listener);
    }
    // Polls without blocking and spends each wait of 10 ms in run.wait_for, whose condition never
    // holds, so the run goes on being served meanwhile. Gives up after 200 rounds, about two
    // seconds, and returns false.
    bool accept_viewer(E2eRun& run) {
        for (int i = 0; i < 200 && fd < 0; ++i) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 0) > 0)
                fd = accept(listener, nullptr, nullptr);
            else
                run.wait_for(
                    E2eSide::sysop, [](const std::string&) { return false; }, 10);
        }
        return fd >= 0;
    }
    void send_bytes(std::string_view bytes) const {
        // MSG_NOSIGNAL turns a viewer that has gone into a failed send instead of a SIGPIPE that
        // would kill the test program. A failed ASSERT here leaves only this function; the calling
        // test carries on.
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // What the viewer sent, until it holds want or the viewer closed.
    std::string keys_until(E2eRun& run, std::string_view want) const {
        std::string got;
        // The search covers all that was gathered, so a text split over two reads is still found.
        // With a text that never comes, the loop collects everything up to the viewer's close, or
        // for about three seconds.
        for (int i = 0; i < 300 && got.find(want) == std::string::npos; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) > 0) {
                char buffer[256];
                ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                got.append(buffer, static_cast<std::size_t>(n));
            } else {
                run.wait_for(
                    E2eSide::sysop, [](const std::string&) { return false; }, 10);
            }
        }
        return got;
    }
    // Bytes still unread are thrown away on the way to the end of the stream, so keys a test wants
    // to check must be taken with keys_until first.
    bool viewer_closed(E2eRun& run) const {
        for (int i = 0; i < 300; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) > 0) {
                char buffer[256];
                if (read(fd, buffer, sizeof buffer) <= 0) return true;
            }
            run.wait_for(
                E2eSide::sysop, [](const std::string&) { return false; }, 10);
        }
        return false;
    }
};

LocalScreen sample_screen() {
    LocalScreen screen;
    local_screen_reset(screen);
    local_screen_set_foreground(screen, 14);
    local_screen_set_background(screen, 1);
    local_screen_write(screen, "\x1e\x1f Varnel \x1f\x1e \xc4\xc4\xc4");
    // Row 25 lies outside the usual window of rows 1 to 24, so the window is opened for the status
    // line and narrowed again afterwards. The tests wait for this line's "59:59" as the sign that
    // the picture has arrived.
    local_screen_set_window(screen, 1, 25);
    local_screen_goto(screen, 1, 25);
    local_screen_write(screen,
                       "ORVAN KESTAB                      Node 2                           59:59");
    local_screen_set_window(screen, 1, 24);
    local_screen_goto(screen, 3, 2);
    return screen;
}

E2eOptions viewer(const FakeDoor& door, std::vector<std::string> extra = {"--node", "2"}) {
    E2eOptions options;
    options.args = {"--monitor", door.dir.path};
    options.args.insert(options.args.end(), extra.begin(), extra.end());
    options.caller = E2eCaller::none; // standard input and output: the sysop's pty
    return options;
}

// The part of the terminal's bytes that follows the door's picture.
std::string after_picture(const std::string& sysop) {
    // The last give-back sequence marks where the picture stops. Without one the result is empty,
    // so a search for the closing line fails instead of matching text inside the picture.
    std::size_t at = sysop.rfind(terminal_give_back_sequence);
    return at == std::string::npos ? std::string()
                                   : sysop.substr(at + terminal_give_back_sequence.size());
}

TEST(MonitorViewerRun, ShowsTheDoorSendsKeysAndEndsWithTheDoor) {
    FakeDoor door;
    E2eRun run(viewer(door));
    run.start();
    ASSERT_TRUE(door.accept_viewer(run));

    const LocalScreen screen = sample_screen();
    door.send_bytes(std::string(terminal_take_sequence) + terminal_render(nullptr, screen));
    // Waiting for the picture first keeps the terminal check below from running while the viewer
    // is still starting.
    ASSERT_TRUE(run.wait_for_text(E2eSide::sysop, "59:59"));
    EXPECT_FALSE(
        e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)))
        << "the terminal is in raw mode while the viewer runs";

    // F2 of xterm, Ctrl-C (a key in raw mode, not a signal) and a letter.
    ASSERT_TRUE(run.send(E2eSide::sysop, "\x1bOQ\x03z"));
    // The z is sent last and serves as the end mark: equality then shows that nothing was added,
    // dropped or translated before it.
    EXPECT_EQ(door.keys_until(run, "z"), "\x1bOQ\x03z");

    // A resize asks the door for the whole picture.
    run.set_window_size(100, 30);
    EXPECT_EQ(door.keys_until(run, monitor_redraw_request), monitor_redraw_request);

    door.send_bytes(monitor_end_message(0, 0));
    close(door.fd);
    door.fd = -1;
    E2eResult result = run.wait_exit();
    EXPECT_EQ(result.exit_code, 0);
    VtermHarness terminal;
    // Cut before the give-back sequence, so that the harness holds the door's picture and not what
    // the terminal shows after it is restored.
    terminal.feed_utf8(result.sysop.substr(0, result.sysop.rfind(terminal_give_back_sequence)));
    EXPECT_EQ(vterm_compare(terminal, screen, 1, 25, CellCompare::exact), "");
    EXPECT_EQ(result.sysop.find("varnel:"), std::string::npos) << "the message is not shown";
    EXPECT_NE(after_picture(result.sysop).find("Door ended (exit code 0)."), std::string::npos)
        << result.sysop;
    EXPECT_TRUE(
        e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
    EXPECT_TRUE(run.no_process_left());
}

TEST(MonitorViewerRun, CtrlRightBracketDetaches) {
    FakeDoor door;
    E2eRun run(viewer(door));
    run.start();
    ASSERT_TRUE(door.accept_viewer(run));
    door.send_bytes(std::string(terminal_take_sequence) +
                    terminal_render(nullptr, sample_screen()));
    ASSERT_TRUE(run.wait_for_text(E2eSide::sysop, "59:59"));
    // The literal is split because c and d are hex digits and would otherwise be read as part of
    // the \x1d escape.
    ASSERT_TRUE(run.send(E2eSide::sysop, "ab\x1d"
                                         "cd"));
    E2eResult result = run.wait_exit();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(after_picture(result.sysop).find("Detached"), std::string::npos) << result.sysop;
    // "never" is not sent, so this reads to the close and returns all the viewer forwarded: "ab",
    // without the Ctrl-] or the "cd" typed after it. It works after the exit because the bytes
    // stay in the socket.
    EXPECT_EQ(door.keys_until(run, "never"), "ab");
    EXPECT_TRUE(door.viewer_closed(run));
    EXPECT_TRUE(
        e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
}

TEST(MonitorViewerRun, DoorEndsBySignalOrWithoutAWord) {
    struct Case {
        const char* name;
        // Sent in the same write as the picture, so the viewer has to tell the end message from
        // screen bytes that arrive with it. Empty means the connection just closes.
        std::string last_bytes;
        const char* said;
    };
    const Case cases[] = {
        {"signal", monitor_end_message(-1, 15), "Door ended (signal 15"},
        {"exit code", monitor_end_message(3, 0), "Door ended (exit code 3)."},
        {"no end message", "", "The door closed the monitor's connection."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDoor door;
        E2eRun run(viewer(door));
        run.start();
        ASSERT_TRUE(door.accept_viewer(run));
        door.send_bytes(std::string(terminal_take_sequence) +
                        terminal_render(nullptr, sample_screen()) + c.last_bytes);
        close(door.fd);
        door.fd = -1;
        E2eResult result = run.wait_exit();
        // The viewer's own exit code stays 0 even where the door reports 3 or a signal.
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_NE(after_picture(result.sysop).find(c.said), std::string::npos) << result.sysop;
        EXPECT_TRUE(
            e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
    }
}

TEST(MonitorViewerRun, RefusedOrNoDoorLeavesTheTerminalAlone) {
    {
        SCOPED_TRACE("refused");
        FakeDoor door;
        E2eRun run(viewer(door));
        run.start();
        ASSERT_TRUE(door.accept_viewer(run));
        door.send_bytes(monitor_refused_message("busy"));
        close(door.fd);
        door.fd = -1;
        E2eResult result = run.wait_exit();
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.stderr_text.find("another monitor is attached"), std::string::npos);
        // The refusal comes before any picture, so the terminal was never taken and there must be
        // no give-back sequence.
        EXPECT_EQ(result.sysop.find(terminal_give_back_sequence), std::string::npos);
        EXPECT_TRUE(
            e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
    }
    {
        SCOPED_TRACE("no door");
        E2eTempDir empty;
        E2eOptions options;
        // No --node is given, and the expected message names varnel-node1.sock: node 1 is the
        // default.
        options.args = {"--monitor", empty.path};
        options.caller = E2eCaller::none;
        E2eRun run(options);
        run.start();
        E2eResult result = run.wait_exit();
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.stderr_text.find("cannot attach to " + empty.path +
                                          "/varnel-node1.sock: no door listens there"),
                  std::string::npos)
            << result.stderr_text;
    }
    // Wrong arguments: a usage line and exit code 2, the terminal untouched. A
    // path longer than a socket address holds is one of them, never copied
    // past its end.
    const struct {
        const char* name;
        // "/tmp/" is 5 bytes, so 1995 more make 2000 and 103 more make 108, the shortest path that
        // is too long when the limit is 107.
        std::vector<std::string> args;
        const char* said;
    } wrong[] = {
        {"no socket named", {"--monitor"}, "usage"},
        {"a path of 2000 bytes",
         {"--monitor", "/tmp/" + std::string(1995, 'p')},
         "the socket path is 2000 bytes long, more than a socket address holds (107)"},
        {"a path of 108 bytes",
         {"--monitor", "/tmp/" + std::string(103, 'p')},
         "the socket path is 108 bytes long"},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.name);
        E2eOptions options;
        options.args = c.args;
        options.caller = E2eCaller::none;
        E2eRun run(options);
        run.start();
        E2eResult result = run.wait_exit();
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_NE(result.stderr_text.find(c.said), std::string::npos) << result.stderr_text;
        // The usage line is wanted in each case, also where the text in said is about the path's
        // length.
        EXPECT_NE(result.stderr_text.find("usage"), std::string::npos);
        EXPECT_TRUE(
            e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
    }
}

} // namespace
