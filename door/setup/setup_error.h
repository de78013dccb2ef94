// Messages of the door's own ends.
#pragma once

#include <string_view>

// On the local screen only, at the cursor: two bells, "ERROR: " and the text
// and a line end, two bells; then a 2-second pause. Returns.
void report_setup_error(std::string_view text);

// When no sysop terminal shows the local screen, why the door ended (a setup
// error, lost carrier, the time limit, the sysop's eject) goes to standard
// error as one line, where the BBS's log picks it up.
void door_end_note(std::string_view why);
