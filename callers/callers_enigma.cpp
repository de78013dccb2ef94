// The ENiGMA½ source. Every login adds a user_login_history row to
// system.sqlite3's system_event_log naming the user and the session; the
// session's events (logoff, uploads, downloads, posts, ...) are rows of
// user_event_log with its session id; user.sqlite3 holds the user's name and
// properties.
//
// The databases are in WAL mode and the board keeps their -wal and -shm
// files beside them while it runs. A read-only connection makes either file
// when it is missing, and rewrites a -shm that a killed board left, so it is
// used only beside the running board; what a crash left is read in place
// through a file layer of SQLite's that opens nothing but the database and
// its -wal, both read-only (see enigma_open). The whole read has one
// deadline, the lock wait's: a statement still running then is interrupted.
#include "callers/callers_enigma.h"

#include "callers/caller_log.h"
#include "callers/caller_row_fill.h"
#include "callers/child_rows.h"
#include "model/field_format.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/door_log.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/process_divert.h"

#include "platform/signals.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <new>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

#if VARNEL_HAVE_SQLITE
// SQLite is loaded only when a call reads the board's databases, so that a
// call on another source never maps it: its functions are reached through
// a table filled from the library (the names below are that table's).
#include <dlfcn.h>
#include <sqlite3ext.h>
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

constexpr char sqlite_library[] = "libsqlite3.so.0";

// The library's symbols are looked up in its own dependencies (libc, libm)
// first: the lookups then leave the door's and libstdc++'s symbol tables
// alone, which would otherwise be paged into the reader's resident set. The
// sanitizers' runtime cannot work with that, so their builds bind as usual.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int sqlite_bind = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr int sqlite_bind = 0;
#else
constexpr int sqlite_bind = RTLD_DEEPBIND;
#endif
#else
constexpr int sqlite_bind = RTLD_DEEPBIND;
#endif

sqlite3_api_routines sqlite_functions{};
const sqlite3_api_routines* sqlite3_api = nullptr;
int (*sqlite_config)(int, ...) = nullptr;

// Loads the library once and fills the table; a library that is missing or
// lacks a function ends the program with error 1.
void sqlite_load() {
    if (sqlite3_api != nullptr) return;
    void* library = dlopen(sqlite_library, RTLD_NOW | RTLD_LOCAL | sqlite_bind);
    const char* missing = nullptr;
    auto take = [&](auto& slot, const char* name) {
        void* address = library != nullptr ? dlsym(library, name) : nullptr;
        if (address == nullptr && missing == nullptr) missing = name;
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
    };
    sqlite3_api_routines& f = sqlite_functions;
    take(sqlite_config, "sqlite3_config");
    take(f.soft_heap_limit64, "sqlite3_soft_heap_limit64");
    take(f.open_v2, "sqlite3_open_v2");
    take(f.close_v2, "sqlite3_close_v2");
    take(f.hard_heap_limit64, "sqlite3_hard_heap_limit64");
    take(f.vfs_find, "sqlite3_vfs_find");
    take(f.vfs_register, "sqlite3_vfs_register");
    take(f.errmsg, "sqlite3_errmsg");
    take(f.errstr, "sqlite3_errstr");
    take(f.extended_errcode, "sqlite3_extended_errcode");
    take(f.busy_handler, "sqlite3_busy_handler");
    take(f.progress_handler, "sqlite3_progress_handler");
    take(f.db_config, "sqlite3_db_config");
    take(f.exec, "sqlite3_exec");
    take(f.prepare_v2, "sqlite3_prepare_v2");
    take(f.step, "sqlite3_step");
    take(f.reset, "sqlite3_reset");
    take(f.clear_bindings, "sqlite3_clear_bindings");
    take(f.finalize, "sqlite3_finalize");
    take(f.bind_text, "sqlite3_bind_text");
    take(f.bind_int64, "sqlite3_bind_int64");
    take(f.column_text, "sqlite3_column_text");
    take(f.column_bytes, "sqlite3_column_bytes");
    take(f.column_int64, "sqlite3_column_int64");
    take(f.column_type, "sqlite3_column_type");
    take(f.sleep, "sqlite3_sleep");
    if (library == nullptr || missing != nullptr) {
        const char* why = library == nullptr ? dlerror() : missing;
        files_fatal_report(dos_invalid_function,
                           std::string("the SQLite library could not be loaded: ") +
                               (why != nullptr ? why : "unknown"),
                           sqlite_library, "opening");
    }
    sqlite3_api = &sqlite_functions;
}

// Sessions' events that set a flag: D, U, W (a post or a mail), N.
struct FlagEvent {
    const char* log_name;
    uint8_t bit;
};
constexpr FlagEvent flag_events[] = {
    {"dl_files", flag_download}, {"ul_files", flag_upload}, {"post_msg", flag_wrote_messages},
    {"send_mail", flag_wrote_messages}, {"new_user", flag_new_user},
};
constexpr const char* logoff_event = "logoff";

// SQLite's virtual machine steps between two looks at the deadline and the
// signals: a fraction of a millisecond.
constexpr int progress_steps = 1000;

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

// One database of the board, open for reading.
struct EnigmaDatabase {
    sqlite3* db = nullptr;
    std::string path;
    uint64_t deadline_ms = 0; // the end of the whole read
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
    // A statement given up for a signal: the door acts on it as anywhere else.
    if (signal_pending()) signals_act();
    const int extended = d.db != nullptr ? sqlite3_extended_errcode(d.db) : code;
    const int primary = code & 0xFF;
    if (primary == SQLITE_INTERRUPT)
        files_fatal_report(dos_timed_out, "the board's database took too long", d.path, "reading");
    if (primary == SQLITE_NOMEM || primary == SQLITE_TOOBIG)
        files_fatal_report(dos_insufficient_memory,
                           "the board's database holds more than the reader may take", d.path,
                           "reading");
    if (extended == SQLITE_READONLY_ROLLBACK || extended == SQLITE_READONLY_RECOVERY)
        files_fatal_report(dos_needs_recovery, "the board's database needs recovery by the board",
                           d.path, "reading");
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
// statements meet the lock; a signal ends the wait at once.
int enigma_busy_wait(void* database, int) {
    const auto* d = static_cast<const EnigmaDatabase*>(database);
    if (signal_pending() || clock_monotonic_ms() >= d->deadline_ms) return 0;
    sqlite3_sleep(10);
    return 1;
}

// Interrupts a statement that runs past the deadline (a view that never
// ends) or while a signal waits.
int enigma_progress(void* database) {
    const auto* d = static_cast<const EnigmaDatabase*>(database);
    return signal_pending() || clock_monotonic_ms() >= d->deadline_ms ? 1 : 0;
}

// Another process holds a lock on some byte of the file: a connection of
// the running board (SQLite keeps one on the -shm file as long as it has
// it open, and on the database while it reads or writes).
bool locked_by_another(const std::string& path) {
    OpenedFile f = files_open(path, FileAccess::read_only);
    if (f.fd < 0) return false;
    const FileCloser closer{f.fd};
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(f.fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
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

// The file layer a crash's leftovers are read through: SQLite's own without
// locks, which opens only the database, its -wal and its rollback journal,
// each read-only and never made, and deletes nothing. With the connection in
// exclusive locking mode SQLite keeps the -wal's index in its own heap and
// never looks for a -shm; it finds the -wal's committed frames itself.
constexpr char leftover_vfs_name[] = "varnel-read-in-place";
sqlite3_vfs leftover_vfs{};
sqlite3_vfs* lockless_vfs = nullptr;

int leftover_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* out_flags) {
    constexpr int kinds = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL;
    if ((flags & kinds) == 0 || name == nullptr) return SQLITE_CANTOPEN;
    flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE |
               SQLITE_OPEN_EXCLUSIVE);
    flags |= SQLITE_OPEN_READONLY;
    return lockless_vfs->xOpen(lockless_vfs, name, file, flags, out_flags);
}

int leftover_delete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

// The layer, registered once; false when this SQLite has no lockless one.
bool leftover_vfs_ready() {
    if (lockless_vfs != nullptr) return true;
    sqlite3_vfs* base = sqlite3_vfs_find("unix-none");
    if (base == nullptr) return false;
    leftover_vfs = *base;
    leftover_vfs.pNext = nullptr;
    leftover_vfs.zName = leftover_vfs_name;
    leftover_vfs.xOpen = leftover_open;
    leftover_vfs.xDelete = leftover_delete;
    if (sqlite3_vfs_register(&leftover_vfs, 0) != SQLITE_OK) return false;
    lockless_vfs = base;
    return true;
}

// A plain file that this process may read (a -wal that is a FIFO or a
// directory is no log of the database's, and is left alone).
bool readable_plain_file(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(path.c_str(), R_OK) == 0;
}

// How a database is read, from what is beside it:
// - the running board's files (it holds a lock on them): a read-only
//   connection, which shares them with the board as SQLite does;
// - a WAL database with neither -wal nor -shm: read as it stands
//   (immutable), which makes nothing and takes no lock;
// - a WAL database with a -wal but no board (a crash left it, with or
//   without its -shm): read in place through the leftover layer, the -wal's
//   committed frames over the database's pages and the -shm never opened,
//   since a read-only connection would make a missing -shm or rewrite a
//   stale one;
// - a WAL database with a -shm and no -wal, or a -wal this process cannot
//   read: the database is its last commit, read as it stands;
// - a rollback-journal database: a read-only connection, which never writes.
void enigma_open(EnigmaDatabase& d, const std::string& dir, const char* file, uint64_t deadline) {
    d.path = caller_source_path(dir, file);
    d.deadline_ms = deadline;
    const bool wal = enigma_check_file(d.path);
    const bool running = locked_by_another(d.path) || locked_by_another(d.path + "-shm");
    const bool log_left = wal && !running && readable_plain_file(d.path + "-wal");
    const bool as_it_stands = wal && !running && !log_left;
    int rc = SQLITE_OK;
    if (log_left) {
        rc = leftover_vfs_ready() ? sqlite3_open_v2(enigma_uri(d.path, false).c_str(), &d.db,
                                                    SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                                    leftover_vfs_name)
                                  : SQLITE_CANTOPEN;
        // No checkpoint at the end; the -wal's index in the heap, no -shm.
        if (rc == SQLITE_OK) sqlite3_db_config(d.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(d.db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    } else {
        rc = sqlite3_open_v2(enigma_uri(d.path, as_it_stands).c_str(), &d.db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    }
    if (rc != SQLITE_OK) enigma_fail(d, rc);
    sqlite3_busy_handler(d.db, enigma_busy_wait, &d);
    sqlite3_progress_handler(d.db, progress_steps, enigma_progress, &d);
    sqlite3_db_config(d.db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0);
    sqlite3_exec(d.db, "PRAGMA cache_size = 8; PRAGMA temp_store = MEMORY", nullptr, nullptr,
                 nullptr);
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
    bind_text(q.logins, 1, "$.userId");
    bind_text(q.logins, 2, "$.sessionId");
    bind_text(q.logins, 3, "user_login_history");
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
    bind_text(q.events, 2 + logoff_code, logoff_event);
    static_assert(std::size(flag_events) == 5, "one parameter for each");
    for (int i = 0; i < static_cast<int>(std::size(flag_events)); ++i)
        bind_text(q.events, 3 + i, flag_events[i].log_name);
}

// The next login, newest first, that names a user and a time; false after
// the oldest.
bool enigma_next_login(EnigmaDatabase& system, EnigmaQuery& q, EnigmaLogin& login) {
    while (enigma_step(system, q)) {
        login.timestamp = column_text(q, 0);
        if (sqlite3_column_type(q.stmt, 1) != SQLITE_INTEGER ||
            !enigma_board_seconds(login.timestamp, login.seconds))
            continue;
        login.user_id = sqlite3_column_int64(q.stmt, 1);
        login.session_id = column_text(q, 2);
        return true;
    }
    return false;
}

// The user's text, cut to bytes; false when the board has no such user.
bool enigma_user_text(EnigmaDatabase& users, EnigmaQuery& q, int64_t user_id,
                      const char* property, int bytes, std::string& text) {
    enigma_restart(q);
    sqlite3_bind_int64(q.stmt, 1, user_id);
    if (property != nullptr) bind_text(q, 2, property);
    sqlite3_bind_int64(q.stmt, property != nullptr ? 3 : 2, bytes);
    const bool found = enigma_step(users, q);
    text = found ? column_text(q, 0) : std::string();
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
        const std::string timestamp = column_text(q, 2);
        int64_t at;
        if (known && enigma_instant(timestamp, at) && at < oldest - events_before_login_seconds)
            break;
        const int code = static_cast<int>(sqlite3_column_int64(q.stmt, 3));
        if (code < 0 || sqlite3_column_type(q.stmt, 0) != SQLITE_INTEGER) continue;
        const auto it = sessions.find({sqlite3_column_int64(q.stmt, 0), column_text(q, 1)});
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
    for (int slot = 0; slot < count; ++slot) {
        EnigmaShown& s = shown[count - 1 - slot];
        int64_t logoff_seconds;
        if (s.logoff.empty() || !enigma_board_seconds(s.logoff, logoff_seconds))
            logoff_seconds = s.later_login ? s.later_seconds : enigma_now(s.login, now);
        s.row.logoff_time = caller_row_time(logoff_seconds);
        rows[slot] = std::move(s.row);
        make_row_texts(rows[slot]);
    }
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
                           std::string("the board's database reader crashed (signal ") + name +
                               ")",
                           path, "reading");
    }
    if (!whole || (!answer.fatal && child.exit_code != 0))
        files_fatal_report(dos_needs_recovery, "the board's database reader gave no answer",
                           path, "reading");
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
