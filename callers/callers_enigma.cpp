// The ENiGMA½ source. Every login adds a user_login_history row to
// system.sqlite3's system_event_log naming the user and the session; the
// session's events (logoff, uploads, downloads, posts, ...) are rows of
// user_event_log with its session id; user.sqlite3 holds the user's name and
// properties.
//
// The databases are read beside the running board or in place after a
// crash (enigma_database.h). The whole read has one deadline, the lock
// wait's: a statement still running then is interrupted.
#include "callers/callers_enigma.h"

#include "callers/caller_log.h"
#include "callers/caller_row_fill.h"
#include "callers/child_rows.h"
#include "rows/field_format.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/door_log.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/process_divert.h"
#include "platform/signals.h"

#include <iterator>
#include <map>
#include <new>

#if VARNEL_HAVE_SQLITE
#include "callers/enigma_database.h"
#include "callers/enigma_sqlite.h"
#endif

namespace {

int days_from_civil(int y, int m, int d) {
    // Howard Hinnant's days_from_civil: days since 1970-01-01.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

bool enigma_board_seconds(std::string_view t, int64_t& seconds) {
    int year, month, day, hour, minute, second = 0;
    if (!digits(t, 0, 4, year) || t.size() < 16 || t[4] != '-' || !digits(t, 5, 2, month) ||
        t[7] != '-' || !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != ' ') ||
        !digits(t, 11, 2, hour) || t[13] != ':' || !digits(t, 14, 2, minute))
        return false;
    if (t.size() >= 19 && t[16] == ':' && !digits(t, 17, 2, second)) return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    seconds = static_cast<int64_t>(days_from_civil(year, month, day)) * 86400 + hour * 3600 +
              minute * 60 + second;
    return true;
}

bool enigma_board_offset(std::string_view t, int& offset_seconds) {
    if (t.size() < 16) return false;
    if (t.back() == 'Z') {
        offset_seconds = 0;
        return true;
    }
    int hours, minutes;
    const std::size_t at = t.size() - 6;
    if (at < 16 || (t[at] != '+' && t[at] != '-') || !digits(t, at + 1, 2, hours) ||
        t[at + 3] != ':' || !digits(t, at + 4, 2, minutes) || hours > 23 || minutes > 59)
        return false;
    offset_seconds = (t[at] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
}

#if VARNEL_HAVE_SQLITE

namespace {

// Sessions' events that set a flag: D, U, W (a post or a mail), N.
struct FlagEvent {
    const char* log_name;
    uint8_t bit;
};
constexpr FlagEvent flag_events[] = {
    {"dl_files", flag_download},       {"ul_files", flag_upload},
    {"post_msg", flag_wrote_messages}, {"send_mail", flag_wrote_messages},
    {"new_user", flag_new_user},
};
constexpr const char* logoff_event = "logoff";

// What SQLite may keep of a small read: no lookaside, a page cache of a few
// pages a connection, a heap that gives pages back past half a megabyte and
// never grows past two (a text of the board's too long for that ends the
// read with error 8); the child's whole address space grows by 64 MiB at most.
constexpr sqlite3_int64 soft_heap_bytes = 512 << 10;
constexpr sqlite3_int64 hard_heap_bytes = 2 << 20;
constexpr uint64_t child_growth_bytes = 64u << 20;

// The most bytes of a text that a row can show: its characters, at most
// four bytes each in UTF-8; a session id or timestamp is cut at 64.
constexpr int name_bytes = static_cast<int>(caller_name_max) * 4;
constexpr int location_bytes = static_cast<int>(caller_location_max) * 4;
constexpr int key_bytes = 64;

// After a crash, the events of the sessions shown are looked for back to
// this long before the oldest one's login (a new user's application is
// logged just before its login).
constexpr int64_t events_before_login_seconds = 600;

struct EnigmaLogin {
    std::string timestamp;
    int64_t seconds = 0; // on the board's wall clock
    int64_t user_id = 0;
    std::string session_id;
};

// A login to be shown, with what its session's events give it.
struct EnigmaShown {
    EnigmaLogin login;
    CallerRow row;
    bool later_login = false; // the same user logged in again after it
    int64_t later_seconds = 0;
    std::string logoff; // the timestamp of its latest logoff event, or empty
};

struct EnigmaQueries {
    EnigmaQuery logins, name, location, events;
};

// The codes the events query gives the log names it looks at.
constexpr int logoff_code = 0; // then 1 + the index in flag_events

void enigma_prepare_queries(EnigmaDatabase& system, EnigmaDatabase& users, EnigmaQueries& q) {
    // Newest first in the order of the table's rowid, which the table itself
    // keeps: stepped through until nine can be shown, whatever the log's
    // length. A value that is no JSON object gives no user; every text is
    // cut to what a row can show.
    enigma_prepare(system, q.logins,
                   "SELECT substr(CAST(timestamp AS BLOB), 1, ?4),"
                   " CASE WHEN json_valid(log_value) THEN CASE json_type(log_value)"
                   "  WHEN 'object' THEN json_extract(log_value, ?1) END END,"
                   " CASE WHEN json_valid(log_value) THEN CASE json_type(log_value)"
                   "  WHEN 'object' THEN substr(CAST(json_extract(log_value, ?2) AS BLOB), 1, ?4)"
                   "  END END"
                   " FROM system_event_log WHERE log_name = ?3 ORDER BY id DESC");
    enigma_bind_text(q.logins, 1, "$.userId");
    enigma_bind_text(q.logins, 2, "$.sessionId");
    enigma_bind_text(q.logins, 3, "user_login_history");
    sqlite3_bind_int64(q.logins.stmt, 4, key_bytes);
    enigma_prepare(users, q.name,
                   "SELECT substr(CAST(user_name AS BLOB), 1, ?2) FROM user WHERE id = ?1");
    enigma_prepare(users, q.location,
                   "SELECT substr(CAST(prop_value AS BLOB), 1, ?3) FROM user_property"
                   " WHERE user_id = ?1 AND prop_name = ?2");
    // Every event, newest first in rowid order, until the oldest login shown
    // is passed: the events of the sessions shown come after their logins.
    enigma_prepare(system, q.events,
                   "SELECT user_id, substr(CAST(session_id AS BLOB), 1, ?1),"
                   " substr(CAST(timestamp AS BLOB), 1, ?1),"
                   " CASE log_name WHEN ?2 THEN 0 WHEN ?3 THEN 1 WHEN ?4 THEN 2 WHEN ?5 THEN 3"
                   "  WHEN ?6 THEN 4 WHEN ?7 THEN 5 ELSE -1 END"
                   " FROM user_event_log ORDER BY id DESC");
    sqlite3_bind_int64(q.events.stmt, 1, key_bytes);
    enigma_bind_text(q.events, 2 + logoff_code, logoff_event);
    static_assert(std::size(flag_events) == 5, "one parameter for each");
    for (int i = 0; i < static_cast<int>(std::size(flag_events)); ++i)
        enigma_bind_text(q.events, 3 + i, flag_events[i].log_name);
}

// The next login, newest first, that names a user and a time; false after
// the oldest.
bool enigma_next_login(EnigmaDatabase& system, EnigmaQuery& q, EnigmaLogin& login) {
    while (enigma_step(system, q)) {
        login.timestamp = enigma_column_text(q, 0);
        if (sqlite3_column_type(q.stmt, 1) != SQLITE_INTEGER ||
            !enigma_board_seconds(login.timestamp, login.seconds))
            continue;
        login.user_id = sqlite3_column_int64(q.stmt, 1);
        login.session_id = enigma_column_text(q, 2);
        return true;
    }
    return false;
}

// The user's text, cut to bytes; false when the board has no such user.
bool enigma_user_text(EnigmaDatabase& users, EnigmaQuery& q, int64_t user_id, const char* property,
                      int bytes, std::string& text) {
    enigma_restart(q);
    sqlite3_bind_int64(q.stmt, 1, user_id);
    if (property != nullptr) enigma_bind_text(q, 2, property);
    sqlite3_bind_int64(q.stmt, property != nullptr ? 3 : 2, bytes);
    const bool found = enigma_step(users, q);
    text = found ? enigma_column_text(q, 0) : std::string();
    return found;
}

// The moment a timestamp names, in seconds of UTC (the board's clock less
// the offset it wrote, if any); false for no timestamp.
bool enigma_instant(std::string_view timestamp, int64_t& seconds) {
    int offset = 0;
    if (!enigma_board_seconds(timestamp, seconds)) return false;
    if (enigma_board_offset(timestamp, offset)) seconds -= offset;
    return true;
}

// The flags and logoffs of the sessions shown, from one walk back through
// the events that stops a little before the oldest login shown.
void enigma_session_events(EnigmaDatabase& system, EnigmaQuery& q, EnigmaShown* shown, int count) {
    if (count == 0) return;
    int64_t oldest = 0;
    bool known = false;
    for (int i = 0; i < count; ++i) {
        int64_t at;
        if (enigma_instant(shown[i].login.timestamp, at) && (!known || at < oldest)) {
            oldest = at;
            known = true;
        }
    }
    std::map<std::pair<int64_t, std::string>, int> sessions;
    for (int i = 0; i < count; ++i)
        sessions.emplace(std::make_pair(shown[i].login.user_id, shown[i].login.session_id), i);
    while (enigma_step(system, q)) {
        const std::string timestamp = enigma_column_text(q, 2);
        int64_t at;
        if (known && enigma_instant(timestamp, at) && at < oldest - events_before_login_seconds)
            break;
        const int code = static_cast<int>(sqlite3_column_int64(q.stmt, 3));
        if (code < 0 || sqlite3_column_type(q.stmt, 0) != SQLITE_INTEGER) continue;
        const auto it = sessions.find({sqlite3_column_int64(q.stmt, 0), enigma_column_text(q, 1)});
        if (it == sessions.end()) continue;
        EnigmaShown& s = shown[it->second];
        if (code == logoff_code) {
            if (timestamp > s.logoff) s.logoff = timestamp;
        } else {
            s.row.flags |= flag_events[code - 1].bit;
        }
    }
}

// "Now" on the board's wall clock for a session still on: the moment in the
// offset its login was written in, else the door's own clock.
int64_t enigma_now(const EnigmaLogin& login, int64_t door_now) {
    int offset = 0;
    return enigma_board_offset(login.timestamp, offset) ? clock_unix_now() + offset : door_now;
}

// The whole read, in the child process, which must end by deadline_ms.
void enigma_read_rows(const std::string& db_dir, int64_t now, uint64_t deadline,
                      CallerRow (&rows)[caller_slot_count]) {
    for (CallerRow& row : rows)
        row = CallerRow{};
    sqlite_load();
    // Before SQLite's first use in the process (later calls are refused, and
    // change nothing): one thread, so no mutexes; no lookaside, no page
    // cache made ahead.
    sqlite_config(SQLITE_CONFIG_SINGLETHREAD);
    sqlite_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    sqlite_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    sqlite3_soft_heap_limit64(soft_heap_bytes);
    sqlite3_hard_heap_limit64(hard_heap_bytes);
    EnigmaDatabase system, users;
    enigma_open(system, db_dir, "system.sqlite3", deadline);
    enigma_open(users, db_dir, "user.sqlite3", deadline);
    EnigmaQueries q;
    enigma_prepare_queries(system, users, q);

    // Newest first. A session the board never closed (it was restarted while
    // the caller was on) ends at the same user's next login; only the newest
    // session of a user without a logoff is still on.
    EnigmaShown shown[caller_slot_count];
    std::map<int64_t, int64_t> next_login; // user -> the login after the one at hand
    int count = 0;
    EnigmaLogin login;
    while (count < caller_slot_count && enigma_next_login(system, q.logins, login)) {
        const auto next = next_login.find(login.user_id);
        EnigmaShown& s = shown[count];
        s.later_login = next != next_login.end();
        s.later_seconds = s.later_login ? next->second : 0;
        next_login[login.user_id] = login.seconds;
        std::string name, location;
        if (!enigma_user_text(users, q.name, login.user_id, nullptr, name_bytes, name)) continue;
        enigma_user_text(users, q.location, login.user_id, "location", location_bytes, location);
        s.row = CallerRow{};
        caller_row_set_texts(s.row, name, location);
        // The line is not recorded; these are network calls, never local logons.
        s.row.speed = caller_speed_unknown;
        s.row.login_time = caller_row_time(login.seconds);
        // The offset its login was written in, for the lists that name it.
        if (int offset = 0; enigma_board_offset(login.timestamp, offset)) s.row.utc_offset = offset;
        s.login = login;
        ++count;
    }
    enigma_session_events(system, q.events, shown, count);
    CallerRow newest_first[caller_slot_count];
    for (int i = 0; i < count; ++i) {
        EnigmaShown& s = shown[i];
        int64_t logoff_seconds;
        if (s.logoff.empty() || !enigma_board_seconds(s.logoff, logoff_seconds))
            logoff_seconds = s.later_login ? s.later_seconds : enigma_now(s.login, now);
        s.row.logoff_time = caller_row_time(logoff_seconds);
        newest_first[i] = std::move(s.row);
    }
    caller_rows_fill(std::span(newest_first, static_cast<std::size_t>(count)), rows);
}

// The child's side: its log lines and its end (the rows or the fatal report)
// gathered into one answer, written at the end.
struct EnigmaChildWork {
    const std::string* db_dir;
    int64_t now;
    uint64_t deadline_ms; // on the monotonic clock, which the child shares
};
std::string* child_answer = nullptr;
int child_fd = -1;

void child_log_line(DoorLogEvent event, std::string_view text) {
    child_rows_put_line(*child_answer, event, text);
}

void child_fatal(int dos_error, std::string_view text, std::string_view file,
                 std::string_view doing) {
    child_rows_put_fatal(*child_answer, ChildRowsFatal{dos_error, std::string(text),
                                                       std::string(file), std::string(doing)});
    child_process_write(child_fd, *child_answer);
}

void enigma_child(int fd, void* context) {
    const auto* work = static_cast<const EnigmaChildWork*>(context);
    std::string answer;
    child_answer = &answer;
    child_fd = fd;
    process_divert({child_log_line, child_fatal});
    const std::string path = caller_source_path(*work->db_dir, "system.sqlite3");
    // Without the limit (a system that refuses it) SQLite's own heap limit
    // still holds.
    child_process_limit_growth(child_growth_bytes);
    CallerRow rows[caller_slot_count];
    try {
        enigma_read_rows(*work->db_dir, work->now, work->deadline_ms, rows);
    } catch (const std::bad_alloc&) {
        files_fatal_report(dos_insufficient_memory,
                           "the board's database holds more than the reader may take", path,
                           "reading");
    }
    child_rows_put_rows(answer, rows);
    child_process_write(fd, answer);
}

// Past the read's deadline, the parent waits this long for the child's answer
// before it kills it: a child stuck outside SQLite's steps cannot stretch
// the deadline further.
constexpr uint64_t enigma_answer_grace_ms = 100;

} // namespace

// The read runs in a child process: SQLite is loaded and run there only, so
// the door never maps it, and a crash of it on a hostile database ends only
// the child. Its log lines and its fatal report are written here, as the
// read in this process would have written them.
void read_enigma_callers(const std::string& db_dir, int64_t now,
                         CallerRow (&rows)[caller_slot_count]) {
    EnigmaChildWork work{&db_dir, now, clock_monotonic_ms() + enigma_busy_wait_ms};
    const ChildAnswer child =
        child_process_run(enigma_child, &work, enigma_busy_wait_ms + enigma_answer_grace_ms);
    const std::string path = caller_source_path(db_dir, "system.sqlite3");
    if (child.timed_out)
        files_fatal_report(dos_timed_out, "the board's database took too long", path, "reading");
    ChildRows answer;
    const bool whole = child_rows_read(child.bytes, answer);
    for (const ChildRowsLine& line : answer.lines)
        door_log_write(line.event, line.text);
    if (child.end_signal != 0) {
        char name[16];
        signals_name(child.end_signal, name);
        files_fatal_report(dos_needs_recovery,
                           std::string("the board's database reader crashed (signal ") + name + ")",
                           path, "reading");
    }
    if (!whole || (!answer.fatal && child.exit_code != 0))
        files_fatal_report(dos_needs_recovery, "the board's database reader gave no answer", path,
                           "reading");
    if (answer.fatal) {
        const ChildRowsFatal& f = answer.fatal_report;
        files_fatal_report(f.dos_error, f.text, f.file, f.doing);
    }
    for (int slot = 0; slot < caller_slot_count; ++slot)
        rows[slot] = std::move(answer.rows[slot]);
}

#else

void read_enigma_callers(const std::string&, int64_t, CallerRow (&)[caller_slot_count]) {}

#endif
