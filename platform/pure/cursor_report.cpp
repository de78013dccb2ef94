/*
 * Recognises a cursor position report among bytes that come one at a time. Each call adds its byte
 * to the held ones and reads them all again from the start, so the held bytes are the only parsing
 * state. Row and column are written once the closing R has come; until then they keep their former
 * values.
 */
#include "platform/pure/cursor_report.h"

namespace {

// A report's numbers have at most this many digits each.
constexpr std::size_t most_digits = 4;

bool is_digit(uint8_t b) {
    return b >= '0' && b <= '9';
}

// Where the held bytes stand: after ESC "[", the row's digits, ";", the
// column's digits. Parses the numbers of a whole report.
CursorReportStep step_of(CursorReportReader& r) {
    const std::string& h = r.held;
    if (h[0] != '\x1b') return CursorReportStep::no_report;
    if (h.size() == 1) return CursorReportStep::held;
    if (h[1] != '[') return CursorReportStep::no_report;
    std::size_t i = 2;
    int numbers[2] = {0, 0};
    for (int n = 0; n < 2; ++n) {
        const std::size_t start = i;
        while (i < h.size() && is_digit(static_cast<uint8_t>(h[i]))) {
            numbers[n] = numbers[n] * 10 + (h[i] - '0');
            ++i;
        }
        // A fifth digit ends the attempt, which bounds the held bytes and keeps the numbers far
        // from overflowing an int.
        if (i - start > most_digits) return CursorReportStep::no_report;
        if (i == h.size()) return CursorReportStep::held;
        const char end = n == 0 ? ';' : 'R';
        if (h[i] != end || i == start) return CursorReportStep::no_report;
        ++i;
        if (n == 0 && i == h.size()) return CursorReportStep::held;
    }
    if (i != h.size()) return CursorReportStep::no_report;
    r.row = numbers[0];
    r.column = numbers[1];
    return CursorReportStep::complete;
}

} // namespace

CursorReportStep cursor_report_feed(CursorReportReader& r, uint8_t byte) {
    r.given.clear();
    r.held += static_cast<char>(byte);
    CursorReportStep step = step_of(r);
    if (step == CursorReportStep::complete) r.held.clear();
    if (step != CursorReportStep::no_report) return step;
    // After ESC [ 1 a new ESC gives back those three bytes and stays held itself, though the step
    // returned is no_report.
    if (byte == 0x1B && r.held.size() > 1) {
        r.held.pop_back();
        r.given.swap(r.held);
        r.held.assign(1, static_cast<char>(0x1B));
    } else {
        r.given.swap(r.held);
        r.held.clear();
    }
    return step;
}
