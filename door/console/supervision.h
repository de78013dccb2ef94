// The watch over the call: the sysop's status line on row 25 of the local
// screen, the caller's time limit, the sysop's eject, and the lost-carrier
// exit. Everything here runs inside the key wait (or, for the lost carrier,
// inside remote_send) and reads no key: the key wait above it carries out the
// sysop's keys. The status line is drawn on the local screen only and never
// reaches the caller. Every end here exits with code 0.
#pragma once

#include <cstdint>

struct SupervisionState {
    int status_row = 25;          // the status line's row; the door window is rows 1-24
    bool status_redraw = true;    // the names and the program part must be drawn again
    bool help_shown = false;      // the F1 help text is on the status line
    uint16_t shown_seconds = 999; // the seconds the clock last showed; 999: draw it next time
    bool ejecting = false;        // F10's farewell is on its way: the door is ending
    int16_t time_adjust = 0;      // minutes added by F7 and taken by F8

    // The time spent, counted from the clock readings one after the other, so
    // that a clock set back never hands out time and a call may run past 24
    // hours (see elapsed_since_start).
    bool clock_read = false; // false until the first reading after door start
    int32_t last_clock = 0;  // seconds since midnight of the last reading
    int32_t elapsed = 0;     // seconds since start_time
};

extern SupervisionState supervision_state;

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
// The caller's line is gone: a note on the local screen, then the door ends.
[[noreturn]] void carrier_lost();

void hide_cursor();
void show_cursor();
