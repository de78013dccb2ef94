// The door's side of the sysop monitor. What the attached monitor was sent is
// kept as the picture it shows once all queued bytes arrive (a ShownPicture);
// the next frame is the renderer's difference from it. Queued bytes are never
// cut, so the monitor's picture is always a whole frame behind at worst.
#include "platform/monitor.h"

#include "platform/clock.h"
#include "platform/door_log.h"
#include "platform/files.h"
#include "platform/idle.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/write_out.h"
#include "platform/pure/key_decoder.h"
#include "platform/pure/local_screen.h"
#include "platform/pure/monitor_protocol.h"
#include "platform/pure/shown_picture.h"
#include "platform/pure/terminal_render.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How often the key wait's passes look at the sockets: once a tick of the
// coarse clock keeps passes that come fast free of system calls, and a key is
// still seen at once after an idle wait, which may have ended for it.
constexpr uint64_t poll_interval_ms = 1;
// How long the door's end waits for a slow monitor to take its last bytes.
constexpr int end_wait_ms = 300;

struct Monitor {
    int listen_fd = -1;
    std::string path;
    dev_t socket_dev = 0; // the socket file that is ours to remove
    ino_t socket_ino = 0;
    bool exit_hook_installed = false;

    int fd = -1;                // the attached monitor, or -1
    std::string pending;        // bytes queued for it that it has not taken yet
    uint64_t stalled_since = 0; // when pending last stopped draining; 0: it drains
    ShownPicture picture;
    uint64_t last_frame_ms = 0;
    uint64_t last_poll_ms = 0;
    unsigned last_poll_wakes = 0; // idle_wakes() at the last look
    bool polled = false;

    KeyQueue keys;
    MonitorRequestMatcher request;
};

Monitor monitor;

// The socket file for a signal's handler to remove, as a plain copy of the
// path: set while the door listens, empty otherwise.
struct SocketAtSignal {
    volatile std::sig_atomic_t armed = 0;
    char path[sizeof(sockaddr_un{}.sun_path)] = {};
    dev_t dev = 0;
    ino_t ino = 0;
};
SocketAtSignal socket_at_signal;

// Only the file this door made: not one another door has put there since.
bool socket_file_is_ours(const char* path, dev_t dev, ino_t ino) {
    struct stat st {};
    return lstat(path, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
}

void remove_socket_at_signal() {
    SocketAtSignal& s = socket_at_signal;
    if (s.armed == 0) return;
    s.armed = 0;
    if (socket_file_is_ours(s.path, s.dev, s.ino)) unlink(s.path);
}

void arm_socket_at_signal(const std::string& path, dev_t dev, ino_t ino) {
    SocketAtSignal& s = socket_at_signal;
    s.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    path.copy(s.path, sizeof s.path - 1);
    s.path[std::min(path.size(), sizeof s.path - 1)] = '\0';
    s.dev = dev;
    s.ino = ino;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s.armed = 1;
    signals_add_give_back(remove_socket_at_signal);
}

void note(const std::string& text) {
    door_log_write(DoorLogEvent::note, "monitor off: " + text);
}

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Sends what it can without waiting; false when the monitor has gone.
bool send_some(int fd, std::string& bytes) {
    std::string_view left = bytes;
    const int error = write_out(fd, left, true, nullptr);
    bytes.erase(0, bytes.size() - left.size());
    return error == 0 || error == EAGAIN || error == EWOULDBLOCK;
}

// Tells a monitor the door does not take why, and closes it.
void refuse(int fd, std::string_view reason) {
    std::string message = monitor_refused_message(reason);
    send_some(fd, message);
    close(fd);
}

void detach() {
    Monitor& m = monitor;
    if (m.fd < 0) return;
    close(m.fd);
    m.fd = -1;
    m.pending.clear();
    shown_picture_forget(m.picture);
    m.stalled_since = 0;
    m.keys.decoder = KeyDecoder{};
    m.request = MonitorRequestMatcher{};
}

// Moves queued bytes on; a monitor that has gone or has taken nothing for
// too long is let go.
void drain(uint64_t now) {
    Monitor& m = monitor;
    if (m.fd < 0 || m.pending.empty()) return;
    const std::size_t before = m.pending.size();
    if (!send_some(m.fd, m.pending)) return detach();
    if (m.pending.empty() || m.pending.size() < before)
        m.stalled_since = m.pending.empty() ? 0 : now;
    else if (m.stalled_since == 0)
        m.stalled_since = now;
    else if (now - m.stalled_since >= static_cast<uint64_t>(monitor_stall_limit_ms))
        detach();
}

// The frame that brings the monitor up to date, unless it still has bytes to
// take: then this frame is skipped and the next one carries its changes.
void send_frame(uint64_t now) {
    Monitor& m = monitor;
    if (m.fd < 0) return;
    drain(now);
    if (m.fd < 0 || !m.pending.empty()) return;
    m.last_frame_ms = now;
    std::string bytes = shown_picture_advance(m.picture, local_screen, terminal_take_sequence);
    if (bytes.empty()) return;
    m.pending = std::move(bytes);
    drain(now);
}

// Only the door's own user id and root may watch and type.
bool peer_allowed(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    return peer.uid == 0 || peer.uid == geteuid();
}

void accept_waiting(uint64_t now) {
    Monitor& m = monitor;
    for (;;) {
        const int fd = accept4(m.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return; // EAGAIN: nobody waits; anything else: try again next time
        }
        if (!peer_allowed(fd)) {
            refuse(fd, "user");
        } else if (m.fd >= 0) {
            refuse(fd, "busy");
        } else {
            m.fd = fd;
            shown_picture_forget(m.picture); // the whole picture first
            send_frame(now);
        }
    }
}

// Reads what the monitor typed, as far as the key queue has room (one byte
// gives at most two key bytes).
void read_keys(uint64_t now) {
    Monitor& m = monitor;
    if (m.fd < 0) return;
    const std::size_t room = key_queue_bytes_room(m.keys);
    if (room > 0) {
        uint8_t bytes[64];
        const ssize_t got = recv(m.fd, bytes, std::min(room, sizeof bytes), MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return detach(); // the monitor has detached
        for (ssize_t i = 0; i < got; ++i)
            if (monitor_request_feed(m.request, static_cast<char>(bytes[i])))
                shown_picture_forget(m.picture);
        if (got > 0) key_queue_feed(m.keys, bytes, static_cast<std::size_t>(got), now);
    }
    key_queue_check_timeout(m.keys, now);
}

void service(uint64_t now) {
    Monitor& m = monitor;
    m.last_poll_ms = now;
    m.last_poll_wakes = idle_wakes();
    m.polled = true;
    read_keys(now); // first, so that a monitor that has gone frees its place
    accept_waiting(now);
    drain(now);
}

bool monitor_key_ready() {
    monitor_poll();
    return monitor.keys.count > 0;
}

uint8_t monitor_read_key() {
    Monitor& m = monitor;
    if (m.keys.count == 0) monitor_poll();
    return key_queue_take(m.keys);
}

int monitor_input_fd() {
    return monitor.fd >= 0 ? monitor.fd : monitor.listen_fd;
}

int monitor_wake_ms() {
    return key_queue_wake_ms(monitor.keys, clock_coarse_ms());
}

const Keyboard monitor_keyboard_device = {monitor_key_ready, monitor_read_key, monitor_input_fd,
                                          monitor_wake_ms};

// A socket file in the way: replaced when its door has gone, else kept.
bool clear_stale(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        note("cannot look at " + path + " (" + std::strerror(errno) + ")");
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        note(path + " is in the way and is not a socket; it is left alone");
        return false;
    }
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return false;
    const sockaddr_un address = address_of(path);
    const bool alive =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS;
    close(probe);
    if (alive) {
        note("another door already listens on " + path);
        return false;
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        note("cannot remove the stale " + path + " (" + std::strerror(errno) + ")");
        return false;
    }
    return true;
}

int listen_on(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const sockaddr_un address = address_of(path);
    // The file is made 0600 from the start: no moment in which another user
    // could connect.
    const mode_t old_mask = umask(0177);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bind_error = errno;
    umask(old_mask);
    if (bound != 0 || listen(fd, 4) != 0) {
        const int error = bound != 0 ? bind_error : errno;
        if (bound == 0) unlink(path.c_str());
        close(fd);
        errno = error;
        return -1;
    }
    // Never follows a link that someone put there since.
    fchmodat(AT_FDCWD, path.c_str(), 0600, AT_SYMLINK_NOFOLLOW);
    return fd;
}

void close_at_exit() {
    monitor_close();
}

} // namespace

bool monitor_start(std::string_view dir, int node) {
    Monitor& m = monitor;
    if (m.listen_fd >= 0) return true;
    const std::string path = monitor_socket_path(files_linux_path(dir), node);
    if (path.empty()) {
        note("the socket path in " + std::string(dir) + " is too long for a Unix socket");
        return false;
    }
    if (!clear_stale(path)) return false;
    // From the socket file's making until a signal's handler knows to remove
    // it, no signal is taken: one that ends the door at once in between would
    // leave the file behind. A signal that comes meanwhile is taken after.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    const int fd = listen_on(path);
    const int listen_error = errno;
    if (fd >= 0) {
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0) {
            m.socket_dev = st.st_dev;
            m.socket_ino = st.st_ino;
        }
        m.listen_fd = fd;
        m.path = path;
        arm_socket_at_signal(path, m.socket_dev, m.socket_ino);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        note("cannot listen on " + path + " (" + std::strerror(listen_error) + ")");
        return false;
    }
    if (!m.exit_hook_installed) {
        // A safety net for an end that bypasses the door's own shutdown.
        std::atexit(close_at_exit);
        m.exit_hook_installed = true;
    }
    return true;
}

const std::string& monitor_path() {
    return monitor.path;
}
bool monitor_listening() {
    return monitor.listen_fd >= 0;
}
bool monitor_attached() {
    return monitor.fd >= 0;
}

void monitor_poll() {
    Monitor& m = monitor;
    if (m.listen_fd < 0) return;
    const uint64_t now = clock_coarse_ms();
    if (m.polled && now - m.last_poll_ms < poll_interval_ms && m.last_poll_wakes == idle_wakes())
        return;
    service(now);
    if (m.fd >= 0 && now - m.last_frame_ms >= static_cast<uint64_t>(monitor_refresh_interval_ms))
        send_frame(now);
}

void monitor_refresh() {
    if (monitor.listen_fd < 0) return;
    const uint64_t now = clock_coarse_ms();
    service(now);
    send_frame(now);
}

const Keyboard* monitor_keyboard() {
    return &monitor_keyboard_device;
}

void monitor_close() {
    Monitor& m = monitor;
    if (m.listen_fd < 0) return;
    if (m.fd >= 0) {
        const uint64_t now = clock_coarse_ms();
        send_frame(now);
        if (m.fd >= 0) {
            // The door's own ends (a hang-up's lost carrier too) know their
            // code; a signal that ended it is named instead.
            const int code = program_exit_code;
            m.pending += monitor_end_message(code, code >= 0 ? 0 : pending_signal());
            const uint64_t deadline = now + end_wait_ms;
            for (;;) {
                if (!send_some(m.fd, m.pending) || m.pending.empty()) break;
                const uint64_t t = clock_coarse_ms();
                if (t >= deadline) break;
                pollfd p{m.fd, POLLOUT, 0};
                poll(&p, 1, static_cast<int>(deadline - t));
            }
        }
        detach();
    }
    close(m.listen_fd);
    m.listen_fd = -1;
    if (socket_file_is_ours(m.path.c_str(), m.socket_dev, m.socket_ino)) unlink(m.path.c_str());
    socket_at_signal.armed = 0;
    m.path.clear();
}
