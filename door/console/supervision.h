// The watch over the call: the sysop's status line on row 25 of the local
// screen, the caller's time limit and the sysop's eject, on the console
// context's supervision record. Everything here runs inside the key wait and
// reads no key: the key wait above it carries out the sysop's keys. The
// status line is drawn on the local screen only and never reaches the
// caller. Every end here exits with code 0.
#pragma once

#include <cstdint>

struct ElapsedTime {
    int hours = 0, minutes = 0, seconds = 0;
};

// Time since start_time. Readings of the clock that step back by more than 12
// hours are one midnight crossing; smaller steps back (the clock was set back)
// count as no time at all.
ElapsedTime elapsed_since_start();
// Whole minutes left: minutes_left + time_adjust - elapsed whole minutes.
int16_t time_left();
// F7 and F8: minutes given to the caller (or taken, when negative), the
// adjustment held within 16 bits.
void adjust_time(int minutes);

// Draws what is due on the status line and ends the door when the time is up.
void update_status_line();
// F1: the help text on the status line; a second press brings the normal line
// back at the next update.
void toggle_status_help();
// F10: the farewell to the caller, then the door ends.
[[noreturn]] void sysop_eject();

// A caller's side that takes no byte for this long is gone, though its line
// is still up: a modem at 300 bit/s takes a byte every 33 ms, and a caller
// who held the output (a terminal's scroll lock) has had two minutes to let go.
constexpr uint64_t output_stall_limit_ms = 120 * 1000;

// The end after a write was given up on a caller who took nothing (see
// supervision_line_stalled), on the local screen only, with its reason in the
// log: the time limit's line end, F10's farewell, or a note that the caller
// takes nothing. Exit code 0.
[[noreturn]] void line_given_up_end();

void hide_cursor();
void show_cursor();
