// A terminal's cursor-position report, ESC [ row ; column R, its answer to
// ESC[6n, read a byte at a time from what the caller's line brings.
#pragma once

#include <cstdint>
#include <string>

enum class CursorReportStep : uint8_t {
    held,     // the bytes so far may still be a report
    complete, // a whole report: row and column are set, the bytes are used up
    no_report // bytes that are no report: given holds them, the caller's, in order
};

struct CursorReportReader {
    std::string held;  // the bytes of a report under way
    std::string given; // after no_report: the bytes to give on
    int row = 0, column = 0;
};

// Feeds one byte: a report begins with ESC only, and an ESC that breaks off
// a report under way begins a new one (it is held, not given).
CursorReportStep cursor_report_feed(CursorReportReader& reader, uint8_t byte);
