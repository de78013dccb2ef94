// The send queue and the driver choice behind the line_* operations.
#include "platform/line.h"

#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/pure/cp437.h"
#include "platform/pure/cursor_report.h"

#include <algorithm>
#include <deque>
#include <tuple>
#include <utility>
#include <vector>

namespace {

bool no_open(LineState*, int) {
    return true;
}
void no_speed(LineState*, long) {}
bool no_carrier(LineState*) {
    return true;
}
bool no_ready(LineState*) {
    return false;
}
int no_receive(LineState*) {
    return -1;
}
bool no_write(LineState*, const uint8_t*, std::size_t) {
    return true;
}
void no_close(LineState*) {}
std::string no_info(LineState*) {
    return {};
}
int no_fd(LineState*) {
    return -1;
}

const LineDriver* driver = &no_line_driver;

// Grows to the longest stretch written so far, at most line_queue_size.
std::vector<uint8_t> queue;
bool peer_gone = false; // a write failed: the rest of the output is lost

// The answers to the door's questions to the caller's terminal, taken out of
// what the line brings, whenever they come; everything else stays the
// caller's, in order. Off (and no cost) while no answer is awaited.
struct ReportFilter {
    int expected = 0;                        // reports still to come
    uint64_t expect_until = 0;               // system ms: a report later than this is not awaited
    CursorReportReader reader;               // a report under way
    uint64_t held_since = 0;                 // when its first byte came
    std::deque<uint8_t> keys;                // the caller's bytes taken in, not yet given
    std::deque<std::pair<int, int>> reports; // row and column of each that came
};
ReportFilter report_filter;

// The bytes of a report come together: ones held longer than this with no
// more after them are the caller's (an ESC typed alone).
constexpr uint64_t report_pause_ms = 150;
// Bytes taken in while the door looks for a report, at most.
constexpr std::size_t filter_keys_room = 4096;

bool filter_active() {
    const ReportFilter& f = report_filter;
    return f.expected > 0 || !f.keys.empty() || !f.reader.held.empty();
}

void filter_give(std::string_view bytes) {
    for (char c : bytes)
        if (report_filter.keys.size() < filter_keys_room)
            report_filter.keys.push_back(static_cast<uint8_t>(c));
}

// Takes in what the line has now: all of it (all_of) or until a byte of the
// caller's is ready.
void filter_take_in(bool all_of) {
    ReportFilter& f = report_filter;
    const uint64_t now = clock_system_ms();
    if (f.expected > 0 && now > f.expect_until) f.expected = 0;
    while ((all_of || f.keys.empty()) && driver->byte_ready(driver->state)) {
        const int byte = driver->receive_byte(driver->state);
        if (byte < 0) break;
        if (f.expected == 0 && f.reader.held.empty()) {
            filter_give(std::string(1, static_cast<char>(byte)));
            continue;
        }
        if (f.reader.held.empty()) f.held_since = now;
        switch (cursor_report_feed(f.reader, static_cast<uint8_t>(byte))) {
        case CursorReportStep::held:
            break;
        case CursorReportStep::complete:
            f.reports.emplace_back(f.reader.row, f.reader.column);
            if (f.expected > 0) --f.expected;
            break;
        case CursorReportStep::no_report:
            filter_give(f.reader.given);
            break;
        }
    }
    // A lone ESC, or a report broken off.
    if (!f.reader.held.empty() && (f.expected == 0 || now - f.held_since > report_pause_ms)) {
        filter_give(f.reader.held);
        f.reader.held.clear();
    }
}

bool source_ready() {
    if (!filter_active()) return driver->byte_ready(driver->state);
    filter_take_in(false);
    return !report_filter.keys.empty();
}

int source_receive() {
    if (!filter_active()) return driver->receive_byte(driver->state);
    if (!source_ready()) return -1;
    const uint8_t byte = report_filter.keys.front();
    report_filter.keys.pop_front();
    return byte;
}

// The caller's UTF-8 read back as CP437 bytes: characters that CP437 lacks
// and malformed bytes are dropped, as the local keyboard drops them.
struct Utf8Input {
    bool on = false;
    Utf8Decoder decoder;
    uint8_t ready[2] = {}; // decoded bytes not yet taken
    int count = 0;
};
Utf8Input utf8_input;

int peeked = -1; // the byte line_peek_byte took in, still waiting; -1: none

// The settle's end on the clock in use; 0 once it is over.
uint64_t settle_until_ms = 0;

void utf8_take(char32_t code_point) {
    Utf8Input& u = utf8_input;
    const int byte = cp437_from_unicode(code_point);
    if (byte >= 0 && u.count < 2) u.ready[u.count++] = static_cast<uint8_t>(byte);
}

// Decodes what the line has until a whole character is ready; never waits.
bool utf8_fill() {
    Utf8Input& u = utf8_input;
    while (u.count == 0 && source_ready()) {
        const int byte = source_receive();
        if (byte < 0) break;
        char32_t out[2];
        const int n = utf8_decoder_feed(u.decoder, static_cast<uint8_t>(byte), out);
        for (int i = 0; i < n; ++i)
            utf8_take(out[i]);
    }
    return u.count > 0;
}

int utf8_receive() {
    if (!utf8_fill()) return -1;
    Utf8Input& u = utf8_input;
    const uint8_t byte = u.ready[0];
    u.ready[0] = u.ready[1];
    --u.count;
    return byte;
}

// The caller's bytes: through the look for the terminal's answers, then
// the UTF-8 decoding when it is on.
bool raw_ready() {
    return utf8_input.on ? utf8_fill() : source_ready();
}
int raw_receive() {
    return utf8_input.on ? utf8_receive() : source_receive();
}

// Drops what the line has while it settles. Every look at the line goes
// through here first, so a byte that came during the settle never stays
// (an awaited answer of the terminal is kept aside by the look for it).
void drop_waiting() {
    peeked = -1;
    // Bounded, so that a flood cannot keep the door here.
    for (std::size_t dropped = 0; dropped < line_queue_size && raw_ready(); ++dropped)
        if (raw_receive() < 0) break;
}

void settle_drop() {
    if (settle_until_ms == 0) return;
    if (clock_monotonic_ms() >= settle_until_ms) {
        settle_until_ms = 0;
        return;
    }
    drop_waiting();
}

} // namespace

const LineDriver no_line_driver = {.name = "none",
                                   .state = nullptr,
                                   .open_port = no_open,
                                   .set_speed = no_speed,
                                   .carrier = no_carrier,
                                   .byte_ready = no_ready,
                                   .receive_byte = no_receive,
                                   .write = no_write,
                                   .close_port = no_close,
                                   .driver_info = no_info,
                                   .input_fd = no_fd};

void line_use_driver(const LineDriver* d) {
    driver = d ? d : &no_line_driver;
    queue.clear();
    peer_gone = false;
    utf8_input.decoder = Utf8Decoder{};
    utf8_input.count = 0;
    report_filter = ReportFilter{};
    peeked = -1;
    settle_until_ms = 0;
}

void line_expect_cursor_reports(int count, int wait_ms) {
    report_filter.expected = count;
    report_filter.expect_until = clock_system_ms() + static_cast<uint64_t>(wait_ms);
}

int line_wake_ms() {
    const ReportFilter& f = report_filter;
    if (!f.keys.empty()) return 0;
    if (f.reader.held.empty()) return -1;
    const uint64_t due = f.held_since + report_pause_ms + 1, now = clock_system_ms();
    return due > now ? static_cast<int>(due - now) : 0;
}

bool line_cursor_report(int& row, int& column) {
    filter_take_in(true);
    if (report_filter.reports.empty()) return false;
    std::tie(row, column) = report_filter.reports.front();
    report_filter.reports.pop_front();
    return true;
}

void line_set_utf8_input(bool on) {
    utf8_input.on = on;
}

bool line_open_port(int com_port) {
    if (!driver->open_port(driver->state, com_port)) return false;
    settle_until_ms = clock_monotonic_ms() + line_settle_ms;
    settle_drop();
    return true;
}

unsigned line_settle_ms_left() {
    if (settle_until_ms == 0) return 0;
    const uint64_t now = clock_monotonic_ms();
    return now >= settle_until_ms ? 0 : static_cast<unsigned>(settle_until_ms - now);
}

void line_settle_end() {
    if (settle_until_ms == 0) return;
    drop_waiting();
    settle_until_ms = 0;
}
void line_set_speed(long bps) {
    driver->set_speed(driver->state, bps);
}

// A signal that arrived is acted on here too; a hang-up is a lost line.
bool line_carrier() {
    signals_act();
    const bool alive = !peer_gone && !signal_hung_up() && driver->carrier(driver->state);
    settle_drop(); // the carrier's look may have read bytes in
    return alive;
}
bool line_byte_ready() {
    settle_drop();
    return peeked >= 0 || raw_ready();
}

uint8_t line_receive_byte() {
    settle_drop();
    int byte = peeked;
    peeked = -1;
    if (byte < 0) byte = raw_receive();
    return byte < 0 ? 0 : static_cast<uint8_t>(byte);
}

int line_peek_byte() {
    settle_drop();
    if (peeked < 0 && raw_ready()) peeked = raw_receive();
    return peeked;
}

void line_flush_output() {
    if (queue.empty()) return;
    if (!peer_gone && !driver->write(driver->state, queue.data(), queue.size())) peer_gone = true;
    queue.clear();
}

std::size_t line_queued() {
    return queue.size();
}

void line_send_byte(uint8_t byte) {
    if (queue.size() == line_queue_size) line_flush_output();
    queue.push_back(byte);
}

void line_send(const uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        if (queue.size() == line_queue_size) line_flush_output();
        const std::size_t piece = std::min(count, line_queue_size - queue.size());
        queue.insert(queue.end(), bytes, bytes + piece);
        bytes += piece;
        count -= piece;
    }
}

void line_close_port() {
    line_flush_output();
    driver->close_port(driver->state);
}

std::string line_driver_info() {
    return driver->driver_info(driver->state);
}
int line_input_fd() {
    return driver->input_fd(driver->state);
}
