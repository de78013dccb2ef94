// What the line drivers share: the remembered terminal settings. A signal
// that ends the door at once gives them back from its handler: an entry's
// settings are complete before its fd is set, and giving back is tcsetattr
// alone.
#include "platform/line_drivers.h"

#include "platform/line_termios.h"
#include "platform/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// Few descriptors ever change: standard input and output, one device.
struct Saved {
    volatile std::sig_atomic_t fd = -1;
    termios settings{};
};
Saved saved[4];

void give_back(Saved& entry) {
    // Not TCSADRAIN: a peer that does not read must not hold the exit.
    while (tcsetattr(entry.fd, TCSANOW, &entry.settings) != 0 && errno == EINTR) {
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    entry.fd = -1;
}

} // namespace

bool line_termios_save(int fd) {
    if (line_termios_saved(fd) != nullptr) return true;
    termios now{};
    if (fd < 0 || tcgetattr(fd, &now) != 0) return false;
    for (Saved& entry : saved) {
        if (entry.fd >= 0) continue;
        entry.settings = now;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        entry.fd = fd;
        signals_add_give_back(line_restore_all);
        return true;
    }
    return false; // no room: the settings are not changed then
}

void line_termios_restore(int fd) {
    for (Saved& entry : saved)
        if (entry.fd == fd && fd >= 0) give_back(entry);
}

const termios* line_termios_saved(int fd) {
    for (const Saved& entry : saved)
        if (entry.fd == fd && fd >= 0) return &entry.settings;
    return nullptr;
}

void line_termios_make_raw(termios& t) {
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE);
    t.c_cflag |= CS8 | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void line_restore_all() {
    for (Saved& entry : saved)
        if (entry.fd >= 0) give_back(entry);
}
