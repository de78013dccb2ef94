// The answer's bytes: a tag byte a record ('l' a log line, 'r' the rows,
// 'f' a fatal report), numbers as 8 bytes little-endian, texts as their
// length (a number) and their bytes.
#include "callers/child_rows.h"

#include "platform/pure/byte_order.h"

#include <cstdint>

namespace {

// Turns a child's log lines and its rows or fatal report into one flat byte string, and back. The
// put functions append to the caller's string, so the order of calls is the order of the records.
// child_rows_read takes the same bytes apart through an AnswerReader, whose ok flag stays false
// after the first bad field. Fields carry no names, so writer and reader must list them in the
// same order.
constexpr char tag_line = 'l', tag_rows = 'r', tag_fatal = 'f';

void put_number(std::string& out, int64_t value) {
    le_append(out, static_cast<uint64_t>(value), 8);
}

void put_text(std::string& out, std::string_view text) {
    put_number(out, static_cast<int64_t>(text.size()));
    out += text;
}

// bytes is the unread rest, a view into the caller's buffer, which must outlive the reader.
struct AnswerReader {
    std::string_view bytes;
    bool ok = true;

    int64_t number() {
        if (bytes.size() < 8) {
            ok = false;
            return 0;
        }
        const uint64_t bits = le_u64(reinterpret_cast<const uint8_t*>(bytes.data()));
        bytes.remove_prefix(8);
        return static_cast<int64_t>(bits);
    }
    // A number that must fit its field.
    template <typename T> T bounded(int64_t low, int64_t high) {
        const int64_t value = number();
        // Checked before the cast, which would otherwise wrap: 70000 read for a uint16_t would
        // pass as 4464.
        if (value < low || value > high) ok = false;
        return ok ? static_cast<T>(value) : T{};
    }
    std::string text() {
        const int64_t size = number();
        // ok comes first because a failed number() returns 0, which would pass for an empty text.
        // A negative size is refused before the unsigned cast, and no more is copied than has
        // arrived.
        if (!ok || size < 0 || static_cast<uint64_t>(size) > bytes.size()) {
            ok = false;
            return {};
        }
        std::string t(bytes.substr(0, static_cast<std::size_t>(size)));
        bytes.remove_prefix(static_cast<std::size_t>(size));
        return t;
    }
};

} // namespace

void child_rows_put_line(std::string& out, DoorLogEvent event, std::string_view text) {
    out += tag_line;
    put_number(out, static_cast<int64_t>(event));
    put_text(out, text);
}

void child_rows_put_rows(std::string& out, const CallerRow (&rows)[caller_slot_count]) {
    out += tag_rows;
    for (const CallerRow& r : rows) {
        for (const std::string* t : {&r.name, &r.location, &r.name_utf8, &r.location_utf8,
                                     &r.name_whole_utf8, &r.location_whole_utf8})
            put_text(out, *t);
        put_number(out, r.speed);
        put_number(out, r.line);
        put_number(out, r.login_time);
        put_number(out, r.logoff_time);
        put_number(out, r.flags);
        put_number(out, r.utc_offset);
        for (const std::string* t :
             {&r.line_text, &r.speed_text, &r.login_hour_text, &r.login_minute_text,
              &r.logoff_hour_text, &r.logoff_minute_text})
            put_text(out, *t);
    }
}

void child_rows_put_fatal(std::string& out, const ChildRowsFatal& fatal) {
    out += tag_fatal;
    put_number(out, fatal.dos_error);
    put_text(out, fatal.text);
    put_text(out, fatal.file);
    put_text(out, fatal.doing);
}

bool child_rows_read(std::string_view bytes, ChildRows& answer) {
    // Drops what an earlier read left; after a false return the answer may be partly filled.
    answer = ChildRows{};
    AnswerReader in{bytes};
    while (in.ok && !in.bytes.empty() && in.bytes.front() == tag_line) {
        in.bytes.remove_prefix(1);
        ChildRowsLine line;
        // An event numbered above note is refused, so note must stay the highest for others to
        // pass.
        line.event = in.bounded<DoorLogEvent>(0, static_cast<int64_t>(DoorLogEvent::note));
        line.text = in.text();
        answer.lines.push_back(std::move(line));
    }
    // Log lines alone are no answer: a closing record must follow.
    if (!in.ok || in.bytes.empty()) return false;
    const char tag = in.bytes.front();
    in.bytes.remove_prefix(1);
    if (tag == tag_rows) {
        // No look at ok inside the loop: after a failure the remaining fields come back empty or
        // zero, and the last line returns false.
        for (CallerRow& r : answer.rows) {
            for (std::string* t : {&r.name, &r.location, &r.name_utf8, &r.location_utf8,
                                   &r.name_whole_utf8, &r.location_whole_utf8})
                *t = in.text();
            r.speed = in.bounded<uint16_t>(0, UINT16_MAX);
            r.line = in.bounded<uint8_t>(0, UINT8_MAX);
            r.login_time = in.bounded<int32_t>(INT32_MIN, INT32_MAX);
            r.logoff_time = in.bounded<int32_t>(INT32_MIN, INT32_MAX);
            r.flags = in.bounded<uint8_t>(0, UINT8_MAX);
            r.utc_offset = in.bounded<int32_t>(INT32_MIN, INT32_MAX);
            for (std::string* t :
                 {&r.line_text, &r.speed_text, &r.login_hour_text, &r.login_minute_text,
                  &r.logoff_hour_text, &r.logoff_minute_text})
                *t = in.text();
        }
    } else if (tag == tag_fatal) {
        answer.fatal = true;
        answer.fatal_report.dos_error = in.bounded<int>(0, 255);
        answer.fatal_report.text = in.text();
        answer.fatal_report.file = in.text();
        answer.fatal_report.doing = in.text();
    } else {
        return false;
    }
    // Bytes left after the closing record, even another log line, make the answer false.
    return in.ok && in.bytes.empty();
}
