// The watch over the call: the sysop's status line on row 25 of the local
// screen, the caller's time limit and the sysop's eject, on the console
// context's supervision record. Everything here runs inside the key wait and
// reads no key (the key wait above it carries out the sysop's keys), but the
// question of a write stuck on a full line, which cannot come to the key wait
// and takes the few sysop keys that can be carried out then. The status line
// is drawn on the local screen only and never reaches the caller. Every end
// here exits with code 0.
#pragma once

#include <cstdint>

struct ElapsedTime {
    int hours = 0, minutes = 0, seconds = 0;
};

// Door start-up calls this once start_time is recorded: a fresh status line,
// time accounting and key state (time_adjust 0, no chat) in the console
// context, and in platform_callbacks the stalled write's question pointed at
// supervision_line_stalled.
void supervision_reset();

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

// Asked while a write to the caller waits on a line that stays full, with how
// long no byte has got out: true when the sysop has pressed F10, the time is
// used up, nothing has got out for output_stall_limit_ms or the door is
// ending anyway, and the write must be given up (the line then counts as
// lost, and the end says which of these it was). F1, F7 and F8 are carried
// out meanwhile; the other local keys are dropped.
bool supervision_line_stalled(uint64_t stalled_ms = 0);

// The end after a write was given up on a caller who took nothing (see
// supervision_line_stalled), on the local screen only, with its reason in the
// log: the time limit's line end, F10's farewell, or a note that the caller
// takes nothing. Exit code 0.
[[noreturn]] void line_given_up_end();

void hide_cursor();
void show_cursor();
