#include "platform/line_stream.h"

#include "platform/callbacks.h"
#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/private_writer.h"
#include "platform/signals.h"
#include "platform/write_out.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A write waits in slices, so that a signal that slips in between the check
// and the poll is seen soon; the wait itself costs no processor time.
constexpr int write_wait_slice_ms = 250;

bool peer_gone_error(int error) {
    return error != EAGAIN && error != EWOULDBLOCK && error != EINTR;
}

ssize_t read_some(LineStream& s, uint8_t* into, std::size_t room) {
    if (s.in_socket) return recv(s.in_fd, into, room, MSG_DONTWAIT);
    return read(s.in_fd, into, room);
}

bool non_blocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

// A blocking tty or pipe gets a writer of the stream's own; where none can be
// opened, writes block on it as the BBS's own would.
void take_writer(LineStream& s) {
    s.write_fd = s.out_fd;
    s.own_write_fd = false;
    if (s.out_socket || s.out_fd < 0 || non_blocking(s.out_fd)) return;
    const int own = open_private_writer(s.out_fd);
    if (own < 0) return;
    s.write_fd = own;
    s.own_write_fd = true;
}

void drop_writer(LineStream& s) {
    if (s.own_write_fd) close(s.write_fd);
    s.write_fd = -1;
    s.own_write_fd = false;
}

// True when the descriptor found nothing to read less than the interval ago,
// with no idle wait ended since.
bool looked_just_now(const LineStream& s, uint64_t now) {
    return s.looked_idle && now - s.idle_since_ms < line_stream_look_interval_ms &&
           s.idle_since_wakes == idle_wakes();
}

// Moves the waiting bytes to the front, so that the free room is one piece.
void compact(LineStream& s) {
    if (s.head == 0) return;
    for (std::size_t i = 0; i < s.count; ++i)
        s.buffer[i] = s.buffer[s.head + i];
    s.head = 0;
}

bool write_raw(LineStream& s, const uint8_t* bytes, std::size_t count) {
    std::string_view left(reinterpret_cast<const char*>(bytes), count);
    uint64_t moved_ms = clock_system_ms(); // when the last byte got out
    for (;;) {
        // A short or interrupted write ends the write when a signal of the
        // door is pending: the door is being ended.
        const std::size_t before = left.size();
        const int error = write_out(s.write_fd, left, s.out_socket, signal_pending);
        if (left.size() != before) moved_ms = clock_system_ms();
        if (error == 0) return true;
        if (error != EAGAIN && error != EWOULDBLOCK) return false; // EPIPE, ECONNRESET, EIO...
        // Full: wait for room, unless the door is being ended.
        if (signal_pending()) return false;
        pollfd p{s.write_fd, POLLOUT, 0};
        int ready = poll(&p, 1, write_wait_slice_ms);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
        // A whole slice without room: the peer has stopped reading.
        if (ready == 0 && platform_callbacks.write_give_up != nullptr &&
            platform_callbacks.write_give_up(clock_system_ms() - moved_ms))
            return false;
    }
}

} // namespace

bool is_socket(int fd) {
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void line_stream_attach(LineStream& s, int in_fd, int out_fd, bool telnet) {
    drop_writer(s);
    s.in_fd = in_fd;
    s.out_fd = out_fd;
    s.in_socket = is_socket(in_fd);
    s.out_socket = in_fd == out_fd ? s.in_socket : is_socket(out_fd);
    take_writer(s);
    s.telnet = telnet;
    s.telnet_input = TelnetInput{};
    s.gone = false;
    s.head = s.count = 0;
    s.looked_idle = false;
}

void line_stream_detach(LineStream& s) {
    drop_writer(s);
    s.in_fd = s.out_fd = -1;
    s.head = s.count = 0;
}

void line_stream_fill(LineStream& s) {
    if (s.gone || s.in_fd < 0) return;
    compact(s);
    std::size_t room = line_stream_buffer_size - s.count;
    if (room == 0) return;
    const uint64_t now = clock_system_ms();
    if (looked_just_now(s, now)) return;
    pollfd p{s.in_fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
        s.idle_since_ms = now;
        s.idle_since_wakes = idle_wakes();
        s.looked_idle = true;
        return;
    }
    s.looked_idle = false;
    if (p.revents & (POLLERR | POLLNVAL)) {
        s.gone = true;
        return;
    }
    // POLLHUP comes with the last bytes still readable: read them, then the
    // end of file.
    uint8_t raw[line_stream_buffer_size];
    uint8_t* into = s.telnet ? raw : s.buffer + s.count;
    ssize_t got = read_some(s, into, room);
    if (got == 0 || (got < 0 && peer_gone_error(errno))) {
        s.gone = true;
        return;
    }
    if (got < 0) return;
    std::size_t n = static_cast<std::size_t>(got);
    if (s.telnet) n = telnet_filter_input(s.telnet_input, raw, n, s.buffer + s.count);
    s.count += n;
}

bool line_stream_alive(LineStream& s) {
    if (!s.gone && s.count == 0) line_stream_fill(s);
    return !s.gone;
}

bool line_stream_byte_ready(LineStream& s) {
    if (s.count == 0) line_stream_fill(s);
    return s.count > 0;
}

int line_stream_receive(LineStream& s) {
    if (s.count == 0) line_stream_fill(s);
    if (s.count == 0) return -1;
    uint8_t byte = s.buffer[s.head++];
    if (--s.count == 0) s.head = 0;
    return byte;
}

bool line_stream_write(LineStream& s, const uint8_t* bytes, std::size_t count) {
    if (s.gone || s.out_fd < 0) return false;
    if (s.telnet && std::find(bytes, bytes + count, telnet_iac) != bytes + count) {
        s.escaped.resize(2 * count);
        count = telnet_escape_output(bytes, count, s.escaped.data());
        bytes = s.escaped.data();
    }
    const bool ok = write_raw(s, bytes, count);
    if (!ok) s.gone = true;
    return ok;
}

void line_stream_drain(int fd, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        if (signal_pending()) return;
        poll(nullptr, 0, 10);
    }
}

void line_discard_waiting_input(int fd) {
    if (isatty(fd)) {
        while (tcflush(fd, TCIFLUSH) != 0 && errno == EINTR) {
        }
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    // A pipe: read what it holds now, as much as it says it holds, so that
    // no read waits (its flags are the BBS's and stay as they are).
    uint8_t scrap[line_stream_buffer_size];
    for (;;) {
        pollfd look = {fd, POLLIN, 0};
        int waiting = 0;
        if (poll(&look, 1, 0) <= 0 || (look.revents & POLLIN) == 0) return;
        if (ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0) return;
        const ssize_t got =
            read(fd, scrap, std::min<std::size_t>(sizeof scrap, static_cast<std::size_t>(waiting)));
        if (got == 0 || (got < 0 && errno != EINTR)) return;
    }
}

bool line_stream_driver_alive(LineState* line) {
    return line_stream_alive(line_state_of<StreamLine>(line).stream);
}
bool line_stream_driver_byte_ready(LineState* line) {
    return line_stream_byte_ready(line_state_of<StreamLine>(line).stream);
}
int line_stream_driver_receive(LineState* line) {
    return line_stream_receive(line_state_of<StreamLine>(line).stream);
}
bool line_stream_driver_write(LineState* line, const uint8_t* bytes, std::size_t count) {
    return line_stream_write(line_state_of<StreamLine>(line).stream, bytes, count);
}
void line_stream_driver_detach(LineState* line) {
    line_stream_detach(line_state_of<StreamLine>(line).stream);
}
int line_stream_driver_input_fd(LineState* line) {
    return line_state_of<StreamLine>(line).stream.in_fd;
}
