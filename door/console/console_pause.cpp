#include "door/console/console_pause.h"

#include "platform/clock.h"
#include "platform/local_screen.h"
#include "platform/monitor.h"
#include "platform/serial.h"
#include "platform/signals.h"
#include "platform/sysop_terminal.h"

namespace {
uint64_t last_flush_ms = 0;
uint64_t changes_at_flush = 0; // local_screen.changes then
} // namespace

void output_flush() {
    last_flush_ms = clock_monotonic_ms();
    changes_at_flush = local_screen.changes;
    serial_flush_output();
    output_show_local();
}

bool output_flush_overdue() {
    if (serial_queued() == 0 && local_screen.changes == changes_at_flush) return false;
    return clock_monotonic_ms() - last_flush_ms >= output_flush_interval_ms;
}

void output_show_local() {
    sysop_terminal_refresh();
    monitor_refresh();
}

void delay_ms(unsigned ms) {
    output_flush();
    clock_sleep_ms(ms);
    signals_act();
}
