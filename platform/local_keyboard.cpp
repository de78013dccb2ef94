// The Linux keyboard: reads the sysop's terminal without blocking, feeds the
// key decoder and owns the clock of the lone-ESC timeout.
#include "platform/local_keyboard.h"

#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/key_decoder.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::size_t queue_room = 128;
// The terminal is read at most once a tick of the coarse clock (a few ms), so
// that passes that come fast (a flood on the line) cost no system call each;
// a key is still seen at once after an idle wait, which may have ended for it.
constexpr uint64_t read_interval_ms = 1;

struct LinuxKeyboard {
    int fd = -1;
    bool hung_up = false; // the terminal has gone: nothing more to read or wait on
    KeyDecoder decoder;
    uint8_t queue[queue_room] = {}; // decoded key bytes, a function key's two always together
    std::size_t head = 0, count = 0;
    uint64_t last_read_ms = 0;
    unsigned last_read_wakes = 0; // idle_wakes() at the last read
    uint64_t last_byte_ms = 0;
    bool read_once = false;
};

LinuxKeyboard keyboard;

void queue_keys(const KeyBytes& keys) {
    for (int i = 0; i < keys.count; ++i) {
        keyboard.queue[(keyboard.head + keyboard.count) % queue_room] = keys.bytes[i];
        ++keyboard.count;
    }
}

// Reads what the terminal has, without blocking, as far as the queue has room
// (each byte read gives at most two key bytes).
void read_terminal(uint64_t now) {
    LinuxKeyboard& k = keyboard;
    k.last_read_ms = now;
    k.last_read_wakes = idle_wakes();
    k.read_once = true;
    std::size_t room = (queue_room - k.count) / 2;
    if (room < 2) return;
    pollfd p{k.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if ((p.revents & POLLIN) == 0) {
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) k.hung_up = true;
        return;
    }
    uint8_t bytes[64];
    ssize_t got = read(k.fd, bytes, std::min(room - 1, sizeof bytes));
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
        k.hung_up = true;
        return;
    }
    if (got < 0) return;
    k.last_byte_ms = now;
    for (ssize_t i = 0; i < got; ++i) {
        KeyBytes keys;
        key_decoder_feed(k.decoder, bytes[i], keys);
        queue_keys(keys);
    }
}

void take_input() {
    LinuxKeyboard& k = keyboard;
    if (k.hung_up) return;
    uint64_t now = clock_coarse_ms();
    bool escape_due =
        key_decoder_waiting(k.decoder) && now - k.last_byte_ms >= key_escape_timeout_ms;
    // Before a timeout the terminal is always read: the rest of a sequence
    // may be waiting there.
    if (!k.read_once || escape_due || now - k.last_read_ms >= read_interval_ms ||
        k.last_read_wakes != idle_wakes())
        read_terminal(now);
    if (key_decoder_waiting(k.decoder) && now - k.last_byte_ms >= key_escape_timeout_ms) {
        KeyBytes keys;
        key_decoder_timeout(k.decoder, keys);
        queue_keys(keys);
    }
}

bool linux_key_ready() {
    if (keyboard.count == 0) take_input();
    return keyboard.count > 0;
}

uint8_t linux_read_key() {
    if (keyboard.count == 0) take_input();
    if (keyboard.count == 0) return 0;
    uint8_t key = keyboard.queue[keyboard.head];
    keyboard.head = (keyboard.head + 1) % queue_room;
    --keyboard.count;
    return key;
}

int linux_input_fd() {
    return keyboard.hung_up ? -1 : keyboard.fd;
}

int linux_wake_ms() {
    if (keyboard.hung_up) return -1;
    return key_decoder_wake_ms(keyboard.decoder, keyboard.last_byte_ms, clock_coarse_ms());
}

const Keyboard linux_keyboard = {linux_key_ready, linux_read_key, linux_input_fd, linux_wake_ms};

} // namespace

const Keyboard* local_keyboard_open(int fd) {
    if (fd < 0) return &no_keyboard;
    keyboard = LinuxKeyboard{};
    keyboard.fd = fd;
    return &linux_keyboard;
}
