// The machine queries behind the multitasker detection, and the idle calls
// each environment honours, as one record of operations. A DOS machine would
// answer them through its interrupts; Linux answers as a machine without any
// of them, and its idle calls are a short wait for input on the caller's line
// and the local keyboard. Tests feed the classification any answers.
#pragma once

#include <cstdint>

struct DosVersion {
    uint8_t major = 0; // AL of interrupt 21h function 30h; 10 and 20 in an OS/2 box
    uint8_t minor = 0; // AH
};

struct MachineQueries {
    DosVersion (*dos_version)();
    // AL after interrupt 21h, AX = 2B01h, CX = 4445h, DX = 5351h; FFh: no DESQview.
    uint8_t (*desqview_check)();
    // AL after interrupt 2Fh, AX = 1600h; 00h, 01h, 80h, FFh: no enhanced-mode Windows.
    uint8_t (*windows_check)();
    // BX after interrupt 21h, AX = 3306h: BL the true major, BH the true minor.
    uint16_t (*true_dos_version)();

    void (*desqview_pause)(); // interrupt 15h, AX = 101Ah, 1000h, 1025h
    void (*release_slice)();  // interrupt 2Fh, AX = 1680h
    void (*dos_idle)();       // interrupt 28h
};

extern const MachineQueries linux_machine;
void machine_use(const MachineQueries* machine); // null: the Linux machine
const MachineQueries& machine_current();

// How long one idle call waits for input on Linux.
constexpr int machine_idle_ms = 10;
