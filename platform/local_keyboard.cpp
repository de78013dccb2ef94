// The Linux keyboard: reads the sysop's terminal without blocking, feeds the
// key decoder and owns the clock of the lone-ESC timeout.
#include "platform/local_keyboard.h"

#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/pure/key_decoder.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// The terminal is read at most once a tick of the coarse clock (a few ms), so
// that passes that come fast (a flood on the line) cost no system call each;
// a key is still seen at once after an idle wait, which may have ended for it.
constexpr uint64_t read_interval_ms = 1;

struct LinuxKeyboard {
    int fd = -1;
    bool hung_up = false; // the terminal has gone: nothing more to read or wait on
    KeyQueue keys;
    uint64_t last_read_ms = 0;
    unsigned last_read_wakes = 0; // idle_wakes() at the last read
    bool read_once = false;
};

LinuxKeyboard keyboard;

// Reads what the terminal has, without blocking, as far as the queue has room
// (each byte read gives at most two key bytes).
void read_terminal(uint64_t now) {
    LinuxKeyboard& k = keyboard;
    k.last_read_ms = now;
    k.last_read_wakes = idle_wakes();
    k.read_once = true;
    const std::size_t room = key_queue_bytes_room(k.keys);
    if (room == 0) return;
    pollfd p{k.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if ((p.revents & POLLIN) == 0) {
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) k.hung_up = true;
        return;
    }
    uint8_t bytes[64];
    ssize_t got = read(k.fd, bytes, std::min(room, sizeof bytes));
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
        k.hung_up = true;
        return;
    }
    if (got < 0) return;
    key_queue_feed(k.keys, bytes, static_cast<std::size_t>(got), now);
}

void take_input() {
    LinuxKeyboard& k = keyboard;
    if (k.hung_up) return;
    uint64_t now = clock_coarse_ms();
    const bool escape_due = key_queue_timeout_due(k.keys, now);
    // Before a timeout the terminal is always read: the rest of a sequence
    // may be waiting there.
    if (!k.read_once || escape_due || now - k.last_read_ms >= read_interval_ms ||
        k.last_read_wakes != idle_wakes())
        read_terminal(now);
    key_queue_check_timeout(k.keys, now);
}

bool linux_key_ready() {
    if (keyboard.keys.count == 0) take_input();
    return keyboard.keys.count > 0;
}

uint8_t linux_read_key() {
    if (keyboard.keys.count == 0) take_input();
    return key_queue_take(keyboard.keys);
}

int linux_input_fd() {
    return keyboard.hung_up ? -1 : keyboard.fd;
}

int linux_wake_ms() {
    if (keyboard.hung_up) return -1;
    return key_queue_wake_ms(keyboard.keys, clock_coarse_ms());
}

const Keyboard linux_keyboard = {linux_key_ready, linux_read_key, linux_input_fd, linux_wake_ms};

} // namespace

const Keyboard* local_keyboard_open(int fd) {
    if (fd < 0) return &no_keyboard;
    keyboard = LinuxKeyboard{};
    keyboard.fd = fd;
    return &linux_keyboard;
}
