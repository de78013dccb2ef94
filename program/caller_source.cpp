// The choice of the callers' source.
#include "program/caller_source.h"

#include "callers/caller_log.h"
#include "callers/caller_row_fill.h"
#include "callers/callers_enigma.h"
#include "callers/callers_mystic.h"
#include "callers/callers_synchronet.h"
#include "callers/callers_wwiv.h"
#include "door/state/door_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/files_fatal.h"


namespace {

[[noreturn]] void source_left_out(const char* source, const char* library) {
    files_fatal_report(dos_invalid_function,
                       std::string("CALLERS ") + source + " is not in this build: it was built without " +
                           library,
                       caller_source_path(door_state.callers_dir, ""), "reading");
}

} // namespace

const char* caller_sources_text() {
    return "LASTCALL MYSTIC WWIV"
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
        if (!text.empty()) text += ", ";
        text += source.left_out;
    }
    return text;
}

CallerLog read_callers(CallerRow (&rows)[caller_slot_count]) {
    const DoorState& d = door_state;
    const int64_t now = clock_board_seconds();
    switch (d.caller_source) {
    case CallerSource::lastcall:
        return read_caller_log(concord_directory(), rows);
    case CallerSource::mystic:
        read_mystic_callers(d.callers_dir, rows);
        return {};
    case CallerSource::wwiv:
        read_wwiv_callers(d.callers_dir, now, rows);
        return {};
    case CallerSource::enigma:
        if (!enigma_callers_built) source_left_out("ENIGMA", "SQLite");
        read_enigma_callers(d.callers_dir, now, rows);
        return {};
    case CallerSource::synchronet:
        if (!synchronet_callers_built) source_left_out("SYNCHRONET", "the JSON library");
        read_synchronet_callers(d.callers_dir, rows);
        return {};
    }
    return {};
}
