// WWIV's files on any bytes: every line of the input as a laston.txt line
// and as a line of a day log. A laston line becomes a row whose texts stay
// within their rooms and hold no control byte, never a local call, dated
// no later than today, and a name the list may have cut keeps no user
// number; a log entry never ends before it begins, and a call finds only an
// entry of its own number. The input as a file, read in pieces the way the
// door reads a day log's end, gives the same entries: the whole file those
// of the lines one by one; a piece from any byte on the last of them (its
// first but for a NEW USER block before the piece); a piece that keeps only
// some numbers their entries.
#include "callers/callers_wwiv.h"
#include "rows/field_format.h"
#include "fuzz/fuzz_checks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t today = 1798200000;   // 2026-12-25 12:00 on the board's clock
constexpr std::size_t line_room = 1024; // the pieces' reader cuts a line there

int log_fd = -1;

bool same(const WwivLogEntry& a, const WwivLogEntry& b, bool new_user_too = true) {
    return a.caller_number == b.caller_number && a.user_number == b.user_number && a.who == b.who &&
           a.login == b.login && a.logoff == b.logoff && a.speed == b.speed && a.node == b.node &&
           a.hung_up == b.hung_up && (!new_user_too || a.new_user == b.new_user);
}

WwivLogScan scan_of(int64_t start, int64_t end, std::vector<long> wanted = {}) {
    WwivLogScan scan;
    scan.wanted = std::move(wanted);
    if (wwiv_log_scan_piece(log_fd, start, end, scan) != 0) std::abort();
    return scan;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/wwiv_callers_fuzz.XXXXXX";
    log_fd = mkstemp(name);
    if (log_fd < 0) std::abort();
    unlink(name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (ftruncate(log_fd, 0) != 0) std::abort();
    if (pwrite(log_fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    WwivLogScan scan;
    std::vector<WwivCall> calls;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, std::min(end - start, line_room));
        start = end + 1;
        wwiv_log_scan_line(scan, line);
        WwivCall call;
        if (!wwiv_laston_decode(line, today, call)) continue;
        if (!fuzz_text_clean(call.row.name, 35) || !fuzz_text_clean(call.row.location, 25) ||
            speed_text_of(call.row.speed) == "Loc." ||
            call.login >= today + 86400 - today % 86400 ||
            (!call.cut_name.empty() && call.user_number != -1))
            std::abort();
        calls.push_back(call);
    }
    for (const WwivLogEntry& entry : scan.entries)
        if (entry.logoff != -1 && entry.logoff < entry.login) std::abort();
    for (const WwivCall& call : calls) {
        const WwivLogEntry* entry = wwiv_log_entry_of(scan.entries, call);
        if (entry != nullptr && entry->caller_number != call.caller_number) std::abort();
    }

    const auto end = static_cast<int64_t>(size);
    const WwivLogScan whole = scan_of(0, end);
    if (whole.entries.size() != scan.entries.size()) std::abort();
    for (std::size_t i = 0; i < whole.entries.size(); ++i)
        if (!same(whole.entries[i], scan.entries[i])) std::abort();

    const int64_t from = size == 0 ? 0 : data[0] * end / 256;
    const WwivLogScan tail = scan_of(from, end);
    if (tail.entries.size() > whole.entries.size()) std::abort();
    const std::size_t skipped = whole.entries.size() - tail.entries.size();
    for (std::size_t i = 0; i < tail.entries.size(); ++i)
        if (!same(tail.entries[i], whole.entries[skipped + i], i > 0)) std::abort();

    if (whole.entries.empty()) return 0;
    const long number = whole.entries[data[size - 1] % whole.entries.size()].caller_number;
    const WwivLogScan kept = scan_of(0, end, {number});
    std::vector<const WwivLogEntry*> of_number;
    for (const WwivLogEntry& e : whole.entries)
        if (e.caller_number == number) of_number.push_back(&e);
    if (of_number.size() > wwiv_log_kept_most)
        of_number.erase(of_number.begin(), of_number.end() - wwiv_log_kept_most);
    if (kept.entries.size() != of_number.size()) std::abort();
    for (std::size_t i = 0; i < kept.entries.size(); ++i)
        if (!same(kept.entries[i], *of_number[i])) std::abort();
    return 0;
}
