#include "door/setup/setup_error.h"

#include "platform/clock.h"
#include "platform/local_screen.h"
#include "platform/process.h"
#include "platform/sysop_terminal.h"

#include <cstdio>
#include <string>

bool setup_errors_end_at_once = false;

void report_setup_error(std::string_view text) {
    if (setup_errors_end_at_once) {
        door_end_note("ERROR: " + std::string(text));
        program_exit(1);
    }
    local_screen_write(local_screen, "\a\aERROR: ");
    local_screen_write(local_screen, text);
    local_screen_line_end(local_screen);
    local_screen_write(local_screen, "\a\a");
    door_end_note("ERROR: " + std::string(text));
    delay_ms(2000);
}

void door_end_note(std::string_view why) {
    if (sysop_terminal_present()) return;
    std::fprintf(stderr, "varnel: %.*s\n", static_cast<int>(why.size()), why.data());
    std::fflush(stderr);
}
