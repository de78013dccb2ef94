// Keys from the caller's line and the sysop's local keyboard. The local
// keyboard is also the sysop's control panel: its function keys are carried
// out as sysop commands, never returned as keys. While door_read_key waits it
// watches over the call: the carrier on every pass, the status line and the
// time limit, and the idle release of the processor.
#pragma once

#include <cstdint>

struct InputState {
    bool last_key_remote = false; // the last pass took a byte from the line
    int16_t wait_passes = 0;      // passes of the current wait
    bool in_chat = false;         // the sysop chat runs
};

extern InputState input_state;

// Whether a key waits on either side; consumes, waits for and checks nothing.
bool door_key_ready();
// Waits for one key and returns it: never 0, 1 or 14. May end the program.
uint8_t door_read_key();

// One wait: passes until a key (never 0); the queued output is sent before
// the wait first waits (and at its start when output_flush_overdue).
// Function keys are carried out on the way.
uint8_t wait_for_key();
// A key from the local keyboard as it comes: its character code, or 0 and
// the number 1-10 of the function key F1-F10 (0 for any other key without a
// character).
struct LocalKey {
    uint8_t character = 0;
    int function_key = 0;
};
LocalKey take_local_key();
// A key from the local keyboard; 0 when it was a key without a character code
// (a function key is carried out, any other such key is dropped).
uint8_t read_local_key();
// Carries out the sysop's F-key command 1-10: 3 after a chat, else 0.
uint8_t sysop_command(int command);
