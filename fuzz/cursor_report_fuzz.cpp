// The caller's bytes through the cursor-report reader, on any bytes: every
// byte comes out once, in a report, handed back or still held; handed-back
// bytes keep their order; a report's numbers stay within four digits.
#include "platform/pure/cursor_report.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    CursorReportReader reader;
    std::size_t reported = 0;
    std::string given;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t held_before = reader.held.size();
        switch (cursor_report_feed(reader, data[i])) {
        case CursorReportStep::complete:
            reported += held_before + 1;
            if (reader.row < 0 || reader.row > 9999 || reader.column < 0 || reader.column > 9999)
                std::abort();
            if (!reader.held.empty()) std::abort();
            break;
        case CursorReportStep::no_report:
            if (reader.given.empty()) std::abort();
            given += reader.given;
            break;
        case CursorReportStep::held:
            if (reader.held.empty() || reader.held[0] != '\x1b') std::abort();
            break;
        }
        if (reported + given.size() + reader.held.size() != i + 1) std::abort();
    }
    // What was handed back is the input without the reports, in order: a
    // subsequence of it.
    std::size_t at = 0;
    for (std::size_t i = 0; i < size && at < given.size(); ++i)
        if (static_cast<uint8_t>(given[at]) == data[i]) ++at;
    if (at != given.size()) std::abort();
    return 0;
}
