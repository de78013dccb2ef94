// Lines of a growing list file (one record a line, newest last), read from
// the file's end towards its start, so that the cost of the newest lines
// does not grow with the file. A last line without its line end (a write cut
// short) is given like the others; the reader of the line decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The longest line given; a longer one is stepped over whole.
constexpr std::size_t logon_list_line_room = 64 * 1024;
// The most bytes read back from one file: a file whose newest lines are
// nothing but overlong ones is given up after them.
constexpr int64_t logon_list_scan_room = 8 * 1024 * 1024;

struct LogonListReader {
    int fd = -1;
    int64_t start = 0;     // file offset of pending's first byte
    std::string pending;   // the bytes from start up to the lines already given
    bool started = false;  // the file's length has been taken
    bool finished = false; // the file's first line has been given
    bool overlong = false; // pending is the end of a line longer than the room
    int64_t scanned = 0;   // bytes read so far
    int error = 0;         // a failed read's error number
};

// The line before the ones given so far, without its line end (LF, or CR
// LF). Lines are what LF separates; an empty line and one of more than
// logon_list_line_room bytes are stepped over. False at the start of the
// file, after the scan room, or on a read error (then error is set).
bool logon_list_previous_line(LogonListReader& reader, std::string& line);
