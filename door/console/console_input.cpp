// Keys from both sides. The key wait is a loop of passes. A pass that finds
// no key gives the processor back through release_time_slice, which sleeps
// until a key or a line byte comes, the line hangs up, a signal arrives or
// the clock shows its next second; the status line is touched at the first
// pass and again at each pass in which the clock's second has changed since.
// So a waiting door wakes about once a second and answers a key at once. The
// carrier is tested on every pass.
#include "door/console/console_input.h"

#include "door/console/console_context.h"
#include "door/console/console_output.h"
#include "door/console/console_pause.h"
#include "door/console/supervision.h"
#include "door/console/sysop_chat.h"
#include "door/state/door_state.h"
#include "door/state/multitasker.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/pure/key_decoder.h"
#include "platform/pure/local_screen.h"

#include <csignal>
#include <cstdint>
#include <limits>

namespace {

// The one place where the key wait looks at signals. A hang-up is the caller
// gone; the other signals are acted on by the signal handling itself.
void wait_check_signals() {
    if (signal_pending() && pending_signal() == SIGHUP) carrier_lost();
}

int second_of_day(const TimeOfDay& t) {
    return (t.hour * 60 + t.minute) * 60 + t.second;
}

// Until the clock shows its next second (hundredths are whole: never early).
int ms_to_next_second() {
    return 1000 - 10 * clock_time_of_day().hundredths;
}

// One pass: the carrier (unless local_mode), then one key. A waiting local
// key goes first and the line byte stays for the next pass, so that no key of
// the caller is ever lost. 0: no key in this pass.
// took: a byte or a key was taken (a 0 from the line, a function key), so
// that more may be waiting behind it.
uint8_t wait_pass(InputState& s, bool& took) {
    s.last_key_remote = false;
    if (!door_state.local_mode && !line_carrier()) carrier_lost();
    if (s.held_key >= 0) {
        took = true;
        const auto key = static_cast<uint8_t>(s.held_key);
        s.held_key = -1;
        return key;
    }
    if (keyboard_key_ready()) {
        took = true;
        uint8_t key = read_local_key();
        s.last_key_remote = false; // a chat run by the key has read keys of its own
        return key;
    }
    if (door_state.local_mode || !line_byte_ready()) return 0;
    took = true;
    s.last_key_remote = true;
    return line_receive_byte(); // a 0 from the line counts as no key
}

} // namespace

bool door_key_ready() {
    if (console_context().input.held_key >= 0) return true;
    if (!door_state.local_mode) {
        while (line_byte_ready() && line_peek_byte() == 0)
            line_receive_byte();
        if (line_byte_ready()) return true;
    }
    return keyboard_key_ready();
}

void door_watch_call() {
    ConsoleContext& console = console_context();
    InputState& s = console.input;
    wait_check_signals();
    if (!door_state.local_mode && !line_carrier()) carrier_lost();
    const uint64_t changes = local_screen.changes;
    // The status line first, so that a help text of F1 pressed now stays.
    if (door_state.status_line_on &&
        (s.watched_second < 0 || second_of_day(clock_time_of_day()) != s.watched_second)) {
        update_status_line();
        s.watched_second = console.supervision.last_clock;
    }
    while (s.held_key < 0 && keyboard_key_ready()) {
        const LocalKey key = take_local_key();
        if (key.function_key == 0) {
            if (key.character != 0) s.held_key = key.character;
        } else if (const uint8_t after = sysop_command(key.function_key); after != 0) {
            s.held_key = after;
        }
    }
    // F1's help and the clock show at once, not with the next frame.
    if (local_screen.changes != changes) output_show_local();
}

uint8_t door_read_key() {
    for (;;) {
        uint8_t key = wait_for_key();
        if (key != 1 && key != 14) return key;
    }
}

uint8_t wait_for_key() {
    ConsoleContext& console = console_context();
    InputState& s = console.input;
    // What was queued goes out before the wait waits. A key already waiting
    // is taken without waiting, and the output then goes with the next wait
    // that waits, unless it has been held long enough: so a flood of keys
    // costs one write a stretch, not one a key.
    if (output_flush_overdue()) output_flush();
    s.wait_passes = 0;
    int refreshed_second = -1; // the clock's second at the last status update
    uint8_t result = 0;
    while (result == 0) {
        wait_check_signals();
        const uint64_t changes = local_screen.changes;
        bool took = false;
        result = wait_pass(s, took);
        // A 16-bit count that nothing resets: it starts again at 0 rather
        // than run negative.
        s.wait_passes = s.wait_passes == std::numeric_limits<int16_t>::max()
                            ? int16_t{0}
                            : static_cast<int16_t>(s.wait_passes + 1);
        // The update's own reading of the clock is the second it drew: a wait
        // that ends at its first pass (a flood of keys) reads the clock once.
        if (door_state.status_line_on &&
            (s.wait_passes == 1 || second_of_day(clock_time_of_day()) != refreshed_second)) {
            update_status_line();
            refreshed_second = console.supervision.last_clock;
        }
        // The sysop sees the status line and the sysop's commands while the
        // wait goes on, not only when it ends.
        if (local_screen.changes != changes) output_show_local();
        // Nothing was there to take: the line and the keyboard are empty
        // down to their descriptors, which the idle call waits on.
        if (result == 0 && !took) {
            output_flush();
            release_time_slice(ms_to_next_second());
        }
    }
    return result;
}

LocalKey take_local_key() {
    const uint8_t key = keyboard_read_key();
    if (key != 0 || !keyboard_key_ready()) return {key, 0};
    // A key without a character code: 0, then its scan code.
    return {0, function_key_number(keyboard_read_key())};
}

uint8_t read_local_key() {
    const LocalKey key = take_local_key();
    if (key.function_key != 0) return sysop_command(key.function_key);
    return key.character;
}

uint8_t sysop_command(int command) {
    InputState& s = console_context().input;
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
        adjust_time(5);
        return 0;
    case 8:
        adjust_time(-5);
        return 0;
    case 10:
        sysop_eject();
    default:
        return 0; // F3 to F6 and F9 do nothing
    }
}

void sysop_chat() {
    ChatTyping typing;
    chat_open();
    uint8_t key;
    do {
        key = door_read_key();
        chat_type(typing, key, console_context().input.last_key_remote);
    } while (key != 27);
    chat_close();
}
