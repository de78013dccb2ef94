// The number rule and the text-line rule shared by the control file, the
// door's options and the drop files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Leading blanks are skipped; then an optional "+" or "-"; then decimal
// digits, or "$" and hexadecimal digits. The text must end there and fit a
// signed 32-bit number; anything else, the empty text included, gives 0.
int32_t number_of(std::string_view text);

// The number rule without its fallback: false when the text is no number;
// else its value, which may lie beyond 32 bits (values past 2^40 are held
// at 2^40 + 1, so that a field's range check still sees them too large).
bool number_parse(std::string_view text, int64_t& value);

// The value of a text for a field whose range is min..max: a text that is no
// number is 0, as by number_of. False for a number outside the range.
bool number_in_range(std::string_view text, int64_t min, int64_t max, int64_t& value);

// Text lines: a line ends at CR LF, at LF alone and at CR alone, so files
// written on DOS, on Linux and on old Macs read alike, and a lone LF never
// joins two lines. The file ends at its physical end or at a byte 1Ah. A
// line longer than 255 characters is cut to its first 255 and the rest of it
// is skipped.
constexpr std::size_t text_line_room = 255;

struct TextFile {
    int fd = -1;
    int error = 0;      // errno of a failed read; the file then counts as ended
    bool ended = false; // physical end or 1Ah seen
    // The most bytes read from the file: it counts as ended there, so that a
    // file of any size (a line without end of gigabytes) costs no more.
    uint64_t limit = UINT64_MAX;
    uint64_t taken = 0; // bytes read so far
    bool cut = false;   // the last line read was longer than text_line_room
    uint8_t buffer[4096];
    std::size_t position = 0;
    std::size_t length = 0;
};

// Reads the next line into line. False, with line empty, at the end of the
// file (and after a read error, which sets error).
bool text_read_line(TextFile& file, std::string& line);

// Upper case of the letters a-z; every other byte unchanged.
std::string text_upper(std::string_view text);
