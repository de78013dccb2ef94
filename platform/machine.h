// The machine queries behind the multitasker detection, as one record of
// operations. A DOS machine would answer them through its interrupts; Linux
// answers as a machine without any of them. Tests feed the classification
// any answers, and may give a machine the DOS idle calls to see which one
// each class makes.
#pragma once

#include <cstdint>

struct DosVersion {
    uint8_t major = 0; // AL of interrupt 21h function 30h; 10 and 20 in an OS/2 box
    uint8_t minor = 0; // AH
};

// The idle calls of a DOS machine. idle_ms is how long the door has nothing
// to do at most: a DOS call gives up its slice whatever it says.
struct DosIdleCalls {
    void (*desqview_pause)(int idle_ms); // interrupt 15h, AX = 101Ah, 1000h, 1025h
    void (*release_slice)(int idle_ms);  // interrupt 2Fh, AX = 1680h
    void (*dos_idle)(int idle_ms);       // interrupt 28h
};

struct MachineQueries {
    DosVersion (*dos_version)();
    // AL after interrupt 21h, AX = 2B01h, CX = 4445h, DX = 5351h; FFh: no DESQview.
    uint8_t (*desqview_check)();
    // AL after interrupt 2Fh, AX = 1600h; 00h, 01h, 80h, FFh: no enhanced-mode Windows.
    uint8_t (*windows_check)();
    // BX after interrupt 21h, AX = 3306h: BL the true major, BH the true minor.
    uint16_t (*true_dos_version)();

    // Null on Linux, which has none: its idle call is the wait for input.
    const DosIdleCalls* idle_calls;
};

extern const MachineQueries linux_machine;
void machine_use(const MachineQueries* machine); // null: the Linux machine
const MachineQueries& machine_current();

// How long an idle call waits for input on Linux when its caller has no
// better bound (the key wait's bound is the clock's next second).
constexpr int machine_idle_ms = 10;
