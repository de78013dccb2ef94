// The choice of the callers' source.
#include "program/caller_source.h"

#include "callers/caller_sources.h"
#include "door/state/door_state.h"
#include "platform/clock.h"

CallerLog read_callers(CallerRow (&rows)[caller_slot_count]) {
    const DoorState& d = door_state;
    // The control file takes only the names of the table.
    const CallerSource* source = caller_source_named(d.caller_source);
    if (source == nullptr) return {};
    return caller_source_read(*source, d.callers_dir, clock_board_seconds(), rows);
}
