// An ENiGMA½ board's two databases made for a benchmark, with the board's
// schema and indexes: logins of 50 users in turn, three minutes apart, each
// with its login and logoff events; filler_mb adds a table of that many
// megabytes to system.sqlite3 (a board's size without more logins).
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

// Builds a board's data on disk through SQLite and ends the process with status 1 where a checked
// step fails, so a caller has no error to handle. The user database is filled and closed first,
// then the log database is written inside one transaction that stays open until the last
// statement. The two are tied only by user ids, which the login loop computes rather than reads
// back. The tables are created without IF NOT EXISTS, so the directory must not already hold
// databases with these tables.
inline void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        std::exit(1);
    }
}

// sqlite3_open creates the file when it is absent, but not the directory. The caller owns the
// handle and must close it.
inline sqlite3* open_rw(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(1);
    return db;
}

inline void make_enigma_board(const std::string& dir, long logins, long filler_mb = 0) {
    sqlite3* users = open_rw(dir + "/user.sqlite3");
    // The recursive query yields ids 1 to 50; the login loop relies on this range.
    exec(users,
         "PRAGMA journal_mode = WAL;"
         "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL,"
         " UNIQUE(user_name));"
         "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL,"
         " prop_value VARCHAR, UNIQUE(user_id, prop_name));"
         "CREATE INDEX user_property_id_and_name_index0 ON user_property (user_id, prop_name);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)"
         " INSERT INTO user SELECT i, 'user ' || i FROM n;"
         "INSERT INTO user_property SELECT id, 'location', 'Town ' || id FROM user;");
    sqlite3_close(users);

    sqlite3* system = open_rw(dir + "/system.sqlite3");
    exec(system,
         "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF;"
         "CREATE TABLE system_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT NULL,"
         " log_name VARCHAR NOT NULL, log_value VARCHAR NOT NULL, UNIQUE(timestamp, log_name));"
         "CREATE TABLE user_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT NULL,"
         " user_id INTEGER NOT NULL, session_id VARCHAR NOT NULL, log_name VARCHAR NOT NULL,"
         " log_value VARCHAR NOT NULL, UNIQUE(timestamp, user_id, session_id, log_name));"
         "BEGIN;");
    sqlite3_stmt *login = nullptr, *event = nullptr;
    sqlite3_prepare_v2(system,
                       "INSERT INTO system_event_log (timestamp, log_name, log_value)"
                       " VALUES (?1, 'user_login_history', ?2)",
                       -1, &login, nullptr);
    sqlite3_prepare_v2(system,
                       "INSERT INTO user_event_log (timestamp, user_id, session_id,"
                       " log_name, log_value) VALUES (?1, ?2, ?3, ?4, ?5)",
                       -1, &event, nullptr);
    // Minutes after a fixed start, as UTC text, so every run writes the same times: stamp(0) is
    // 2020-09-13T12:26:40.000+00:00 and stamp(3) is 12:29:40.
    auto stamp = [](long minute) {
        const time_t t = 1600000000 + minute * 60;
        tm utc{};
        gmtime_r(&t, &utc);
        char text[40];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000+00:00", &utc);
        return std::string(text);
    };
    for (long i = 1; i <= logins; ++i) {
        const std::string session = "s" + std::to_string(i), at = stamp(i * 3);
        // Stays within 1 to 50: login 1 belongs to user 2, login 49 to user 50, login 50 to user
        // 1.
        const long user = 1 + i % 50;
        const std::string value =
            "{\"userId\":" + std::to_string(user) + ",\"sessionId\":\"" + session + "\"}";
        sqlite3_bind_text(login, 1, at.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(login, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(login) != SQLITE_DONE) std::exit(1);
        // A stepped statement must be reset before it can be bound again.
        sqlite3_reset(login);
        // Login 1 runs from minute 3 to 5 and login 2 starts at 6, so sessions never overlap and
        // the UNIQUE timestamps never clash.
        const std::pair<std::string, const char*> events[] = {{at, "login"},
                                                              {stamp(i * 3 + 2), "logoff"}};
        for (const auto& [when, name] : events) {
            sqlite3_bind_text(event, 1, when.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(event, 2, user);
            sqlite3_bind_text(event, 3, session.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(event, 4, name, -1, SQLITE_STATIC);
            sqlite3_bind_text(event, 5, "1", -1, SQLITE_STATIC);
            if (sqlite3_step(event) != SQLITE_DONE) std::exit(1);
            sqlite3_reset(event);
        }
    }
    // sqlite3_close refuses a connection that still has unfinalized statements.
    sqlite3_finalize(login);
    sqlite3_finalize(event);
    // The query's first SELECT yields a row regardless of the limit, so without this test 0 would
    // still add one blob. A value of 3 gives three rows of 1,000,000 bytes.
    if (filler_mb > 0) {
        exec(system, "CREATE TABLE filler (x BLOB)");
        const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                                 " WHERE i < " +
                                 std::to_string(filler_mb) +
                                 ") INSERT INTO filler SELECT zeroblob(1000000) FROM n";
        exec(system, fill.c_str());
    }
    exec(system, "COMMIT;");
    sqlite3_close(system);
}
