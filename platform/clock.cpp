#include "platform/clock.h"

#include "platform/signals.h"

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
    // Nanoseconds become hundredths, 0 to 99: 987654321 gives 98.
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}

void linux_sleep_ms(unsigned ms) {
    // The split keeps the nanoseconds below one second, as the call requires: 1500 ms is 1 s and
    // 500000000 ns.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends the pause early; the door's signal handling looks at it.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
        // With no signal pending, the loop sleeps only the remainder that the interrupted call
        // stored in left.
        if (signal_pending()) return;
    }
}

uint64_t ms_on(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Never null: clock_use turns null into linux_clock.
const Clock* current = &linux_clock;

} // namespace

const Clock linux_clock = {linux_time_of_day, linux_sleep_ms, clock_system_ms};

void clock_use(const Clock* clock) {
    current = clock ? clock : &linux_clock;
}
TimeOfDay clock_time_of_day() {
    return current->time_of_day();
}

int64_t clock_local_seconds(int64_t unix_seconds) {
    const auto t = static_cast<time_t>(unix_seconds);
    tm local{};
    if (localtime_r(&t, &local) == nullptr) return unix_seconds;
    // The offset is seconds east of UTC at that moment, so UTC+2 adds 7200.
    return unix_seconds + local.tm_gmtoff;
}

int64_t clock_unix_now() {
    return static_cast<int64_t>(time(nullptr));
}

int64_t clock_board_seconds() {
    return clock_local_seconds(clock_unix_now());
}
uint64_t clock_monotonic_ms() {
    return current->monotonic_ms();
}
void clock_sleep_ms(unsigned ms) {
    current->sleep_ms(ms);
}

uint64_t clock_system_ms() {
    return ms_on(CLOCK_MONOTONIC);
}
uint64_t clock_coarse_ms() {
    return ms_on(CLOCK_MONOTONIC_COARSE);
}

int clock_system_ms_until(uint64_t deadline_ms) {
    const uint64_t now = clock_system_ms();
    // Tested first, since the unsigned subtraction below would wrap for a passed deadline.
    if (now >= deadline_ms) return 0;
    return static_cast<int>(std::min<uint64_t>(deadline_ms - now, INT_MAX));
}
