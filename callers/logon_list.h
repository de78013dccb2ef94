// Lines of a growing list file (one record a line, newest last), read from
// the file's end towards its start, so that the cost of the newest lines
// does not grow with the file. A last line without its line end (a write cut
// short) is given like the others; the reader of the line decides.
#pragma once

#include "platform/read_deadline.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The longest line given; a longer one is stepped over whole.
constexpr std::size_t logon_list_line_room = 64 * 1024;
// How far the start of a line too long is looked for: a run of more bytes
// without a line end (a file of gigabytes without one) ends the file there,
// as one overlong line, so that it costs no more than this.
constexpr int64_t logon_list_search_max = 16 * 1024 * 1024;

struct LogonListReader {
    int fd = -1;
    int64_t start = 0;                 // file offset of pending's first byte
    std::string pending;               // the bytes from start up to the lines already given
    bool started = false;              // the file's length has been taken
    bool finished = false;             // the file's first line has been given
    bool overlong = false;             // pending is the end of a line longer than the room
    int64_t overlong_run = 0;          // bytes of that line looked through so far
    bool last = true;                  // the next piece is the one after the file's last LF
    ReadDeadline deadline{UINT64_MAX}; // no block is read from then on (default: none)
    bool stopped = false;              // the deadline passed, or a signal arrived
    int error = 0;                     // a failed read's error number
    long empty_lines = 0;              // stepped over so far
    long overlong_lines = 0;           // stepped over so far
};

// The line before the ones given so far, without its line end (LF, or CR
// LF). Lines are what LF separates; an empty line and one of more than
// logon_list_line_room bytes are stepped over (and counted; the nothing
// after a last line end is no line; one whose start is not found within
// logon_list_search_max bytes ends the file). False at the start of the file, once
// the deadline has passed or a TERM, HUP or INT is pending (then stopped is
// set), or on a read error (then error is set; dos_read_past_end when the
// file has shrunk under the reader).
bool logon_list_previous_line(LogonListReader& reader, std::string& line);
