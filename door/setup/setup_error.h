// Messages of the door's own ends.
#pragma once

#include <string_view>

// On the local screen only, at the cursor: two bells, "ERROR: " and the text
// and a line end, two bells; then a 2-second pause. Returns.
void report_setup_error(std::string_view text);

// Set by a program that shows no screen (the caller log's recorder): a setup
// error is then only its line on standard error, with no bells and no pause,
// and the program ends at once with exit code 1.
extern bool setup_errors_end_at_once;

// When no sysop terminal shows the local screen, why the door ended (a setup
// error, lost carrier, the time limit, the sysop's eject) goes to standard
// error as one line, where the BBS's log picks it up.
void door_end_note(std::string_view why);
