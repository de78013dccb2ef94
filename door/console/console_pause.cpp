#include "door/console/console_pause.h"

#include "door/console/console_context.h"
#include "platform/clock.h"
#include "platform/line.h"
#include "platform/monitor.h"
#include "platform/signals.h"
#include "platform/sysop_terminal.h"
#include "platform/pure/local_screen.h"

void output_flush() {
    PauseState& s = console_context().pause;
    // Taken before sending, so a slow send counts towards the interval.
    s.last_flush_ms = clock_monotonic_ms();
    s.changes_at_flush = local_screen.changes;
    line_flush_output();
    output_show_local();
}

bool output_flush_overdue() {
    const PauseState& s = console_context().pause;
    // With nothing new to send or show, age does not matter.
    if (line_queued() == 0 && local_screen.changes == s.changes_at_flush) return false;
    // A flush at 1000 ms is overdue from 1040.
    return clock_monotonic_ms() - s.last_flush_ms >= output_flush_interval_ms;
}

void output_show_local() {
    sysop_terminal_refresh();
    monitor_refresh();
}

void delay_ms(unsigned ms) {
    output_flush();
    // A pause across the end of the line's settle looks at the line there:
    // the board's bytes that came before it go, the caller's after it stay.
    if (const unsigned settle = line_settle_ms_left(); settle > 0 && settle < ms) {
        clock_sleep_ms(settle);
        line_settle_end();
        ms -= settle;
    }
    clock_sleep_ms(ms);
    signals_act();
}
