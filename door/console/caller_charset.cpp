#include "door/console/caller_charset.h"

#include "door/console/console_output.h"
#include "door/state/door_state.h"
#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/line.h"

#include <algorithm>

namespace {

// From column 1: the letter e with acute, C3 A9 in UTF-8. Both bytes are
// glyphs from A0h up in CP437 and in Latin-1, so no terminal takes either
// for a control. Then the question, ESC[6n.
constexpr std::string_view question = "\r\xC3\xA9\x1b[6n";
// Back to column 1 and the letter wiped; the cursor is where it was.
constexpr std::string_view wipe = "\r\x1b[K";
constexpr int utf8_column = 2; // one column for the letter

bool asked = false;

} // namespace

void door_find_caller_charset() {
    DoorState& d = door_state;
    asked = false;
    d.charset_answered = false;
    if (d.local_mode || d.caller_charset != CallerCharset::auto_detect || d.utf8_caller) return;
    asked = true;
    line_expect_cursor_reports(1, charset_late_answer_ms);
    remote_send(question);
    line_flush_output();
    const uint64_t deadline = clock_system_ms() + charset_answer_ms;
    int row = 0, column = 0;
    while (!(d.charset_answered = line_cursor_report(row, column))) {
        if (!line_carrier()) carrier_lost();
        const int left = clock_system_ms_until(deadline);
        if (left == 0) break;
        idle_wait(left);
    }
    d.utf8_caller = d.charset_answered && column == utf8_column;
    line_set_utf8_input(d.utf8_caller);
    remote_send(wipe);
}

const char* caller_charset_note() {
    const DoorState& d = door_state;
    if (!asked) return "";
    if (!d.charset_answered) return ", its terminal did not answer: CP437";
    return d.utf8_caller ? ", its terminal answered: UTF-8" : ", its terminal answered: CP437";
}
