// Linux has no DOS, no DESQview and no Windows underneath: every query answers
// "not present", and every idle call is the same short wait.
#include "platform/machine.h"

#include "platform/keyboard.h"
#include "platform/serial.h"

#include <cerrno>
#include <ctime>
#include <poll.h>

namespace {

DosVersion no_dos_version() { return {}; }
uint8_t no_desqview() { return 0xFF; }
uint8_t no_windows() { return 0x00; }
uint16_t no_true_version() { return 0; }

void sleep_for(int milliseconds) {
    timespec left{0, static_cast<long>(milliseconds) * 1000000L};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &left, nullptr);
}

// Waits up to machine_idle_ms for a byte on the line or a key, so that a door
// waiting for a key uses next to no processor time and still sees the key at
// once. A descriptor that reports only an error or a hang-up would wake the
// wait at once on every call; the wait then sleeps its time out instead and
// leaves the lost line to the carrier check.
void linux_idle() {
    pollfd fds[2];
    nfds_t count = 0;
    for (int fd : {serial_input_fd(), keyboard_input_fd()})
        if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    if (count == 0) return sleep_for(machine_idle_ms);
    int ready = poll(fds, count, machine_idle_ms);
    if (ready <= 0) return; // time out, or a signal that the caller acts on
    for (nfds_t i = 0; i < count; ++i)
        if ((fds[i].revents & POLLIN) != 0) return;
    sleep_for(machine_idle_ms);
}

const MachineQueries* current = &linux_machine;

} // namespace

const MachineQueries linux_machine = {no_dos_version, no_desqview, no_windows, no_true_version,
                                      linux_idle,     linux_idle,  linux_idle};

void machine_use(const MachineQueries* machine) { current = machine ? machine : &linux_machine; }
const MachineQueries& machine_current() { return *current; }
