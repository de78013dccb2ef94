// The writers of the caller log. The log's length is taken under the lock, so
// two recorders that add at once land one after the other; a search for the
// call to end runs from the end of the log, so that it reads only the
// records after that call, in blocks.
#include "callers/caller_log_write.h"

#include "rows/caller_row.h"
#include "platform/file_records.h"
#include "platform/files.h"

#include <algorithm>
#include <vector>

namespace {

constexpr auto record_bytes = static_cast<int64_t>(caller_record_size);
// Records read at a time while looking for the call to end.
constexpr int64_t search_block_records = 64;

// The log's length in records, taken under the lock; an error number when
// it cannot be had or is not a whole number of records.
int whole_records(int fd, int64_t& records) {
    int64_t size = 0;
    if (int error = files_size(fd, size)) return error;
    if (size % record_bytes != 0) return dos_read_past_end;
    records = size / record_bytes;
    return 0;
}

// The one change of a writer, under the write lock, given back on every way out.
template <typename Change> int under_write_lock(int fd, Change change) {
    if (int error = file_lock(fd, FileLockKind::exclusive)) return error;
    int64_t records = 0;
    int error = whole_records(fd, records);
    if (error == 0) error = change(records);
    file_unlock(fd);
    return error;
}

// A record of the line, by the caller name unless any_name.
bool is_the_call(const uint8_t* record, std::string_view name, uint8_t line,
                 bool any_name = false) {
    if (record[caller_record_line] != line) return false;
    if (any_name) return true;
    const std::size_t length = std::min<std::size_t>(record[caller_record_name], caller_name_max);
    const std::string_view recorded(reinterpret_cast<const char*>(record + caller_record_name + 1),
                                    length);
    return recorded == name.substr(0, caller_name_max);
}

// found := the number of the last record of the call, or -1 when the log has
// none; returns 0 or the error number of a read.
int find_last_call(int fd, int64_t records, std::string_view name, uint8_t line, int64_t& found,
                   bool any_name = false) {
    std::vector<uint8_t> block(static_cast<std::size_t>(search_block_records * record_bytes));
    found = -1;
    for (int64_t end = records; end > 0;) {
        const int64_t first = std::max<int64_t>(0, end - search_block_records);
        const auto count = static_cast<std::size_t>((end - first) * record_bytes);
        if (int error = file_read_at(fd, first * record_bytes, block.data(), count)) return error;
        for (int64_t i = end - 1; i >= first; --i) {
            if (is_the_call(block.data() + (i - first) * record_bytes, name, line, any_name)) {
                found = i;
                return 0;
            }
        }
        end = first;
    }
    return 0;
}

// The last record of the line, whoever called.
int find_last_line_call(int fd, int64_t records, uint8_t line, int64_t& found) {
    return find_last_call(fd, records, {}, line, found, true);
}

} // namespace

int caller_log_append(int fd, const uint8_t* record) {
    return under_write_lock(fd, [&](int64_t records) {
        return file_append(fd, records * record_bytes, record, caller_record_size);
    });
}

int caller_log_append_logon(int fd, const uint8_t* record) {
    const CallerRow logon = caller_record_decode(record);
    return under_write_lock(fd, [&](int64_t records) {
        int64_t found = -1;
        if (int error = find_last_line_call(fd, records, logon.line, found)) return error;
        if (found >= 0) {
            uint8_t last[caller_record_size];
            if (int error = file_read_at(fd, found * record_bytes, last, sizeof last)) return error;
            if (caller_record_is_open(last)) {
                const CallerRow open = caller_record_decode(last);
                const int32_t ended = std::max(open.login_time, logon.login_time - 1);
                caller_record_put_logoff(last, ended, flag_hung_up);
                if (int error = file_write_at(fd, found * record_bytes, last, sizeof last))
                    return error;
            }
        }
        return file_append(fd, records * record_bytes, record, caller_record_size);
    });
}

int caller_log_end_call(int fd, std::string_view name, uint8_t line, int32_t logoff_time,
                        uint8_t flags) {
    return under_write_lock(fd, [&](int64_t records) {
        int64_t found = -1;
        if (int error = find_last_call(fd, records, name, line, found)) return error;
        if (found < 0) return caller_log_no_such_call;
        uint8_t record[caller_record_size];
        if (int error = file_read_at(fd, found * record_bytes, record, sizeof record)) return error;
        caller_record_put_logoff(record, logoff_time, flags);
        return file_write_at(fd, found * record_bytes, record, sizeof record);
    });
}
