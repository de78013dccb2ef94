// The watch over the call: the sysop's status line on row 25 of the local
// screen, the caller's time limit, the sysop's chat and eject, and the
// lost-carrier exit. Everything here runs inside the key wait (or, for the
// lost carrier, inside remote_send); the status line is drawn on the local
// screen only and never reaches the caller. Every end here exits with code 0.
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

// Door start-up calls this once start_time is recorded: a fresh status line,
// time accounting and key state (time_adjust 0, no chat), and in
// platform_callbacks the console output's lost-carrier exit pointed at
// carrier_lost and the stalled write's question at supervision_line_stalled.
void supervision_reset();

// Asked while a write to the caller waits on a line that stays full: true
// when the sysop has pressed F10, the time is used up or the door is ending
// anyway, and the write must be given up (the line then counts as lost). F1,
// F7 and F8 are carried out meanwhile; the other local keys are dropped.
bool supervision_line_stalled();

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
// F2: the chat with the caller on rows 19-24, until either side types ESC.
void sysop_chat();
// F10: the farewell to the caller, then the door ends.
[[noreturn]] void sysop_eject();
// The caller's line is gone: a note on the local screen, then the door ends.
[[noreturn]] void carrier_lost();

// Rows first..last from the column on cleared through the console output.
void clear_rows(int column, int first, int last);
void chat_new_line(bool after_wrap);
void hide_cursor();
void show_cursor();
