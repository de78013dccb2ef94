// The door's pauses, and the flush of its output that comes before each one.
#pragma once

#include <cstdint>

// Pauses on the local clock. The queued output is sent first, so the caller
// and the sysop see each frame while the door pauses after it.
void delay_ms(unsigned ms);

// Sends the line's queue and brings the sysop's terminal (or monitor) up to date: before
// every pause, before every key wait and at the end.
void output_flush();
// True when the last output_flush was output_flush_interval_ms ago or more on
// the monotonic clock: a key wait that finds a key waiting (and so does not
// wait) flushes only then, so that a flood of keys costs one write a stretch,
// not one a key, and the caller and the sysop still see it come.
bool output_flush_overdue();
constexpr uint64_t output_flush_interval_ms = 40;
// Brings the sysop's terminal and the monitor up to date, the line's queue
// left as it is.
void output_show_local();
