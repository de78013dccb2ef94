// The ENiGMA½ source. Every login adds a user_login_history row to
// system.sqlite3's system_event_log naming the user and the session; the
// session's events (logoff, uploads, downloads, posts, ...) are rows of
// user_event_log with its session id; user.sqlite3 holds the user's name and
// properties.
//
// The databases are in WAL mode and the board keeps their -wal and -shm
// files beside them while it runs. A read-only connection makes both files
// when they are missing (and cannot remove them again), so it is used only
// when they are there; a database without them has no writer, and is read
// as it stands (immutable), which makes nothing and takes no lock.
#include "core/callers_enigma.h"

#include "core/caller_row_fill.h"
#include "model/field_format.h"
#include "platform/clock.h"
#include "platform/files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sys/stat.h>

#if VARNEL_HAVE_SQLITE
#include <sqlite3.h>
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

#if VARNEL_HAVE_SQLITE

namespace {

// Sessions' events that set a flag: D, U, W (a post or a mail), N.
struct FlagEvent {
    const char* log_name;
    uint8_t bit;
};
constexpr FlagEvent flag_events[] = {
    {"dl_files", 0x01}, {"ul_files", 0x02}, {"post_msg", 0x08},
    {"send_mail", 0x08}, {"new_user", 0x20},
};
constexpr const char* logoff_event = "logoff";

// One database of the board, open for reading.
struct EnigmaDatabase {
    sqlite3* db = nullptr;
    std::string path;
    uint64_t deadline_ms = 0; // the end of the wait for a busy board
    EnigmaDatabase() = default;
    EnigmaDatabase(const EnigmaDatabase&) = delete;
    EnigmaDatabase& operator=(const EnigmaDatabase&) = delete;
    ~EnigmaDatabase() { sqlite3_close_v2(db); }
};

// A prepared statement, finalized on every way out (a test's thrown exit too).
struct EnigmaQuery {
    sqlite3_stmt* stmt = nullptr;
    EnigmaQuery() = default;
    EnigmaQuery(const EnigmaQuery&) = delete;
    EnigmaQuery& operator=(const EnigmaQuery&) = delete;
    ~EnigmaQuery() { sqlite3_finalize(stmt); }
};

[[noreturn]] void enigma_fail(const EnigmaDatabase& d, int code) {
    const int primary = code & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        files_fatal_report(dos_lock_violation, "database locked by the board for 2 s", d.path,
                           "reading");
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_AUTH ||
        primary == SQLITE_READONLY)
        files_fatal_report(dos_access_denied, files_error_text(dos_access_denied), d.path, "reading");
    const char* text = d.db != nullptr ? sqlite3_errmsg(d.db) : sqlite3_errstr(code);
    files_fatal_report(dos_bad_format, std::string("not the board's database: ") + text, d.path,
                       "reading");
}

// Waits in small steps until the read's one deadline, however many
// statements meet the lock.
int enigma_busy_wait(void* database, int) {
    const auto* d = static_cast<const EnigmaDatabase*>(database);
    if (clock_monotonic_ms() >= d->deadline_ms) return 0;
    sqlite3_sleep(10);
    return 1;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The file is there, may be read, and begins as an SQLite database; true
// when that database is in WAL mode.
bool enigma_check_file(const std::string& path) {
    OpenedFile f = files_open(path, FileAccess::read_only);
    if (f.fd < 0) files_fatal_error(f.dos_error, f.path, "opening");
    unsigned char header[100];
    const int error = files_read_record(f.fd, header, sizeof header);
    files_close(f.fd);
    // Shorter than a database's header (an empty file too, which SQLite would
    // take for an empty database); other files SQLite itself refuses.
    if (error == dos_read_past_end)
        files_fatal_report(dos_bad_format, "not an SQLite database", f.path, "opening");
    if (error != 0) files_fatal_error(error, f.path, "reading");
    return header[18] == 2 && header[19] == 2;
}

// A file: URI for the path; every byte that could end the path or start an
// escape is escaped.
std::string enigma_uri(const std::string& path, bool immutable) {
    std::string uri = "file:";
    for (char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || (ch != '\0' && std::strchr("/._-~", ch) != nullptr)) {
            uri += ch;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri + (immutable ? "?immutable=1" : "?mode=ro");
}

void enigma_open(EnigmaDatabase& d, const std::string& dir, const char* file, uint64_t deadline) {
    d.path = caller_source_path(dir, file);
    const bool wal = enigma_check_file(d.path);
    const bool immutable = wal && !exists(d.path + "-wal") && !exists(d.path + "-shm");
    d.deadline_ms = deadline;
    const int rc = sqlite3_open_v2(enigma_uri(d.path, immutable).c_str(), &d.db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) enigma_fail(d, rc);
    sqlite3_busy_handler(d.db, enigma_busy_wait, &d);
}

void enigma_prepare(EnigmaDatabase& d, EnigmaQuery& q, const char* sql) {
    const int rc = sqlite3_prepare_v2(d.db, sql, -1, &q.stmt, nullptr);
    if (rc != SQLITE_OK) enigma_fail(d, rc);
}

// The next row: true, or false after the last.
bool enigma_step(EnigmaDatabase& d, EnigmaQuery& q) {
    const int rc = sqlite3_step(q.stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    enigma_fail(d, rc);
}

void enigma_restart(EnigmaQuery& q) {
    sqlite3_reset(q.stmt);
    sqlite3_clear_bindings(q.stmt);
}

void bind_text(EnigmaQuery& q, int n, std::string_view text) {
    sqlite3_bind_text(q.stmt, n, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string column_text(EnigmaQuery& q, int n) {
    const unsigned char* text = sqlite3_column_text(q.stmt, n);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(q.stmt, n)));
}

struct EnigmaLogin {
    std::string timestamp;
    int64_t user_id = 0;
    std::string session_id;
};

// The latest logins, newest first.
int enigma_latest_logins(EnigmaDatabase& system, EnigmaLogin (&logins)[caller_slot_count]) {
    EnigmaQuery q;
    enigma_prepare(system, q,
                   "SELECT timestamp,"
                   " CASE WHEN json_valid(log_value) THEN json_extract(log_value, ?1) END,"
                   " CASE WHEN json_valid(log_value) THEN json_extract(log_value, ?2) END"
                   " FROM system_event_log WHERE log_name = ?3 ORDER BY id DESC LIMIT ?4");
    bind_text(q, 1, "$.userId");
    bind_text(q, 2, "$.sessionId");
    bind_text(q, 3, "user_login_history");
    sqlite3_bind_int(q.stmt, 4, caller_slot_count);
    int count = 0;
    while (count < caller_slot_count && enigma_step(system, q)) {
        EnigmaLogin& login = logins[count++];
        login.timestamp = column_text(q, 0);
        login.user_id = sqlite3_column_int64(q.stmt, 1);
        login.session_id = column_text(q, 2);
    }
    return count;
}

struct EnigmaQueries {
    EnigmaQuery name, location, events;
};

void enigma_prepare_queries(EnigmaDatabase& system, EnigmaDatabase& users, EnigmaQueries& q) {
    enigma_prepare(users, q.name, "SELECT user_name FROM user WHERE id = ?1");
    enigma_prepare(users, q.location,
                   "SELECT prop_value FROM user_property WHERE user_id = ?1 AND prop_name = ?2");
    enigma_prepare(system, q.events,
                   "SELECT log_name, timestamp FROM user_event_log"
                   " WHERE timestamp >= coalesce(date(?1, '-1 day'), ?2) AND user_id = ?3"
                   " AND session_id = ?4 AND log_name IN (?5, ?6, ?7, ?8, ?9, ?10)");
}

std::string enigma_user_text(EnigmaDatabase& users, EnigmaQuery& q, int64_t user_id,
                             const char* property) {
    enigma_restart(q);
    sqlite3_bind_int64(q.stmt, 1, user_id);
    if (property != nullptr) bind_text(q, 2, property);
    return enigma_step(users, q) ? column_text(q, 0) : std::string();
}

CallerRow enigma_row(EnigmaDatabase& system, EnigmaDatabase& users, EnigmaQueries& q,
                     const EnigmaLogin& login, int64_t now) {
    CallerRow row;
    caller_row_set_texts(row, enigma_user_text(users, q.name, login.user_id, nullptr),
                         enigma_user_text(users, q.location, login.user_id, "location"));
    // The line is not recorded; these are network calls, never local logons.
    row.speed = caller_speed_unknown;
    int64_t login_seconds = 0;
    enigma_board_seconds(login.timestamp, login_seconds);
    row.login_time = caller_row_time(login_seconds);

    // The session's events from the day before its login on: the index on
    // the timestamp finds them without a look at older sessions, and a change
    // of the clock's offset meanwhile loses none.
    enigma_restart(q.events);
    bind_text(q.events, 1, login.timestamp);
    bind_text(q.events, 2, ""); // a timestamp SQLite cannot read: every event
    sqlite3_bind_int64(q.events.stmt, 3, login.user_id);
    bind_text(q.events, 4, login.session_id);
    bind_text(q.events, 5, logoff_event);
    for (int i = 0; i < static_cast<int>(std::size(flag_events)); ++i)
        bind_text(q.events, 6 + i, flag_events[i].log_name);
    std::string logoff; // the latest logoff event's timestamp
    while (enigma_step(system, q.events)) {
        const std::string name = column_text(q.events, 0);
        if (name == logoff_event) {
            const std::string at = column_text(q.events, 1);
            if (at > logoff) logoff = at;
        }
        for (const FlagEvent& f : flag_events)
            if (name == f.log_name) row.flags |= f.bit;
    }
    int64_t logoff_seconds;
    row.logoff_time = caller_row_time(
        !logoff.empty() && enigma_board_seconds(logoff, logoff_seconds) ? logoff_seconds : now);
    return row;
}

} // namespace

void read_enigma_callers(const std::string& db_dir, int64_t now,
                         CallerRow (&rows)[caller_slot_count]) {
    for (CallerRow& row : rows)
        row = CallerRow{};
    const uint64_t deadline = clock_monotonic_ms() + enigma_busy_wait_ms;
    EnigmaDatabase system, users;
    enigma_open(system, db_dir, "system.sqlite3", deadline);
    enigma_open(users, db_dir, "user.sqlite3", deadline);
    EnigmaQueries queries;
    enigma_prepare_queries(system, users, queries);

    EnigmaLogin logins[caller_slot_count];
    const int count = enigma_latest_logins(system, logins);
    for (int slot = 0; slot < count; ++slot) {
        rows[slot] = enigma_row(system, users, queries, logins[count - 1 - slot], now);
        make_row_texts(rows[slot]);
    }
}

#else

void read_enigma_callers(const std::string&, int64_t, CallerRow (&)[caller_slot_count]) {}

#endif
