/*
 * Backs the door's line, keyboard and clock with three global objects that a test fills and
 * inspects directly. The device tables near the end point at small functions working on those
 * globals, so bytes put in fake_line.input or fake_keyboard.keys come out through the platform's
 * own interface, and what the door writes collects in fake_line.sent. A test calls fakes_install
 * first, as it wipes what an earlier test left behind, and fakes_remove last.
 */
#include "tests/support/fakes.h"

#include "rows/program_state.h"
#include "door/setup/door_start.h"
#include "door/setup/sysop_channels.h"
#include "door/console/console_input.h"
#include "door/console/console_output.h"
#include "door/console/supervision.h"
#include "door/state/door_state.h"
#include "platform/door_log.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/line_stream.h"
#include "platform/process.h"
#include "platform/pure/local_screen.h"

FakeLine fake_line;
FakeKeyboard fake_keyboard;
FakeClock fake_clock;

namespace {

FakeLine& fake_of(LineState* state) {
    return line_state_of<FakeLine>(state);
}

bool fake_line_open(LineState* state, int port) {
    FakeLine& line = fake_of(state);
    line.opened_port = port;
    return line.opens;
}
void fake_line_speed(LineState* state, long bps) {
    fake_of(state).speed = bps;
}
bool fake_line_carrier(LineState* state) {
    return fake_of(state).carrier;
}
bool fake_line_ready(LineState* state) {
    return !fake_of(state).input.empty();
}
// The byte is held unsigned, so 0xFF comes back as 255 and can't be taken for the -1 that means
// nothing is waiting.
int fake_line_receive(LineState* state) {
    FakeLine& line = fake_of(state);
    if (line.input.empty()) return -1;
    uint8_t byte = line.input.front();
    line.input.pop_front();
    return byte;
}
// The write that reaches drop_after_bytes is still recorded whole and reported as sent; the one
// after it fails. With a limit of 10 and two writes of 6, sent holds 12 bytes, the carrier is off
// and a third write returns false.
bool fake_line_write(LineState* state, const uint8_t* bytes, std::size_t count) {
    FakeLine& line = fake_of(state);
    if (!line.carrier) return false;
    line.sent.append(reinterpret_cast<const char*>(bytes), count);
    line.writes.push_back(count);
    if (line.drop_after_bytes >= 0 && static_cast<long>(line.sent.size()) >= line.drop_after_bytes)
        line.carrier = false;
    return true;
}
void fake_line_close(LineState* state) {
    fake_of(state).closed = true;
}
std::string fake_line_info(LineState* state) {
    return fake_of(state).info;
}
int fake_line_fd(LineState*) {
    return -1;
}

bool keys_ready() {
    return !fake_keyboard.keys.empty();
}
// An empty queue also reads as 0, the lead byte of an F-key, so keys_ready has to be asked first.
uint8_t keys_read() {
    if (fake_keyboard.keys.empty()) return 0;
    uint8_t key = fake_keyboard.keys.front();
    fake_keyboard.keys.pop_front();
    return key;
}
int keys_fd() {
    return -1;
}

TimeOfDay clock_now() {
    // The remainder wraps the time of day at midnight. 36,061,230 ms reads as 10:01:01 and 23
    // hundredths.
    long long ms = fake_clock.now_ms % (24LL * 3600 * 1000);
    return {static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100)};
}
void clock_sleep(unsigned ms) {
    // Both clocks move by the same amount, so a loop that waits on either one sees its time pass
    // without a real delay.
    fake_clock.pauses.push_back(ms);
    fake_clock.now_ms += ms;
    fake_clock.monotonic += ms;
}
uint64_t clock_monotonic() {
    return static_cast<uint64_t>(fake_clock.monotonic);
}

} // namespace

const LineDriver fake_line_driver = {.name = "fake",
                                     .state = &fake_line,
                                     .open_port = fake_line_open,
                                     .set_speed = fake_line_speed,
                                     .carrier = fake_line_carrier,
                                     .byte_ready = fake_line_ready,
                                     .receive_byte = fake_line_receive,
                                     .write = fake_line_write,
                                     .close_port = fake_line_close,
                                     .driver_info = fake_line_info,
                                     .input_fd = fake_line_fd};
const Keyboard fake_keyboard_device = {keys_ready, keys_read, keys_fd};
const Clock fake_clock_device = {clock_now, clock_sleep, clock_monotonic};

void fakes_install() {
    // Assigned in place: fake_line_driver holds the address of this object.
    fake_line = FakeLine{};
    fake_keyboard = FakeKeyboard{};
    fake_clock = FakeClock{};
    line_use_driver(&fake_line_driver);
    keyboard_use(&fake_keyboard_device);
    clock_use(&fake_clock_device);
    program_exit_throws = true;
    door_reset(); // a fresh console context; the test's own terminal is never taken
    program_state = ProgramState{};

    // Set after door_reset, which would otherwise undo these values.
    door_state.local_colour = true;
    door_state.status_fore = 7;
    door_state.status_back = 1;
    door_state.status_line_on = true;
    door_state.node = 1;
    door_state.max_minutes = 999;
    door_state.minutes_left = 60;
    door_state.graphics_mode = 3;
    door_state.ansi_graphics = true;
    door_state.program_name = program_name_text;
    door_state.start_time = {10, 0, 0}; // the fake clock's time of day
    supervision_reset();
}

void fakes_remove() {
    door_reset();
    line_use_driver(nullptr);
    keyboard_use(nullptr);
    clock_use(nullptr);
    program_exit_throws = false;
}

void fake_press_function_key(int n) {
    fake_keyboard.keys.push_back(0);
    // F1 gives 0x3B and F10 gives 0x44; F11 and F12 do not follow this row.
    fake_keyboard.keys.push_back(static_cast<uint8_t>(0x3A + n));
}
