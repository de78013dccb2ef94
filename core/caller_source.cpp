// The choice of the callers' source, and what the sources share.
#include "core/caller_source.h"

#include "core/caller_log.h"
#include "core/callers_enigma.h"
#include "core/callers_synchronet.h"
#include "core/program_flow.h"
#include "door/state/door_state.h"
#include "model/program_state.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"

#include <utility>

namespace {

// Ends the program rather than returning, because in a build without the library the reader that
// read_callers would go on to call is an empty stub.
[[noreturn]] void source_left_out(const char* source, const char* library) {
    files_fatal_report(dos_invalid_function,
                       std::string("CALLERS ") + source + " is not in this build: it was built without " +
                           library,
                       caller_source_path(door_state.callers_dir, ""), "reading");
}

} // namespace

const char* caller_sources_text() {
    // Adjacent literals join into one string when compiled; each optional word brings its own
    // leading space, so leaving one out leaves no gap.
    return "LASTCALL"
#if VARNEL_HAVE_SQLITE
           " ENIGMA"
#endif
#if VARNEL_HAVE_JSON
           " SYNCHRONET"
#endif
        ;
}

std::string caller_sources_left_out_text() {
    struct Optional {
        bool built;
        const char* left_out;
    };
    constexpr Optional optional_sources[] = {
        {enigma_callers_built, "ENIGMA (no SQLite)"},
        {synchronet_callers_built, "SYNCHRONET (no JSON library)"},
    };
    std::string text;
    for (const Optional& source : optional_sources) {
        if (source.built) continue;
        // The comma depends on the text so far, not on the position in the table, so a skipped
        // first entry leaves no leading ", ".
        if (!text.empty()) text += ", ";
        text += source.left_out;
    }
    return text;
}

void read_callers() {
    const DoorState& d = door_state;
    // Read once, so every ENiGMA½ session without a usable logoff gets the same end time; the
    // other sources take no current time.
    const int64_t now = clock_board_seconds();
    switch (d.caller_source) {
    case CallerSource::lastcall:
        read_caller_log(concord_directory());
        return;
    case CallerSource::enigma:
        // Without this check the stub would return normally and the rows would stay unfilled with
        // no error reported.
        if (!enigma_callers_built) source_left_out("ENIGMA", "SQLite");
        read_enigma_callers(d.callers_dir, now, program_state.caller_rows);
        return;
    case CallerSource::synchronet:
        if (!synchronet_callers_built) source_left_out("SYNCHRONET", "the JSON library");
        read_synchronet_callers(d.callers_dir, program_state.caller_rows);
        return;
    }
}

int32_t caller_row_time(int64_t board_seconds) {
    if (board_seconds >= INT32_MIN && board_seconds <= INT32_MAX)
        return static_cast<int32_t>(board_seconds);
    // One second past INT32_MAX, 2147483648, leaves 11648, which is 03:14:08. The remainder takes
    // the sign of the dividend, so a time before 1970 needs a day added: -2147483649 leaves -11649
    // and becomes 74751, 20:45:51.
    int64_t in_day = board_seconds % 86400;
    return static_cast<int32_t>(in_day < 0 ? in_day + 86400 : in_day);
}

void caller_row_set_texts(CallerRow& row, std::string_view name_utf8,
                          std::string_view location_utf8) {
    // One call yields both forms of a text under the same limit, so the CP437 and UTF-8 fields are
    // always set together.
    Cp437TextForms name = cp437_forms_from_utf8_text(name_utf8, caller_name_max);
    Cp437TextForms location = cp437_forms_from_utf8_text(location_utf8, caller_location_max);
    row.name = std::move(name.cp437);
    row.name_utf8 = std::move(name.utf8);
    row.location = std::move(location.cp437);
    row.location_utf8 = std::move(location.utf8);
}

std::string caller_source_path(const std::string& dir, std::string_view file) {
    std::string path = dir;
    // No slash is added for an empty file, so source_left_out reports the directory itself.
    if (!file.empty()) path += "/" + std::string(file);
    // Absolute, so that a report names the place whatever the reader's directory.
    return path.empty() ? path : files_full_path(files_linux_path(path));
}
