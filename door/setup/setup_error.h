// Messages of the door's setup errors.
#pragma once

#include <string_view>

// On the local screen only, at the cursor: two bells, "ERROR: " and the text
// and a line end, two bells; then a 2-second pause. Returns. The door's log
// gets the message with where (the file and the directory it concerned, when
// given), and the sysop's terminal shows it when the door has one.
void report_setup_error(std::string_view text, std::string_view where = {});

// Set for a program that shows no screen (door_configure_headless): a setup
// error is then only its line in the door's log (standard error), with no
// bells and no pause, and the program ends at once with exit code 1.
extern bool setup_errors_end_at_once;
