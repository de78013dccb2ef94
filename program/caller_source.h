// The callers' source the control file's CALLERS names, read into the
// nine slots (callers/caller_sources.h holds the sources).
#pragma once

#include "callers/caller_log.h"
#include "rows/caller_row.h"

// Fills rows from the source door_state names. The LASTCALL source needs
// CONCORD and gives back its log, open until after the closing sequence;
// the others close their files before they return and give back none.
CallerLog read_callers(CallerRow (&rows)[caller_slot_count]);
