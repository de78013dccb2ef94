// Test doubles of the platform: a line that records what the door sends and
// has a carrier switch and scripted input, a keyboard with scripted keys, and
// a clock whose pauses take no time and whose time of day the test sets.
// fakes_install() puts all three in place, starts the door's state afresh
// (door_reset) and makes program_exit throw ProgramExit.
#pragma once

#include "platform/clock.h"
#include "platform/line.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct FakeLine : LineState {
    std::string sent;                // every byte written to the line, in order
    std::vector<std::size_t> writes; // the size of each write call
    std::deque<uint8_t> input;       // bytes the caller will type
    bool carrier = true;
    bool opens = true; // what open_port answers
    long speed = 0;
    int opened_port = -1;
    bool closed = false;
    std::string info = "Fake line";
    // When set, the carrier drops once this many bytes have been written.
    long drop_after_bytes = -1;
};

struct FakeKeyboard {
    std::deque<uint8_t> keys; // what the sysop presses (0 and a scan code for F-keys)
};

struct FakeClock {
    long long now_ms = 10 * 3600 * 1000LL; // time of day in milliseconds; starts 10:00:00
    std::vector<unsigned> pauses;          // every pause taken, in order
    long long monotonic = 0;
    void set(int hour, int minute, int second) {
        now_ms = ((hour * 60LL + minute) * 60 + second) * 1000;
    }
};

extern FakeLine fake_line;
extern FakeKeyboard fake_keyboard;
extern FakeClock fake_clock;

extern const LineDriver fake_line_driver; // works on fake_line
extern const struct Keyboard fake_keyboard_device;
extern const Clock fake_clock_device;

// Fresh fakes, door state (door_reset) and program state; the door set up as
// door start-up leaves a remote call with the defaults.
void fakes_install();
// Starts the door's state afresh, puts the Linux devices back and stops
// program_exit from throwing.
void fakes_remove();

// Bytes of an F-key (1..10) as the local keyboard gives them: 0, scan code.
void fake_press_function_key(int n);
