// The console's state of one call: each console module's own record, held
// together in one context. Door start-up makes a fresh one (door_reset) and
// the console's modules reach it through console_context(); the operations
// the screens call keep their plain signatures, and below them a module's
// helpers are handed the record they work on. This header includes nothing
// of the console, so that every console module can include it.
#pragma once

#include <cstdint>

// The console output's: the colours the caller's terminal is taken to show,
// and those last asked of the local screen.
struct OutputColours {
    uint8_t current_fore = 7; // 0-31
    uint8_t current_back = 0; // 0-7
    uint8_t local_fore = 7;
    uint8_t local_back = 0;
};

// The key wait's.
struct InputState {
    bool last_key_remote = false; // the last pass took a byte from the line
    int16_t wait_passes = 0;      // passes of the current wait
    bool in_chat = false;         // the sysop chat runs
    // A local key that the program's own wait took to look at and that is
    // no sysop command: it waits here for door_key_ready and the next pass.
    int held_key = -1;
    // The clock's second at the last status update of the program's own
    // wait; -1: none yet.
    int watched_second = -1;
};

// Why a write stuck on a caller who takes nothing was given up. The line then
// counts as lost, and the end that follows gives this reason instead.
enum class LineGiveUp : uint8_t { none, time_used_up, ejected, stalled };

// The watch over the call's: the status line and the time.
struct SupervisionState {
    int status_row = 25;          // the status line's row; the door window is rows 1-24
    bool status_redraw = true;    // the names and the program part must be drawn again
    bool help_shown = false;      // the F1 help text is on the status line
    uint16_t shown_seconds = 999; // the seconds the clock last showed; 999: draw it next time
    bool ejecting = false;        // F10's farewell is on its way: the door is ending
    LineGiveUp line_given_up = LineGiveUp::none;
    int16_t time_adjust = 0; // minutes added by F7 and taken by F8

    // The time spent, counted from the clock readings one after the other, so
    // that a clock set back never hands out time and a call may run past 24
    // hours (see elapsed_since_start).
    bool clock_read = false; // false until the first reading after door start
    int32_t last_clock = 0;  // seconds since midnight of the last reading
    int32_t elapsed = 0;     // seconds since start_time
};

// The output flush's (console_pause): when it last sent the queue.
struct PauseState {
    uint64_t last_flush_ms = 0;    // the monotonic clock at the last output_flush
    uint64_t changes_at_flush = 0; // local_screen.changes then
};

struct ConsoleContext {
    OutputColours output;
    InputState input;
    SupervisionState supervision;
    PauseState pause;
};

// The context of the call the console works for.
ConsoleContext& console_context();
// Replaces it with a fresh one, as a new process has it: the default colours,
// no flush yet, the whole status line due, no time counted, no chat.
void console_context_fresh();
