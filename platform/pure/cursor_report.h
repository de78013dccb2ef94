// A terminal's cursor-position report, ESC [ row ; column R, its answer to
// ESC[6n, read a byte at a time from what the caller's line brings.
#pragma once

#include <cstdint>
#include <string>

enum class CursorReportStep : uint8_t {
    held,     // the bytes so far may still be a report
    complete, // a whole report: row and column are set, the bytes are used up
    no_report // the bytes are no report: they are the caller's, in order
};

struct CursorReportReader {
    std::string held; // the bytes of a report under way
    int row = 0, column = 0;
};

// Feeds one byte: a report begins with ESC only. After complete or no_report
// the reader starts afresh; for no_report, held holds the bytes to give on
// (the last of them included) until the next feed.
CursorReportStep cursor_report_feed(CursorReportReader& reader, uint8_t byte);
