// Time of day, plain pauses and the monotonic clock, behind one record of
// operations so that tests can run on a fake clock whose pauses take no time.
#pragma once

#include <cstdint>

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct Clock {
    TimeOfDay (*time_of_day)();    // the local clock
    void (*sleep_ms)(unsigned ms); // a plain pause on a monotonic clock
    uint64_t (*monotonic_ms)();
};

extern const Clock linux_clock;
void clock_use(const Clock* clock);

TimeOfDay clock_time_of_day();

// A Unix time on the machine's local wall clock (its time zone and summer
// time applied), counted in seconds from 1970-01-01 00:00 as a caller log
// counts its times.
int64_t clock_local_seconds(int64_t unix_seconds);
// The Unix time now.
int64_t clock_unix_now();
// Now on the board's clock as its caller log counts time: the local wall
// clock's seconds from 1970-01-01 00:00 (so 10:00 local is 36000 past a
// midnight).
int64_t clock_board_seconds();
uint64_t clock_monotonic_ms();
// The system's monotonic clock in ms, whatever clock is in use (a test's
// clock may stand still): for the deadlines of waits on descriptors and the
// timers of the lines. Safe in a signal handler.
uint64_t clock_system_ms();
// The ms from now to deadline_ms on the system's monotonic clock, as a
// poll's timeout: 0 once the deadline has passed. Safe in a signal handler.
int clock_system_ms_until(uint64_t deadline_ms);
// The system's coarse monotonic clock in ms, whatever clock is in use: a few
// ms of grain, and a fraction of the cost of the exact clock, for the timers
// of the readers that every pass of a flood asks.
uint64_t clock_coarse_ms();
// A plain pause on the clock in use, with nothing flushed (the idle wait).
void clock_sleep_ms(unsigned ms);
