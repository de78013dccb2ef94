#include "callers/logon_list.h"

#include "platform/files.h"
#include "platform/read_deadline.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

constexpr auto block_size = static_cast<int64_t>(read_block_bytes);

// Reads the block before pending into its front; false at the file's start.
bool read_block_before(LogonListReader& r) {
    if (r.start == 0) return false;
    if (read_deadline_passed(r.deadline)) {
        r.stopped = true;
        return false;
    }
    const int64_t size = std::min(block_size, r.start);
    std::string block(static_cast<std::size_t>(size), '\0');
    int64_t got = 0;
    while (got < size) {
        const ssize_t n = pread(r.fd, block.data() + got, static_cast<std::size_t>(size - got),
                                static_cast<off_t>(r.start - size + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The file has shrunk under the reader, or cannot be read.
            r.error = n < 0 ? errno : dos_read_past_end;
            return false;
        }
        got += n;
    }
    r.start -= size;
    r.pending.insert(0, block);
    return true;
}

} // namespace

bool logon_list_previous_line(LogonListReader& r, std::string& line) {
    if (!r.started) {
        r.started = true;
        int64_t size = 0;
        if ((r.error = files_size(r.fd, size)) != 0) return false;
        r.start = size;
    }
    while (!r.finished) {
        const std::size_t newline = r.pending.rfind('\n');
        if (newline != std::string::npos) {
            line.assign(r.pending, newline + 1);
            r.pending.resize(newline);
        } else if (r.start > 0) {
            if (r.pending.size() > logon_list_line_room) {
                // Too long already: only where it begins is still to be found,
                // and that no further back than the search's bound.
                r.overlong = true;
                r.overlong_run += static_cast<int64_t>(r.pending.size());
                r.pending.clear();
                if (r.overlong_run > logon_list_search_max) {
                    ++r.overlong_lines;
                    r.finished = true;
                    return false;
                }
            }
            if (!read_block_before(r)) return false;
            continue;
        } else {
            line.swap(r.pending);
            r.pending.clear();
            r.finished = true;
        }
        const bool overlong = r.overlong || line.size() > logon_list_line_room;
        const bool after_last_end = r.last;
        r.overlong = false;
        r.overlong_run = 0;
        r.last = false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (overlong) {
            ++r.overlong_lines;
        } else if (line.empty()) {
            if (!after_last_end) ++r.empty_lines;
        } else {
            return true;
        }
    }
    return false;
}
