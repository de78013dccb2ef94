#include "platform/idle.h"

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/serial.h"

#include <cerrno>
#include <poll.h>

void idle_wait(int milliseconds) {
    if (milliseconds <= 0) return;
    pollfd fds[2];
    nfds_t count = 0;
    for (int fd : {serial_input_fd(), keyboard_input_fd()})
        if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
    if (count == 0) {
        clock_sleep_ms(static_cast<unsigned>(milliseconds));
        return;
    }
    const uint64_t end = clock_monotonic_ms() + static_cast<uint64_t>(milliseconds);
    for (;;) {
        uint64_t now = clock_monotonic_ms();
        if (count == 0) {
            if (now < end) clock_sleep_ms(static_cast<unsigned>(end - now));
            return;
        }
        int ready = poll(fds, count, now < end ? static_cast<int>(end - now) : 0);
        if (ready <= 0) return; // the time is up, or a signal came
        // A descriptor that has hung up stays ready for ever: it is left out
        // for the rest of the wait, so that a dead line or terminal cannot
        // turn the wait into a spin. The key wait's carrier check and reads
        // see the hang-up (and any last bytes) a few milliseconds later.
        nfds_t kept = 0;
        for (nfds_t i = 0; i < count; ++i) {
            const short revents = fds[i].revents;
            if (revents & (POLLHUP | POLLERR | POLLNVAL)) continue;
            if (revents & POLLIN) return;
            fds[kept++] = fds[i];
        }
        count = kept;
    }
}
