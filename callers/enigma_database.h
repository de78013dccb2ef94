// One of an ENiGMA½ board's databases opened for reading, beside the
// running board or in place after a crash, whatever its -wal and -shm, and
// its statements; every failure ends the program with its error number.
#pragma once

#if VARNEL_HAVE_SQLITE

#include "callers/enigma_sqlite.h"

#include <cstdint>
#include <string>
#include <string_view>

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

// Ends the program with the error a failed call's code stands for.
[[noreturn]] void enigma_fail(const EnigmaDatabase& d, int code);

// Opens dir's file for reading until deadline on the monotonic clock.
void enigma_open(EnigmaDatabase& d, const std::string& dir, const char* file, uint64_t deadline);

void enigma_prepare(EnigmaDatabase& d, EnigmaQuery& q, const char* sql);
// The next row: true, or false after the last.
bool enigma_step(EnigmaDatabase& d, EnigmaQuery& q);
void enigma_restart(EnigmaQuery& q);
void enigma_bind_text(EnigmaQuery& q, int n, std::string_view text);
std::string enigma_column_text(EnigmaQuery& q, int n);

#endif
