#include "door/setup/text_rules.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

bool number_parse(std::string_view text, int64_t& value) {
    constexpr int64_t held = (int64_t{1} << 40) + 1;
    value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = std::min(magnitude * base + digit, held);
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

int32_t number_of(std::string_view text) {
    int64_t value = 0;
    if (!number_parse(text, value) || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

bool number_in_range(std::string_view text, int64_t min, int64_t max, int64_t& value) {
    if (!number_parse(text, value)) value = 0;
    return value >= min && value <= max;
}

namespace {

// The next byte of the file, or -1 at its end.
int next_byte(TextFile& f) {
    if (f.ended) return -1;
    if (f.position == f.length) {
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
    if (byte == 13 && peek_byte(f) == 10) next_byte(f);
    return true;
}

std::string text_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}
