// Reading the caller log. Its length is taken once and the reader goes
// straight to the last nine records, so the time taken does not grow with
// the log; the slots are the same as a count from the start would give.
#include "callers/caller_log.h"

#include "rows/field_format.h"
#include "platform/door_log.h"
#include "platform/file_records.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/process.h"
#include "platform/read_deadline.h"
#include "platform/pure/byte_order.h"
#include "platform/pure/local_screen.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string get_text(const uint8_t* field, std::size_t max) {
    std::size_t length = std::min<std::size_t>(field[0], max);
    return std::string(reinterpret_cast<const char*>(field + 1), length);
}

void put_text(uint8_t* field, std::string_view text, std::size_t max) {
    std::size_t length = std::min(text.size(), max);
    field[0] = static_cast<uint8_t>(length);
    std::copy_n(text.begin(), length, field + 1);
}

} // namespace

CallerRow caller_record_decode(const uint8_t* record) {
    CallerRow row;
    row.name = get_text(record + caller_record_name, caller_name_max);
    row.location = get_text(record + caller_record_location, caller_location_max);
    row.speed = le_u16(record + caller_record_speed);
    row.line = record[caller_record_line];
    row.login_time = le_i32(record + caller_record_login);
    row.logoff_time = le_i32(record + caller_record_logoff);
    row.flags = record[caller_record_flags];
    return row;
}

void caller_record_encode(const CallerRow& row, uint8_t* record) {
    std::fill_n(record, caller_record_size, 0);
    put_text(record + caller_record_name, row.name, caller_name_max);
    put_text(record + caller_record_location, row.location, caller_location_max);
    le_put_u16(record + caller_record_speed, row.speed);
    record[caller_record_line] = row.line;
    le_put_i32(record + caller_record_login, row.login_time);
    le_put_i32(record + caller_record_logoff, row.logoff_time);
    record[caller_record_flags] = row.flags;
}

void caller_record_put_second_name(uint8_t* record, std::string_view name) {
    put_text(record + caller_record_second_name, name, caller_name_max);
}

bool caller_record_is_open(const uint8_t* record) {
    const uint8_t state = record[caller_record_call_state];
    if (state == caller_call_open) return true;
    if (state == caller_call_ended) return false;
    return le_i32(record + caller_record_logoff) == le_i32(record + caller_record_login);
}

void caller_record_put_logoff(uint8_t* record, int32_t logoff_time, uint8_t flags_added) {
    le_put_i32(record + caller_record_logoff, logoff_time);
    record[caller_record_flags] |= flags_added;
    record[caller_record_call_state] = caller_call_ended;
}

CallerLogSpan caller_log_last_nine(int fd, const std::string& file) {
    int64_t size = 0;
    if (int error = files_size(fd, size)) files_fatal_error(error, file, "reading");
    // A trailing partial record stops the program before any slot is filled.
    if (size % static_cast<int64_t>(caller_record_size) != 0)
        files_fatal_error(dos_read_past_end, file, "reading");
    int64_t records = size / static_cast<int64_t>(caller_record_size);
    CallerLogSpan span;
    span.count = static_cast<int>(std::min<int64_t>(records, caller_slot_count));
    span.first = records - span.count;
    return span;
}

void caller_log_fill(int fd, CallerLogSpan span, CallerRow (&rows)[caller_slot_count],
                     const std::string& file) {
    for (CallerRow& row : rows)
        row = CallerRow{};
    if (int error = files_seek(fd, span.first * static_cast<int64_t>(caller_record_size)))
        files_fatal_error(error, file, "reading");
    // The span's records in one read.
    uint8_t records[caller_slot_count * caller_record_size];
    const auto count = static_cast<std::size_t>(std::clamp(span.count, 0, caller_slot_count));
    if (int error = files_read_record(fd, records, count * caller_record_size))
        files_fatal_error(error, file, "reading");
    for (std::size_t slot = 0; slot < count; ++slot) {
        rows[slot] = caller_record_decode(records + slot * caller_record_size);
        make_row_texts(rows[slot]);
    }
}

const char* concord_directory(int missing_code) {
    // Standard output may be the caller's line: the message goes to the
    // local screen, which the sysop's terminal shows when the door has one,
    // and to the door's log.
    const char* concord = std::getenv("CONCORD");
    if (concord == nullptr || concord[0] == '\0') {
        const char* message = "Error: CONCORD-variable missing in environment";
        local_screen_write(local_screen, message);
        local_screen_line_end(local_screen);
        door_log_write(DoorLogEvent::error, message);
        program_exit(missing_code);
    }
    return concord;
}

CallerLog read_caller_log(const char* concord, CallerRow (&rows)[caller_slot_count]) {
    OpenedFile log = files_open(std::string(concord) + "\\LASTCALL.DAT", FileAccess::read_only);
    if (log.fd < 0) files_fatal_error(log.dos_error, log.path, "opening");
    // Closed again when the read ends the program (a test or a fuzz run goes
    // on after it); handed to the caller once the nine are read.
    FileCloser closer(log.fd);
    // The length and the nine records under one shared lock, so that no
    // record is read while a recorder writes it. A file system without locks
    // is read as it is. The wait for the lock is the read's own deadline.
    const ReadDeadline deadline = read_deadline_start();
    const int lock_error = file_lock_by(log.fd, FileLockKind::shared, deadline.end_ms);
    if (lock_error != 0 && !file_lock_unsupported(lock_error))
        files_fatal_error(lock_error, log.path, "locking");
    read_deadline_check(deadline, "the caller log took too long", log.path);
    CallerLogSpan span = caller_log_last_nine(log.fd, log.path);
    caller_log_fill(log.fd, span, rows, log.path);
    if (lock_error == 0) file_unlock(log.fd);
    closer.fd = -1;
    return CallerLog{log.fd, log.path};
}

void close_caller_log(CallerLog& log) {
    if (log.fd < 0) return;
    int error = files_close(log.fd);
    log.fd = -1;
    if (error) files_fatal_error(error, log.path, "closing");
}
