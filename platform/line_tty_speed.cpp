// termios2 lives in the kernel's headers, which clash with <termios.h>: this
// file includes only them.
#include "platform/line_tty_speed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

bool line_tty_set_exact_speed(int fd, long bits_per_second) {
    if (bits_per_second <= 0) return false;
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    // Both speed fields, output and input, are emptied first; bits of the old speed left in them
    // would mix with BOTHER.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(bits_per_second);
    t.c_ospeed = static_cast<speed_t>(bits_per_second);
    int result;
    while ((result = ioctl(fd, TCSETS2, &t)) != 0 && errno == EINTR) {
    }
    // The ioctl can succeed though the driver settled on another speed, so the speed is read back;
    // on false tty_speed falls back to a standard constant. A failed read gives -1, which never
    // matches.
    return result == 0 && line_tty_speed(fd) == bits_per_second;
}

long line_tty_speed(int fd) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return -1;
    return static_cast<long>(t.c_ospeed);
}
