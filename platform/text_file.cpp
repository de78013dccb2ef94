/*
 * Splits a descriptor's bytes into lines: text_read_line pulls them singly through next_byte,
 * which refills the buffer when it runs out and keeps returning -1 once ended is set.
 */
#include "platform/text_file.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// The next byte of the file, or -1 at its end.
int next_byte(TextFile& f) {
    if (f.ended) return -1;
    if (f.position == f.length) {
        // With taken at limit, room is 0: got stays 0 and the file ends without a read.
        const uint64_t room = std::min<uint64_t>(sizeof f.buffer, f.limit - f.taken);
        ssize_t got = 0;
        while (room > 0) {
            got = read(f.fd, f.buffer, static_cast<std::size_t>(room));
            if (got >= 0 || errno != EINTR) break;
        }
        if (got > 0) f.taken += static_cast<uint64_t>(got);
        if (got <= 0) {
            if (got < 0) f.error = errno;
            f.ended = true;
            return -1;
        }
        f.position = 0;
        f.length = static_cast<std::size_t>(got);
    }
    uint8_t byte = f.buffer[f.position];
    if (byte == 0x1A) {
        f.ended = true;
        return -1;
    }
    ++f.position;
    return byte;
}

int peek_byte(TextFile& f) {
    int byte = next_byte(f);
    // Even after a refill, position is at least 1 here.
    if (byte >= 0) --f.position;
    return byte;
}

} // namespace

bool text_read_line(TextFile& f, std::string& line) {
    line.clear();
    f.cut = false;
    int byte = next_byte(f);
    if (byte < 0) return false;
    for (; byte >= 0 && byte != 13 && byte != 10; byte = next_byte(f)) {
        if (line.size() < text_line_room)
            line.push_back(static_cast<char>(byte));
        else
            f.cut = true;
    }
    // The peek may refill the buffer, so a CR LF split between two reads still ends one line.
    if (byte == 13 && peek_byte(f) == 10) next_byte(f);
    return true;
}
