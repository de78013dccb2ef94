// The viewer is a plain relay between the terminal and the socket; the only
// bytes it looks at are the door's messages (taken out of what goes to the
// terminal) and Ctrl-] among the keys. Signals only set a flag: the loop
// ends, and the terminal is given back on the way out.
#include "monitor_viewer/monitor_viewer.h"

#include "platform/write_out.h"
#include "platform/pure/monitor_protocol.h"
#include "platform/pure/terminal_render.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// The number of the latest stop signal, 0 while none has come. The handler does no more than store
// it, since little else is allowed inside a signal handler.
volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t resized = 0;

void on_stop(int signal_number) {
    stop_signal = signal_number;
}
void on_resize(int) {
    resized = 1;
}

void install_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_stop; // no SA_RESTART: poll wakes up
    for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT})
        sigaction(s, &action, nullptr);
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, nullptr);
    // Without this, writing to a door that has closed its end would kill the viewer and leave the
    // terminal raw.
    std::signal(SIGPIPE, SIG_IGN);
}

// All the bytes to a blocking descriptor (the terminal or the door's
// socket; SIGPIPE is ignored); false when it has gone.
bool write_all(int fd, std::string_view bytes) {
    return write_out(fd, bytes, false, [] { return stop_signal != 0; }) == 0;
}

int connect_to(const std::string& path, std::string& error) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path fits: monitor_viewer_socket refuses a longer one.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No socket file at all is the usual case of a door not running (the
        // door removes its socket on every end).
        error = errno == ECONNREFUSED || errno == ENOENT ? "no door listens there"
                                                         : std::strerror(errno);
        close(fd);
        return -1;
    }
    // The door must be one of the sysop's own (or root's): a socket put there
    // by another user is not shown, nor sent a key.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        (peer.uid != 0 && peer.uid != getuid())) {
        error = "the socket is not served by your own user id or root";
        close(fd);
        return -1;
    }
    return fd;
}

// Besides the descriptors, this records what was changed, so that terminal_give_back undoes only
// what really happened.
struct Terminal {
    int in_fd = STDIN_FILENO;
    int out_fd = STDOUT_FILENO;
    bool raw = false; // in_fd's mode was saved and made raw
    termios saved{};
    bool drawn = false; // the door's picture reached the terminal
};

// When input is a pipe or a file, or its mode cannot be read, nothing is changed and raw stays
// false.
void terminal_raw(Terminal& t) {
    if (!isatty(t.in_fd) || tcgetattr(t.in_fd, &t.saved) != 0) return;
    termios raw = t.saved;
    // Raw mode also stops the terminal from turning Ctrl-C into SIGINT, so that key reaches the
    // door like the others.
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(t.in_fd, TCSAFLUSH, &raw) == 0) t.raw = true;
}

void terminal_give_back(Terminal& t) {
    if (t.drawn) write_all(t.out_fd, terminal_give_back_sequence);
    // TCSAFLUSH throws away keys typed but not yet read, so they do not land in the shell
    // afterwards.
    if (t.raw) tcsetattr(t.in_fd, TCSAFLUSH, &t.saved);
    t.raw = false;
}

// An unknown size, from a failed ioctl or zero columns, does not count as small. 80 x 25 passes,
// while 132 x 24 is small because of its rows.
bool small_terminal(int fd) {
    winsize size{};
    return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
           (size.ws_col < 80 || size.ws_row < 25);
}

// Why the relay stopped; monitor_viewer_main chooses the closing text and the exit code from it.
enum class Ending { detached, door_ended, door_closed, refused, terminal_gone, stopped };

// Lives as long as the connection, because the scanner must carry a message cut between two reads
// over to the next one.
struct Session {
    int fd = -1;
    MonitorScanner scanner;
    MonitorMessage end;     // the door's end message, when it came
    MonitorMessage refusal; // the door's refusal, when it came
};

// Door bytes: to the terminal, less the messages. False once the door has
// closed the connection.
bool from_door(Session& s, Terminal& t, Ending& ending) {
    char bytes[4096];
    const ssize_t n = read(s.fd, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
        // The reason for the close came in an earlier message, if at all. A refusal outranks an
        // end message, and with neither the door simply closed.
        ending = s.refusal.kind == MonitorMessage::Kind::refused ? Ending::refused
                 : s.end.kind == MonitorMessage::Kind::end       ? Ending::door_ended
                                                                 : Ending::door_closed;
        return false;
    }
    std::string shown;
    std::vector<std::string> messages;
    monitor_scan(s.scanner, std::string_view(bytes, static_cast<std::size_t>(n)), shown, messages);
    for (const std::string& text : messages) {
        MonitorMessage m = monitor_parse_message(text);
        // An end or refusal is only remembered here. Reading goes on until the door closes, so
        // picture bytes that follow are still shown.
        if (m.kind == MonitorMessage::Kind::end) s.end = m;
        if (m.kind == MonitorMessage::Kind::refused) s.refusal = m;
    }
    // A read that held only messages leaves drawn false, so a refused viewer does not send the
    // restoring sequence to a terminal it never drew on.
    if (!shown.empty()) {
        if (!write_all(t.out_fd, shown)) {
            ending = Ending::terminal_gone;
            return false;
        }
        t.drawn = true;
    }
    return true;
}

// Terminal bytes: to the door, up to Ctrl-]. False to stop.
bool from_terminal(Session& s, Terminal& t, Ending& ending) {
    char bytes[1024];
    const ssize_t n = read(t.in_fd, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
        ending = Ending::terminal_gone;
        return false;
    }
    std::string_view keys(bytes, static_cast<std::size_t>(n));
    const std::size_t detach_at = keys.find(monitor_detach_key);
    // Without the detach key detach_at is npos and all the keys go out. With "ab", Ctrl-], "c" the
    // door gets "ab" and the rest is dropped.
    if (!write_all(s.fd, keys.substr(0, detach_at))) {
        ending = Ending::door_closed;
        return false;
    }
    if (detach_at != std::string_view::npos) {
        ending = Ending::detached;
        return false;
    }
    return true;
}

// Runs until one side ends or a stop signal comes. from_door and from_terminal set ending whenever
// they return false, and it is only read then.
Ending relay(Session& s, Terminal& t) {
    Ending ending = Ending::stopped;
    bool keys_open = true;
    for (;;) {
        if (stop_signal != 0) return Ending::stopped;
        if (resized != 0) {
            // Cleared before the request is sent, so a resize that arrives during the write sets
            // it again and brings another redraw.
            resized = 0;
            if (!write_all(s.fd, monitor_redraw_request)) return Ending::door_closed;
        }
        // The door comes first, so that polling just one entry leaves out the keyboard.
        pollfd fds[2] = {{s.fd, POLLIN, 0}, {t.in_fd, POLLIN, 0}};
        const int n = poll(fds, keys_open ? 2 : 1, -1);
        if (n < 0) {
            // A signal woke the poll; the top of the loop looks at both flags.
            if (errno == EINTR) continue;
            return Ending::door_closed;
        }
        // A hangup also goes to read, so bytes the door sent before closing are shown before the
        // end is noticed.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !from_door(s, t, ending))
            return ending;
        if (keys_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            !from_terminal(s, t, ending)) {
            // Standard input at its end (not a terminal): watch on, type no more.
            if (ending != Ending::terminal_gone || isatty(t.in_fd)) return ending;
            // An input at its end stays readable, so keeping it in the poll would make the loop
            // spin.
            keys_open = false;
        }
    }
}

std::string refusal_text(const MonitorMessage& m, const std::string& path) {
    if (m.reason == "busy") return "varnel: another monitor is attached to " + path;
    if (m.reason == "user") return "varnel: the door at " + path + " does not take your user id";
    return "varnel: the door at " + path + " refused the monitor (" + m.reason + ")";
}

} // namespace

bool monitor_viewer_wanted(int argc, char** argv) {
    return argc >= 2 && std::string_view(argv[1]) == "--monitor";
}

std::string monitor_viewer_socket(int argc, char** argv, std::string& error) {
    std::string path;
    int node = -1;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--node" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            node = 0;
            for (char c : value) {
                if (c < '0' || c > '9' || node > 255) {
                    node = 256;
                    break;
                }
                node = node * 10 + (c - '0');
            }
            if (value.empty() || node > 255) {
                error = "--node takes a node number 0-255";
                return {};
            }
        } else if (path.empty() && !arg.starts_with("--")) {
            path = arg;
        } else {
            error = "unexpected argument " + std::string(arg);
            return {};
        }
    }
    if (path.empty()) {
        error = "--monitor needs the socket, or its directory and --node N";
        return {};
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string socket = monitor_socket_path(path, node < 0 ? 1 : node);
        if (socket.empty()) error = "the socket path in " + path + " is too long";
        return socket;
    }
    if (node >= 0) {
        error = "--node goes with a directory, and " + path + " is none";
        return {};
    }
    // sun_path holds the path and its terminating zero.
    constexpr std::size_t room = sizeof(sockaddr_un{}.sun_path);
    if (path.size() >= room) {
        error = "the socket path is " + std::to_string(path.size()) +
                " bytes long, more than a socket address holds (" + std::to_string(room - 1) + ")";
        return {};
    }
    return path;
}

// A signal number above 0 outranks the exit code; a negative exit code with no signal gives the
// plain sentence.
std::string monitor_viewer_end_text(int exit_code, int signal_number) {
    if (signal_number > 0) {
        const char* name = strsignal(signal_number);
        return "Door ended (signal " + std::to_string(signal_number) +
               (name != nullptr ? std::string(", ") + name : std::string()) + ").";
    }
    if (exit_code >= 0) return "Door ended (exit code " + std::to_string(exit_code) + ").";
    return "Door ended.";
}

// Attaches before touching the terminal mode, so usage and connection errors print normally.
// Returns 2 for bad arguments, 1 when it cannot attach or is refused, and 0 for the other endings.
int monitor_viewer_main(int argc, char** argv) {
    std::string error;
    const std::string path = monitor_viewer_socket(argc, argv, error);
    if (path.empty()) {
        std::fprintf(stderr,
                     "varnel: %s\nusage: varnel --monitor SOCKET | --monitor DIR [--node N]\n",
                     error.c_str());
        return 2;
    }
    install_signals();
    Session session;
    session.fd = connect_to(path, error);
    if (session.fd < 0) {
        std::fprintf(stderr, "varnel: cannot attach to %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    Terminal terminal;
    if (small_terminal(terminal.out_fd))
        std::fprintf(stderr,
                     "varnel: the terminal is smaller than 80 x 25; the picture is cut\r\n");
    terminal_raw(terminal);
    const Ending ending = relay(session, terminal);
    // Must come before the messages below: in raw mode a "\n" would not return to the first
    // column.
    terminal_give_back(terminal);
    close(session.fd);

    switch (ending) {
    case Ending::detached:
        std::printf("Detached from %s; the door goes on.\n", path.c_str());
        return 0;
    case Ending::door_ended:
        std::printf(
            "%s\n",
            monitor_viewer_end_text(session.end.exit_code, session.end.signal_number).c_str());
        return 0;
    case Ending::door_closed:
        std::printf("The door closed the monitor's connection.\n");
        return 0;
    case Ending::refused:
        std::fprintf(stderr, "%s\n", refusal_text(session.refusal, path).c_str());
        return 1;
    case Ending::terminal_gone:
        return 0;
    case Ending::stopped:
        std::fprintf(stderr, "varnel: monitor stopped by %s\n", strsignal(stop_signal));
        return 0;
    }
    return 0;
}
