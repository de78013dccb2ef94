// A piece of work done in a short-lived child process, whose answer comes
// back over a pipe: what the work maps and allocates (a library loaded for it,
// its heap) never counts in the door's own memory, and a crash inside it ends
// only the child.
#pragma once

#include <cstdint>
#include <string>

struct ChildAnswer {
    std::string bytes;      // everything the child wrote, up to its end
    int exit_code = -1;     // its exit code, or -1 when a signal ended it
    int end_signal = 0;     // the signal that ended it, or 0
    bool timed_out = false; // killed by the backstop
    long peak_kb = 0;       // the child's own peak resident set
};

// The child's side: it writes its answer to fd (child_process_write) and
// returns; the child then ends with _exit, so that none of the door's exit
// handlers run in it (they would give back the terminal and the monitor's
// socket that the parent still owns). In the child, every signal the door
// handles is back at its default action, and none counts as pending.
using ChildWork = void (*)(int fd, void* context);

// Runs work in a child and waits for its answer and its end, at most
// backstop_ms (then the child is killed). A TERM, HUP or INT meanwhile kills
// and reaps the child, and the door acts on the signal as anywhere else.
ChildAnswer child_process_run(ChildWork work, void* context, uint64_t backstop_ms);

// In the child: its address space may grow by at most bytes beyond what it
// has now (what it inherited from the door), so that a runaway allocation
// fails there instead of taking the machine's memory. False when the limit
// could not be set.
bool child_process_limit_growth(uint64_t bytes);

// Writes all the bytes, whatever a signal or a full pipe does; false on a
// failed write.
bool child_process_write(int fd, const std::string& bytes);
