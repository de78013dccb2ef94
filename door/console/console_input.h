// Keys from the caller's line and the sysop's local keyboard. The local
// keyboard is also the sysop's control panel: its function keys are carried
// out as sysop commands, never returned as keys.
#pragma once

#include <cstdint>

struct InputState {
    bool last_key_remote = false; // the last pass took a byte from the line
    int16_t wait_passes = 0;      // passes of the current wait
    bool in_chat = false;         // the sysop chat runs
    int16_t time_adjust = 0;      // minutes added by F7 and taken by F8
};

extern InputState input_state;

// Whether a key waits on either side; consumes, waits for and checks nothing.
bool door_key_ready();
// Waits for one key and returns it: never 0, 1 or 14. May end the program.
uint8_t door_read_key();

uint8_t wait_for_key();
uint8_t read_local_key();
uint8_t sysop_command(int command);
