// Linux has no DOS, no DESQview and no Windows underneath: every query answers
// "not present". It has no DOS idle calls: the door waits for input instead.
#include "platform/machine.h"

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

const MachineQueries* current = &linux_machine;

} // namespace

const MachineQueries linux_machine = {no_dos_version, no_desqview, no_windows, no_true_version,
                                      nullptr};

void machine_use(const MachineQueries* machine) {
    current = machine ? machine : &linux_machine;
}
const MachineQueries& machine_current() {
    return *current;
}
