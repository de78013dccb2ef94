// The calls that the platform makes into the layers above it: the one record
// of them, which the door fills in at start-up (door_shutdown, the hang-up
// and the stalled write's question) and door_reset empties. Each may be
// null; the lower layer's own behaviour then holds.
#pragma once

#include <cstdint>

using ExitHandler = void (*)();

struct PlatformCallbacks {
    // The head of the exit-handler chain that every end of the program runs
    // first (see program_exit); null when nothing is installed. A handler
    // that wants the previous one to run next puts it back here.
    ExitHandler exit_handler = nullptr;
    // Where signals_act sends a SIGHUP: the door's lost-carrier exit, which
    // does not return. Null: a SIGHUP ends the program as SIGTERM does.
    void (*hang_up)() = nullptr;
    // Asked after every slice of a line stream's write in which the line
    // stayed full (the peer took nothing for a quarter of a second), with the
    // milliseconds since the write last got a byte out; true gives the write
    // up, and the stream counts as gone from then on, so that a caller who has
    // stopped reading cannot keep the door from ending. Null: the write waits
    // as long as the peer is there.
    bool (*write_give_up)(uint64_t stalled_ms) = nullptr;
};

inline PlatformCallbacks platform_callbacks;
