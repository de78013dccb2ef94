// The sysop's terminal. The renderer says what to send; this is the one place
// that writes it. Writes go through a descriptor of our own for the same tty,
// opened non-blocking, so that a terminal that stops reading can never block
// the door (setting O_NONBLOCK on out_fd itself would change it for the shell
// that shares it).
#include "platform/sysop_terminal.h"

#include "platform/clock.h"
#include "platform/private_writer.h"
#include "platform/signals.h"
#include "platform/write_out.h"
#include "platform/pure/local_screen.h"
#include "platform/pure/shown_picture.h"
#include "platform/pure/terminal_render.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// How long one frame may wait for a terminal that takes no bytes.
constexpr int frame_wait_ms = 1000;
constexpr int give_back_wait_ms = 500;
// Without a non-blocking descriptor, bytes go in pieces small enough for the
// room a tty reports as writable.
constexpr std::size_t blocking_piece = 256;

struct SysopTerminal {
    bool open = false;    // the door holds the terminal
    bool gone = false;    // a write failed for good: nothing more is written
    bool stalled = false; // the last frame was cut off; the terminal takes no bytes
    int in_fd = -1;
    int out_fd = -1;
    int write_fd = -1; // where the bytes go: our own non-blocking descriptor, or out_fd
    bool own_write_fd = false;
    bool input_tty = false; // in_fd is a tty whose mode was saved in saved_mode
    termios saved_mode{};
    ShownPicture picture;
};

SysopTerminal terminal;
bool exit_hook_installed = false;

// What a signal's handler needs to give the terminal back, apart from the
// terminal's record (which is assigned whole when it is taken): plain values,
// complete before armed is set.
struct SignalGiveBackState {
    volatile std::sig_atomic_t armed = 0;
    volatile std::sig_atomic_t write_fd = -1; // -1: nothing is written (none yet, or gone)
    volatile std::sig_atomic_t own_write_fd = 0;
    int in_fd = -1;
    bool input_tty = false;
    termios saved_mode{};
};
SignalGiveBackState at_signal;

enum class WriteResult { written, stalled, gone };

// Waits until fd takes bytes: true when it does, false on a timeout; a hung
// up terminal counts as taking bytes, so that the write finds out.
bool wait_writable(int fd, uint64_t deadline) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        int n = poll(&p, 1, clock_system_ms_until(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return true;
    }
}

// Ends a write loop after its first write.
bool one_write_only() {
    return true;
}

// All the bytes to fd, retried on EINTR and partial writes, within wait_ms.
// non_blocking: fd is our own non-blocking descriptor. Only async-signal-safe
// calls: a signal's handler gives the terminal back with it.
WriteResult write_all_to(int fd, bool non_blocking, std::string_view bytes, int wait_ms) {
    const uint64_t deadline = clock_system_ms() + static_cast<uint64_t>(wait_ms);
    while (!bytes.empty()) {
        // A blocking descriptor takes one write at a time, of a piece at the
        // most, each after a wait for room.
        if (!non_blocking && !wait_writable(fd, deadline)) return WriteResult::stalled;
        std::string_view piece = non_blocking ? bytes : bytes.substr(0, blocking_piece);
        const std::size_t size = piece.size();
        const int error = write_out(fd, piece, false, non_blocking ? nullptr : one_write_only);
        bytes.remove_prefix(size - piece.size());
        if (error == 0 || error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (!wait_writable(fd, deadline)) return WriteResult::stalled;
            continue;
        }
        return WriteResult::gone; // EIO, EPIPE, EBADF, ENXIO: the terminal is not there any more
    }
    return WriteResult::written;
}

WriteResult write_all(std::string_view bytes, int wait_ms) {
    return write_all_to(terminal.write_fd, terminal.own_write_fd, bytes, wait_ms);
}

void set_mode(int fd, const termios& mode) {
    while (tcsetattr(fd, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
}

// Sends a frame (the picture counts as shown already) and keeps what follows
// from it. A frame that is cut off may
// leave a sequence or a glyph unfinished; the next frame begins with ESC,
// which ends either, and draws every cell.
void send_frame(std::string_view bytes) {
    switch (write_all(bytes, frame_wait_ms)) {
    case WriteResult::written:
        terminal.stalled = false;
        break;
    case WriteResult::stalled:
        shown_picture_forget(terminal.picture);
        terminal.stalled = true;
        break;
    case WriteResult::gone:
        terminal.gone = true;
        at_signal.write_fd = -1;
        break;
    }
}

void restore_at_exit() {
    sysop_terminal_restore();
}

// A signal ends the door at once: its mode, a visible cursor, default
// colours and autowrap come back, without the last picture.
void restore_at_signal() {
    if (at_signal.armed == 0) return;
    at_signal.armed = 0;
    const int fd = at_signal.write_fd;
    if (fd >= 0)
        write_all_to(fd, at_signal.own_write_fd != 0, terminal_give_back_sequence,
                     give_back_wait_ms);
    if (at_signal.input_tty) set_mode(at_signal.in_fd, at_signal.saved_mode);
}

void arm_restore_at_signal() {
    at_signal.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    at_signal.in_fd = terminal.in_fd;
    at_signal.input_tty = terminal.input_tty;
    at_signal.saved_mode = terminal.saved_mode;
    at_signal.write_fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    at_signal.armed = 1;
    signals_add_give_back(restore_at_signal);
}

} // namespace

bool sysop_terminal_open(int in_fd, int out_fd) {
    if (terminal.open) return true;
    if (!isatty(out_fd)) return false;
    // A background job that touched the terminal's mode would be stopped.
    pid_t foreground = tcgetpgrp(out_fd);
    if (foreground >= 0 && foreground != getpgrp()) return false;

    terminal = SysopTerminal{};
    terminal.in_fd = in_fd;
    terminal.out_fd = out_fd;
    terminal.input_tty = isatty(in_fd) && tcgetattr(in_fd, &terminal.saved_mode) == 0;
    arm_restore_at_signal(); // before the mode changes
    if (terminal.input_tty) {
        termios raw = terminal.saved_mode;
        cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        set_mode(in_fd, raw);
    }
    terminal.write_fd = open_private_writer(out_fd);
    terminal.own_write_fd = terminal.write_fd >= 0;
    if (!terminal.own_write_fd) terminal.write_fd = out_fd;
    terminal.open = true;
    at_signal.own_write_fd = terminal.own_write_fd ? 1 : 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    at_signal.write_fd = terminal.write_fd;
    if (!exit_hook_installed) {
        // A safety net for an end that bypasses the door's own shutdown.
        std::atexit(restore_at_exit);
        exit_hook_installed = true;
    }
    shown_picture_forget(terminal.picture);
    send_frame(shown_picture_advance(terminal.picture, local_screen, terminal_take_sequence));
    return true;
}

bool sysop_terminal_present() {
    return terminal.open && !terminal.gone;
}

void sysop_terminal_refresh() {
    if (!sysop_terminal_present()) return;
    // While the terminal takes no bytes, frames are skipped rather than waited for.
    if (terminal.stalled && !wait_writable(terminal.write_fd, 0)) return;
    const std::string bytes = shown_picture_advance(terminal.picture, local_screen);
    if (!bytes.empty()) send_frame(bytes);
}

void sysop_terminal_redraw() {
    shown_picture_forget(terminal.picture);
}

void sysop_terminal_restore() {
    if (!terminal.open) return;
    sysop_terminal_refresh();
    terminal.open = false;
    if (!terminal.gone) {
        write_all(terminal_give_back_sequence, give_back_wait_ms);
    }
    if (terminal.input_tty) set_mode(terminal.in_fd, terminal.saved_mode);
    // A signal until here gives the terminal back again, which does no harm.
    at_signal.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (terminal.own_write_fd) close(terminal.write_fd);
    terminal.write_fd = -1;
    terminal.own_write_fd = false;
}

int sysop_terminal_input_fd() {
    return sysop_terminal_present() && terminal.input_tty ? terminal.in_fd : -1;
}

bool sysop_terminal_is_shell_job(int fd) {
    if (!isatty(fd)) return false;
    const pid_t session = getsid(0);
    const pid_t group = getpgrp();
    return session >= 0 && tcgetsid(fd) == session && tcgetpgrp(fd) == group && group != session;
}
