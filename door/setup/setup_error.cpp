/*
 * Shows a setup error to the sysop and logs it, or, with setup_errors_end_at_once set, only logs
 * it and ends the program, so callers cannot count on getting control back.
 */
#include "door/setup/setup_error.h"

#include "door/setup/sysop_channels.h"
#include "door/console/console_pause.h"
#include "platform/door_log.h"
#include "platform/process.h"
#include "platform/sysop_terminal.h"
#include "platform/pure/local_screen.h"

#include <string>

bool setup_errors_end_at_once = false;

void report_setup_error(std::string_view text, std::string_view where) {
    std::string line = "ERROR: " + std::string(text);
    if (!where.empty()) line += " (" + std::string(where) + ")";
    if (setup_errors_end_at_once) {
        door_log_write(DoorLogEvent::error, line);
        program_exit(1);
    }
    // Must come before the first write: it may take the terminal on which the message is to show.
    sysop_channels_before_setup_error();
    // The first pair of bells goes out on its own, so that the sysop's
    // terminal rings for each pair.
    local_screen_write(local_screen, "\a\a");
    sysop_terminal_refresh();
    local_screen_write(local_screen, "ERROR: ");
    local_screen_write(local_screen, text);
    local_screen_line_end(local_screen);
    local_screen_write(local_screen, "\a\a");
    door_log_write(DoorLogEvent::error, line);
    delay_ms(2000);
}
