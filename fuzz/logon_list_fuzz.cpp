// Synchronet's logon list on any bytes: the input as a list file, read back
// from its end the way the door reads it, and each line given to the logon
// reader. The lines come newest first and are exactly the lines a plain
// reading from the start finds (LF-separated, a CR before the LF dropped,
// empty and overlong ones stepped over and counted); a logon becomes a row whose texts
// stay within their rooms and hold no control byte.
#include "callers/callers_synchronet.h"
#include "callers/logon_list.h"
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

int list_fd = -1;

// The lines, and the empty and overlong ones stepped over (the nothing after
// a last line end is none).
std::vector<std::string> lines_from_start(std::string_view data, long& empty,
                                          long& overlong_count) {
    std::vector<std::string> lines;
    empty = overlong_count = 0;
    std::size_t start = 0;
    while (start <= data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string_view::npos) end = data.size();
        std::string line(data.substr(start, end - start));
        const bool overlong = line.size() > logon_list_line_room;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!overlong && !line.empty()) lines.push_back(line);
        if (overlong) ++overlong_count;
        if (!overlong && line.empty() && end < data.size()) ++empty;
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/logon_list_fuzz.XXXXXX";
    list_fd = mkstemp(name);
    if (list_fd < 0) std::abort();
    unlink(name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (ftruncate(list_fd, 0) != 0) std::abort();
    if (pwrite(list_fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    long empty = 0, overlong = 0;
    std::vector<std::string> expected = lines_from_start(bytes, empty, overlong);
    LogonListReader reader;
    reader.fd = list_fd;
    std::string line;
    std::size_t given = 0;
    while (logon_list_previous_line(reader, line)) {
        if (given >= expected.size() || line != expected[expected.size() - 1 - given]) std::abort();
        ++given;
        CallerRow row;
        if (!synchronet_logon_decode(line, row)) continue;
        make_row_texts(row);
        if (!fuzz_text_clean(row.name, 35) || !fuzz_text_clean(row.location, 25) ||
            speed_text_of(row.speed) == "Loc.")
            std::abort();
    }
    if (reader.error != 0 || given != expected.size()) std::abort();
    if (reader.empty_lines != empty || reader.overlong_lines != overlong) std::abort();
    return 0;
}
