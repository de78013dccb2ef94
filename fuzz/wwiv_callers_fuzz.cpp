// WWIV's files on any bytes: every line of the input as a laston.txt line
// and as a line of a day log. A laston line becomes a row whose texts stay
// within their rooms and hold no control byte, never a local call, dated
// no later than today; a log entry never ends before it begins, and a call
// finds only an entry of its own number.
#include "fuzz/fuzz_checks.h"
#include "program/callers_wwiv.h"
#include "model/field_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int64_t today = 1798200000; // 2026-12-25 12:00 on the board's clock

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    WwivLogScan scan;
    std::vector<WwivCall> calls;
    for (std::size_t start = 0; start <= bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        wwiv_log_scan_line(scan, line);
        WwivCall call;
        if (!wwiv_laston_decode(line, today, call)) continue;
        if (!fuzz_text_clean(call.row.name, 35) || !fuzz_text_clean(call.row.location, 25) ||
            speed_text_of(call.row.speed) == "Loc." || call.login >= today + 86400 - today % 86400)
            std::abort();
        calls.push_back(call);
    }
    for (const WwivLogEntry& entry : scan.entries)
        if (entry.logoff != -1 && entry.logoff < entry.login) std::abort();
    for (const WwivCall& call : calls) {
        const WwivLogEntry* entry = wwiv_log_entry_of(scan.entries, call);
        if (entry != nullptr && entry->caller_number != call.caller_number) std::abort();
    }
    return 0;
}
