// Keys from both sides. The key wait is a loop of passes with no delay between
// them; it gives the processor back through release_time_slice on every
// hundredth pass that found no key, and touches the status line at its first
// pass and every 1001 passes after. The carrier is tested on every pass.
#include "door/console/console_input.h"

#include "door/console/supervision.h"
#include "door/setup/door_state.h"
#include "door/setup/multitasker.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/signals.h"
#include "platform/sysop_terminal.h"

#include <csignal>
#include <cstdint>
#include <limits>

InputState input_state;

namespace {

constexpr uint8_t scan_f1 = 0x3B;
constexpr uint8_t scan_f10 = 0x44;

// The one place where the key wait looks at signals. A hang-up is the caller
// gone; the other signals are acted on by the signal handling itself.
void wait_check_signals() {
    if (signal_pending() && pending_signal() == SIGHUP) carrier_lost();
}

int16_t adjusted(int16_t minutes, int change) {
    int value = minutes + change;
    if (value > std::numeric_limits<int16_t>::max()) value = std::numeric_limits<int16_t>::max();
    if (value < std::numeric_limits<int16_t>::min()) value = std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(value);
}

// One pass: the carrier (unless local_mode), then one key. A waiting local
// key goes first and the line byte stays for the next pass, so that no key of
// the caller is ever lost. 0: no key in this pass.
// local_key: a local key was taken (a sysop command may have drawn).
uint8_t wait_pass(bool& local_key) {
    InputState& s = input_state;
    s.last_key_remote = false;
    if (!door_state.local_mode && !serial_carrier()) carrier_lost();
    local_key = keyboard_key_ready();
    if (local_key) {
        uint8_t key = read_local_key();
        s.last_key_remote = false; // a chat run by the key has read keys of its own
        return key;
    }
    if (door_state.local_mode || !serial_byte_ready()) return 0;
    s.last_key_remote = true;
    return serial_receive_byte(); // a 0 from the line counts as no key
}

} // namespace

bool door_key_ready() {
    if (!door_state.local_mode && serial_byte_ready()) return true;
    return keyboard_key_ready();
}

uint8_t door_read_key() {
    for (;;) {
        uint8_t key = wait_for_key();
        if (key != 1 && key != 14) return key;
    }
}

uint8_t wait_for_key() {
    InputState& s = input_state;
    output_flush();
    s.wait_passes = 0;
    uint8_t result = 0;
    while (result == 0) {
        wait_check_signals();
        bool local_key = false;
        uint8_t key = wait_pass(local_key);
        if (key != 0)
            result = key;
        else if (s.wait_passes % 100 == 99)
            release_time_slice();
        // With the status line off nothing else resets the counter; it starts
        // again at 0 rather than run negative, which would stop the releases.
        s.wait_passes = s.wait_passes == std::numeric_limits<int16_t>::max()
                            ? int16_t{0}
                            : static_cast<int16_t>(s.wait_passes + 1);
        bool drawn = local_key;
        if (door_state.status_line_on) {
            if (s.wait_passes == 1) {
                update_status_line();
                drawn = true;
            }
            if (s.wait_passes > 1000) s.wait_passes = 0;
        }
        // The sysop's terminal shows the status line and the sysop's commands
        // while the wait goes on, not only when it ends.
        if (drawn) sysop_terminal_refresh();
    }
    return result;
}

uint8_t read_local_key() {
    uint8_t key = keyboard_read_key();
    if (key != 0 || !keyboard_key_ready()) return key;
    // A key without a character code: 0, then its scan code.
    uint8_t scan = keyboard_read_key();
    if (scan >= scan_f1 && scan <= scan_f10) return sysop_command(scan - scan_f1 + 1);
    return 0;
}

uint8_t sysop_command(int command) {
    InputState& s = input_state;
    switch (command) {
    case 1:
        toggle_status_help();
        return 0;
    case 2:
        if (s.in_chat) return 0;
        s.in_chat = true;
        sysop_chat();
        s.in_chat = false;
        return 3;
    case 7:
        s.time_adjust = adjusted(s.time_adjust, 5);
        return 0;
    case 8:
        s.time_adjust = adjusted(s.time_adjust, -5);
        return 0;
    case 10:
        sysop_eject();
    default:
        return 0; // F3 to F6 and F9 do nothing
    }
}
