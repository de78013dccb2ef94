// Text files read line by line: the control file, the drop files and the
// boards' own text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
