// Placeholder until key input lands: a plain poll of both sides.
#include "door/console/console_input.h"

#include "door/setup/door_state.h"
#include "door/setup/multitasker.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/serial.h"

InputState input_state;

bool door_key_ready() {
    if (!door_state.local_mode && serial_byte_ready()) return true;
    return keyboard_key_ready();
}

uint8_t read_local_key() { return keyboard_read_key(); }
uint8_t sysop_command(int) { return 0; }

uint8_t wait_for_key() {
    output_flush();
    for (;;) {
        if (!door_state.local_mode && serial_byte_ready()) {
            uint8_t key = serial_receive_byte();
            if (key != 0) return key;
        }
        if (keyboard_key_ready()) {
            uint8_t key = read_local_key();
            if (key != 0) return key;
        }
        release_time_slice();
    }
}

uint8_t door_read_key() {
    for (;;) {
        uint8_t key = wait_for_key();
        if (key != 1 && key != 14) return key;
    }
}
