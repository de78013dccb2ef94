#include "platform/clock.h"

#include "platform/local_screen.h"
#include "platform/monitor.h"
#include "platform/serial.h"
#include "platform/signals.h"
#include "platform/sysop_terminal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

namespace {

TimeOfDay linux_time_of_day() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The local time costs more than the clock, and changes once a second.
    static time_t local_second = -1;
    static tm local{};
    if (now.tv_sec != local_second) {
        localtime_r(&now.tv_sec, &local);
        local_second = now.tv_sec;
    }
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}

void linux_sleep_ms(unsigned ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends the pause early; the door's signal handling looks at it.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
        if (signal_pending()) return;
    }
}

uint64_t ms_on(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

const Clock* current = &linux_clock;

} // namespace

const Clock linux_clock = {linux_time_of_day, linux_sleep_ms, clock_system_ms};

void clock_use(const Clock* clock) { current = clock ? clock : &linux_clock; }
TimeOfDay clock_time_of_day() { return current->time_of_day(); }

int64_t clock_local_seconds(int64_t unix_seconds) {
    const auto t = static_cast<time_t>(unix_seconds);
    tm local{};
    if (localtime_r(&t, &local) == nullptr) return unix_seconds;
    return unix_seconds + local.tm_gmtoff;
}

int64_t clock_unix_now() { return static_cast<int64_t>(time(nullptr)); }

int64_t clock_board_seconds() { return clock_local_seconds(clock_unix_now()); }
uint64_t clock_monotonic_ms() { return current->monotonic_ms(); }
void clock_sleep_ms(unsigned ms) { current->sleep_ms(ms); }

uint64_t clock_system_ms() { return ms_on(CLOCK_MONOTONIC); }
uint64_t clock_coarse_ms() { return ms_on(CLOCK_MONOTONIC_COARSE); }

int clock_system_ms_until(uint64_t deadline_ms) {
    const uint64_t now = clock_system_ms();
    if (now >= deadline_ms) return 0;
    return static_cast<int>(std::min<uint64_t>(deadline_ms - now, INT_MAX));
}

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
    current->sleep_ms(ms);
    signals_act();
}
