// The bounds of every read of a board's callers, whatever the source: one
// deadline for the whole read (a wait for a lock included) and one block
// size, the most a reader reads at once, so that a board's file of any size
// costs at most the deadline in time and a few blocks in memory. Readers look
// at the deadline between blocks; past it, or with a TERM, HUP or INT
// pending, the read ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The longest read of a source, from its start to its last row.
constexpr unsigned read_deadline_ms = 2000;

// The most a reader reads from a file at once.
constexpr std::size_t read_block_bytes = 64 * 1024;

struct ReadDeadline {
    uint64_t end_ms = 0; // on the monotonic clock in use
};

// A deadline read_deadline_ms from now.
ReadDeadline read_deadline_start();

// The read must stop: the deadline has passed or a signal waits.
bool read_deadline_passed(const ReadDeadline& deadline);

// The end of a read that had to stop: a pending signal is acted on as
// anywhere else, else the fatal report with error 121 and what ("the
// board's user file took too long") for the file.
[[noreturn]] void read_deadline_end(std::string_view what, std::string_view file);

// Ends the program as read_deadline_end does once the read must stop.
void read_deadline_check(const ReadDeadline& deadline, std::string_view what,
                         std::string_view file);
