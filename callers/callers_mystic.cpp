// The Mystic source. The board keeps its last ten remote callers in
// callers.dat, moving the rest down when it drops the oldest, and writes
// nothing there when a caller leaves; the end of a call is only in the
// user's record, as LastOn, set on hang-ups too.
#include "callers/callers_mystic.h"

#include "callers/caller_row_fill.h"
#include "callers/users_file_note.h"
#include "rows/field_format.h"
#include "platform/door_log.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/read_deadline.h"
#include "platform/pure/byte_order.h"

#include <algorithm>
#include <vector>

namespace {

// Where the fields stand in a callers.dat record (the tables in the header).
constexpr std::size_t caller_time = 0;
constexpr std::size_t caller_node = 72;
constexpr std::size_t caller_handle = 77; // String[30]
constexpr std::size_t caller_city = 108;  // String[25]
// And in a users.dat record.
constexpr std::size_t user_handle = 8; // String[30]
constexpr std::size_t user_last_on = 1048;
constexpr std::size_t user_calls = 1052;

constexpr std::size_t handle_room = 30;
constexpr std::size_t city_room = 25;

// Users read at a time: as many as a block holds.
constexpr std::size_t user_block_records = read_block_bytes / mystic_user_record_size;

// A Pascal String[room]: a length byte and room bytes; a length beyond the
// room is cut to it.
std::string_view pascal_text(const uint8_t* field, std::size_t room) {
    return {reinterpret_cast<const char*>(field + 1), std::min<std::size_t>(field[0], room)};
}

[[noreturn]] void fail(int error, const std::string& path, const char* doing) {
    files_fatal_error(error, path, doing);
}

// The last nine records of callers.dat as rows, oldest first; none for a
// board without the file.
std::vector<CallerRow> read_callers_file(const std::string& data_dir,
                                         std::vector<std::string>& handles) {
    const OpenedFile f =
        files_open(caller_source_path(data_dir, "callers.dat"), FileAccess::read_only);
    if (f.dos_error == dos_file_not_found) return {};
    if (f.fd < 0) fail(f.dos_error, f.path, "opening");
    const FileCloser closer{f.fd};
    int64_t size = 0;
    if (int error = files_size(f.fd, size)) fail(error, f.path, "reading");
    if (size % static_cast<int64_t>(mystic_caller_record_size) != 0)
        fail(dos_read_past_end, f.path, "reading");
    const int64_t records = size / static_cast<int64_t>(mystic_caller_record_size);
    const int64_t first = std::max<int64_t>(0, records - caller_slot_count);
    if (int error = files_seek(f.fd, first * static_cast<int64_t>(mystic_caller_record_size)))
        fail(error, f.path, "reading");
    std::vector<uint8_t> bytes(static_cast<std::size_t>(records - first) *
                               mystic_caller_record_size);
    if (int error = files_read_record(f.fd, bytes.data(), bytes.size()))
        fail(error, f.path, "reading");
    std::vector<CallerRow> rows(static_cast<std::size_t>(records - first));
    handles.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        mystic_caller_decode(bytes.data() + i * mystic_caller_record_size, rows[i], handles[i]);
    return rows;
}

constexpr const char* users_lost = "logoffs and N flags";
constexpr const char* users_too_long = "the board's user file took too long";

// The users of the handles, in their order; all unfound when users.dat
// cannot be read (named in the log). Read in blocks, the deadline looked at
// between them, and no further than mystic_users_read_max users.
std::vector<MysticUser> read_users(const std::string& data_dir,
                                   const std::vector<std::string>& handles,
                                   const ReadDeadline& deadline) {
    std::vector<MysticUser> users(handles.size());
    const OpenedFile f =
        files_open(caller_source_path(data_dir, "users.dat"), FileAccess::read_only);
    if (f.fd < 0) {
        users_file_unreadable("MYSTIC", f, users_lost);
        return users;
    }
    const FileCloser closer{f.fd};
    int64_t size = 0;
    if (int error = files_size(f.fd, size)) {
        users_file_unreadable("MYSTIC", f.path, error, {}, users_lost);
        return users;
    }
    // A record cut short at the end (the board writing it) is left out.
    const int64_t records = size / static_cast<int64_t>(mystic_user_record_size);
    auto left = static_cast<std::size_t>(std::min<int64_t>(records, mystic_users_read_max));
    if (records > static_cast<int64_t>(mystic_users_read_max))
        door_log_write(DoorLogEvent::note, "MYSTIC: " + files_full_path(f.path) + " holds " +
                                               std::to_string(records) + " users; only the first " +
                                               std::to_string(mystic_users_read_max) + " are read");
    std::vector<uint8_t> block(user_block_records * mystic_user_record_size);
    while (left > 0) {
        read_deadline_check(deadline, users_too_long, f.path);
        const std::size_t count = std::min(left, user_block_records);
        if (int error = files_read_record(f.fd, block.data(), count * mystic_user_record_size)) {
            users_file_unreadable("MYSTIC", f.path, error, {}, users_lost);
            return std::vector<MysticUser>(handles.size());
        }
        for (std::size_t r = 0; r < count; ++r)
            for (std::size_t h = 0; h < handles.size(); ++h)
                mystic_user_match(block.data() + r * mystic_user_record_size, handles[h], users[h]);
        left -= count;
    }
    return users;
}

} // namespace

bool mystic_dos_seconds(uint32_t packed, int64_t& seconds) {
    const uint32_t date = packed >> 16, time = packed & 0xFFFF;
    return caller_board_seconds_of(static_cast<int>(1980 + (date >> 9)),
                                   static_cast<int>(date >> 5 & 15), static_cast<int>(date & 31),
                                   static_cast<int>(time >> 11), static_cast<int>(time >> 5 & 63),
                                   static_cast<int>((time & 31) * 2), seconds);
}

void mystic_caller_decode(const uint8_t* record, CallerRow& row, std::string& handle) {
    row = CallerRow{};
    handle = std::string(pascal_text(record + caller_handle, handle_room));
    caller_row_set_texts(row, caller_board_text_utf8(handle),
                         caller_board_text_utf8(pascal_text(record + caller_city, city_room)));
    int64_t login = 0;
    if (mystic_dos_seconds(le_u32(record + caller_time), login))
        row.login_time = caller_row_time(login);
    row.logoff_time = row.login_time;
    row.line = record[caller_node];
    // The board keeps no speed (it reports 38400 for every call).
    row.speed = caller_speed_unknown;
    make_row_texts(row);
}

void mystic_user_match(const uint8_t* record, std::string_view handle, MysticUser& user) {
    if (handle.empty() || pascal_text(record + user_handle, handle_room) != handle) return;
    int64_t last_on = 0;
    if (!mystic_dos_seconds(le_u32(record + user_last_on), last_on)) last_on = INT64_MIN;
    if (user.found && last_on < user.last_on) return;
    user.found = true;
    user.last_on = last_on;
    user.calls = static_cast<int32_t>(le_u32(record + user_calls));
}

void mystic_newest_call(CallerRow& row, const MysticUser& user) {
    if (!user.found) return;
    // Compared as the row keeps times, so that a time beyond 32 bits never
    // puts the logoff before the login.
    if (user.last_on != INT64_MIN && caller_row_time(user.last_on) >= row.login_time)
        row.logoff_time = caller_row_time(user.last_on);
    // The record's own new-user field is always 0: the count is raised first.
    if (user.calls == 1) row.flags |= flag_new_user;
    make_row_texts(row);
}

void read_mystic_callers(const std::string& data_dir, CallerRow (&rows)[caller_slot_count]) {
    for (CallerRow& row : rows)
        row = CallerRow{};
    const ReadDeadline deadline = read_deadline_start();
    std::vector<std::string> handles;
    std::vector<CallerRow> callers = read_callers_file(data_dir, handles);
    if (callers.empty()) return;
    // The newest call of each handle, the only one users.dat says anything of.
    std::vector<std::string> newest_handles;
    std::vector<std::size_t> newest_rows;
    for (std::size_t i = callers.size(); i-- > 0;) {
        if (std::find(newest_handles.begin(), newest_handles.end(), handles[i]) !=
            newest_handles.end())
            continue;
        newest_handles.push_back(handles[i]);
        newest_rows.push_back(i);
    }
    const std::vector<MysticUser> users = read_users(data_dir, newest_handles, deadline);
    for (std::size_t k = 0; k < newest_rows.size(); ++k)
        mystic_newest_call(callers[newest_rows[k]], users[k]);
    std::copy(callers.begin(), callers.end(), rows);
}
