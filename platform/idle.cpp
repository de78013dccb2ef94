#include "platform/idle.h"

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/line.h"

#include <poll.h>

namespace {

unsigned wakes = 0;

// The wait on the descriptors (the line's and the keyboard's) until end.
void wait_on(pollfd* fds, nfds_t count, uint64_t end) {
    for (;;) {
        const uint64_t now = clock_monotonic_ms();
        if (count == 0) {
            if (now < end) clock_sleep_ms(static_cast<unsigned>(end - now));
            return;
        }
        int ready = poll(fds, count, now < end ? static_cast<int>(end - now) : 0);
        if (ready <= 0) return; // the time is up, or a signal came
        // A keyboard that has hung up stays ready for ever: it is left out for
        // the rest of the wait, so that a dead terminal cannot turn the wait
        // into a spin. The line's hang-up ends the wait: the key wait's
        // carrier check sees it at once.
        nfds_t kept = 0;
        for (nfds_t i = 0; i < count; ++i) {
            const short revents = fds[i].revents;
            if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
                if (fds[i].fd == line_input_fd()) return;
                continue;
            }
            if (revents & POLLIN) return;
            fds[kept++] = fds[i];
        }
        count = kept;
    }
}

} // namespace

void idle_wait(int milliseconds) {
    // Every look taken before this is out of date once it returns; so is one
    // of a wait that does not wait (a keyboard whose look is due).
    ++wakes;
    const int keyboard_ms = keyboard_wake_ms();
    if (keyboard_ms >= 0 && keyboard_ms < milliseconds) milliseconds = keyboard_ms;
    const int line_ms = line_wake_ms();
    if (line_ms >= 0 && line_ms < milliseconds) milliseconds = line_ms;
    if (milliseconds <= 0) return;
    pollfd fds[2];
    nfds_t count = 0;
    for (int fd : {line_input_fd(), keyboard_input_fd()})
        if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
    if (count == 0)
        clock_sleep_ms(static_cast<unsigned>(milliseconds));
    else
        wait_on(fds, count, clock_monotonic_ms() + static_cast<uint64_t>(milliseconds));
}

unsigned idle_wakes() {
    return wakes;
}
