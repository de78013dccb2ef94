/*
 * Connects the name of a callers' source to the function that reads it, through one constant
 * table. A name is looked up without regard to letter case, and the entry found is then handed to
 * the read function, which checks that the build has the source before calling through its
 * pointer. Small adapters give readers with different parameters the one signature the table
 * needs. The two text functions split the same table by its built flag, so a source appears in
 * just one of them.
 */
#include "callers/caller_sources.h"

#include "callers/caller_log.h"
#include "callers/caller_row_fill.h"
#include "callers/callers_enigma.h"
#include "callers/callers_mystic.h"
#include "callers/callers_synchronet.h"
#include "callers/callers_wwiv.h"
#include "platform/files.h"
#include "platform/files_fatal.h"

namespace {

using Rows = CallerRow (&)[caller_slot_count];

// The directory argument is ignored; a missing CONCORD ends the program here, before any log is
// opened.
CallerLog read_lastcall(const std::string&, int64_t, Rows rows) {
    return read_caller_log(concord_directory(), rows);
}

CallerLog read_mystic(const std::string& dir, int64_t, Rows rows) {
    read_mystic_callers(dir, rows);
    // An empty CallerLog has fd -1, for which close_caller_log does nothing, so the closing code
    // need not know which source was read.
    return {};
}

CallerLog read_wwiv(const std::string& dir, int64_t now, Rows rows) {
    read_wwiv_callers(dir, now, rows);
    return {};
}

CallerLog read_enigma(const std::string& dir, int64_t now, Rows rows) {
    read_enigma_callers(dir, now, rows);
    return {};
}

CallerLog read_synchronet(const std::string& dir, int64_t, Rows rows) {
    read_synchronet_callers(dir, rows);
    return {};
}

// Sources the build lacks stay in the table, so their names are still found and can be reported.
// The order here is also the order of both texts.
constexpr CallerSource sources[] = {
    {"LASTCALL", true, "", "", read_lastcall},
    {"MYSTIC", true, "", "", read_mystic},
    {"WWIV", true, "", "", read_wwiv},
    {"ENIGMA", enigma_callers_built, "SQLite", "no SQLite", read_enigma},
    {"SYNCHRONET", synchronet_callers_built, "the JSON library", "no JSON library",
     read_synchronet},
};

bool same_name(std::string_view a, std::string_view b) {
    // Equal lengths keep b[i] in range below and stop a prefix such as "MYST" from matching.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char c) {
            // Folds ASCII letters only, whatever the locale.
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        };
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

} // namespace

std::span<const CallerSource> caller_sources() {
    return sources;
}

const CallerSource* caller_source_named(std::string_view name) {
    for (const CallerSource& source : sources)
        if (same_name(source.name, name)) return &source;
    return nullptr;
}

std::string caller_sources_text() {
    std::string text;
    for (const CallerSource& source : sources) {
        if (!source.built) continue;
        if (!text.empty()) text += ' ';
        text += source.name;
    }
    return text;
}

std::string caller_sources_left_out_text() {
    std::string text;
    for (const CallerSource& source : sources) {
        if (source.built) continue;
        if (!text.empty()) text += ", ";
        text += std::string(source.name) + " (" + source.lacks + ")";
    }
    return text;
}

CallerLog caller_source_read(const CallerSource& source, const std::string& dir, int64_t now,
                             CallerRow (&rows)[caller_slot_count]) {
    // Must come before the call: without SQLite, read_enigma_callers has an empty body and would
    // leave the slots as they were, with no error.
    if (!source.built)
        files_fatal_report(dos_invalid_function,
                           std::string("CALLERS ") + source.name +
                               " is not in this build: it was built without " + source.without,
                           caller_source_path(dir, ""), "reading");
    return source.read(dir, now, rows);
}
