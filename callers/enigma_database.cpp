// The databases are in WAL mode and the board keeps their -wal and -shm
// files beside them while it runs. A read-only connection makes either file
// when it is missing, and rewrites a -shm that a killed board left, so it is
// used only beside the running board; what a crash left is read in place
// through a file layer of SQLite's that opens nothing but the database and
// its -wal, both read-only (see enigma_open).
#include "callers/enigma_database.h"

#if VARNEL_HAVE_SQLITE

#include "callers/caller_row_fill.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/signals.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        files_fatal_report(dos_access_denied, files_error_text(dos_access_denied), d.path,
                           "reading");
    const char* text = d.db != nullptr ? sqlite3_errmsg(d.db) : sqlite3_errstr(code);
    files_fatal_report(dos_bad_format, std::string("not the board's database: ") + text, d.path,
                       "reading");
}

namespace {

// SQLite's virtual machine steps between two looks at the deadline and the
// signals: a fraction of a millisecond.
constexpr int progress_steps = 1000;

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
    struct flock lock {};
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

int leftover_delete(sqlite3_vfs*, const char*, int) {
    return SQLITE_IOERR_DELETE;
}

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
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

} // namespace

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
        rc = leftover_vfs_ready()
                 ? sqlite3_open_v2(enigma_uri(d.path, false).c_str(), &d.db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, leftover_vfs_name)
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

void enigma_bind_text(EnigmaQuery& q, int n, std::string_view text) {
    sqlite3_bind_text(q.stmt, n, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string enigma_column_text(EnigmaQuery& q, int n) {
    const unsigned char* text = sqlite3_column_text(q.stmt, n);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(q.stmt, n)));
}

#endif
