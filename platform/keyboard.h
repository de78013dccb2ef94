// The sysop's local keyboard, as the PC's BIOS keys: a character byte (CP437),
// or 0 followed by a scan code for a key without a character (F1-F10 are
// 0x3B-0x44). Behind one record of operations; with no sysop terminal the
// keyboard is always empty.
#pragma once

#include <cstdint>

struct Keyboard {
    bool (*key_ready)();   // never blocks
    uint8_t (*read_key)(); // the next byte; call only when key_ready()
    int (*input_fd)();     // descriptor to wait on for keys, or -1
    // Milliseconds until the keyboard must be asked again though no byte
    // comes (a lone ESC waiting to become 27), or -1. Null: never.
    int (*wake_ms)() = nullptr;
};

extern const Keyboard no_keyboard;
void keyboard_use(const Keyboard* keyboard);

bool keyboard_key_ready();
uint8_t keyboard_read_key();
int keyboard_input_fd();

// Two keyboards as one: the sysop's terminal and the monitor. Keys come from
// either as they are typed, each key whole (a key without a character is its
// 0 and its scan code from the same keyboard). Its descriptor wakes a wait for
// a key on either; it is one of the two when only one has a descriptor.
const Keyboard* keyboard_pair(const Keyboard* first, const Keyboard* second);

// The keyboard in use's wake_ms, or -1.
int keyboard_wake_ms();
