// Linux has no DOS, no DESQview and no Windows underneath: every query answers
// "not present", and every idle call is the same wait for input.
#include "platform/machine.h"

#include "platform/idle.h"

namespace {

DosVersion no_dos_version() {
    return {};
}
uint8_t no_desqview() {
    return 0xFF;
}
uint8_t no_windows() {
    return 0x00;
}
uint16_t no_true_version() {
    return 0;
}

// Sleeps until a byte on the line or a key comes, or idle_ms pass, so that a
// door waiting for a key uses no processor time and still sees the key at
// once.
void linux_idle(int idle_ms) {
    idle_wait(idle_ms);
}

const MachineQueries* current = &linux_machine;

} // namespace

const MachineQueries linux_machine = {no_dos_version, no_desqview, no_windows, no_true_version,
                                      linux_idle,     linux_idle,  linux_idle};

void machine_use(const MachineQueries* machine) {
    current = machine ? machine : &linux_machine;
}
const MachineQueries& machine_current() {
    return *current;
}
