// The built door with its callers from a board's own history: CALLERS ENIGMA
// on copies of the ENiGMA½ fixtures (a real board's databases and a busier
// one), CALLERS SYNCHRONET on logon lists written here. The caller's stream
// is read through libvterm and the nine rows compared with tables written
// from the fixtures by hand. A source that cannot be read ends the door
// before anything reaches the caller, with one report line and its number.
#include "tests/support/door_runs.h"
#include "tests/support/e2e_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/loopback.h"
#include "tests/support/screen_text.h"
#include "tests/support/vterm_harness.h"
#include "platform/pure/cp437.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef VARNEL_HAVE_SQLITE
#define VARNEL_HAVE_SQLITE 0
#endif
#ifndef VARNEL_HAVE_JSON
#define VARNEL_HAVE_JSON 0
#endif
#if VARNEL_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

namespace fs = std::filesystem;

// The board's clock for the runs, five and three quarter hours east of UTC:
// ENiGMA's times show as written whatever it is, Synchronet's follow it.
constexpr char test_zone[] = "XYZ-5:45";
constexpr int64_t test_zone_offset = 5 * 3600 + 45 * 60;

constexpr char banner_goto[] = "\x1b[21;3f"; // the first banner step, after the rows

// One caller row as the screen shows it, from column 4 to 77.
struct ShownRow {
    std::string line, name, location, speed, login, logoff, flags;
};

// The flags as drawn: a dot (0xFA) where a letter is clear.
[[maybe_unused]] std::string flags(std::string letters) {
    std::replace(letters.begin(), letters.end(), '.', '\xFA');
    return letters;
}

// The texts laid on the row at their columns; a long name stops at 20
// characters and a long location at 18, one blank before the next column.
[[maybe_unused]] std::string laid_out(const ShownRow& r) {
    std::string row(80, ' ');
    const std::string name = r.name.substr(0, 20), location = r.location.substr(0, 18);
    const std::pair<int, const std::string*> columns[] = {
        {4, &r.line},   {8, &name},      {29, &location}, {48, &r.speed},
        {55, &r.login}, {62, &r.logoff}, {69, &r.flags}};
    for (auto [column, text] : columns)
        row.replace(static_cast<std::size_t>(column - 1), text->size(), *text);
    return row.substr(3, 74);
}

// Columns 4 to 77 of row y, where the rows' fields lie.
[[maybe_unused]] std::string screen_row(const VtermHarness& t, int y) {
    return screen_row_text(t, y, 4, 74);
}

// A door directory: DOOR.SYS of a remote call on standard input and output,
// and a control file naming the source.
struct CallersBoard {
    E2eTempDir work;
    explicit CallersBoard(const std::string& callers_line) {
        work.write("VARNEL.CTL", dos_lines({"BBSTYPE DOORSYS", "FOSSIL", callers_line}));
        work.write("DOOR.SYS", door_sys_text());
    }
    std::string path(const std::string& name) const { return work.path + "/" + name; }
    // A fixture's databases copied into name.
    void copy_fixture(const std::string& fixture, const std::string& name) const {
        fs::create_directories(path(name));
        for (const char* file : {"system.sqlite3", "user.sqlite3"})
            fs::copy_file(e2e_source_path("tests/fixtures/" + fixture + "/" + file),
                          path(name + "/" + file));
    }
    E2eOptions options() const {
        E2eOptions o;
        // No CONCORD: a source other than LASTCALL does not need it.
        o.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", test_zone}};
        o.working_dir = work.path;
        o.caller = E2eCaller::stdio_socket;
        return o;
    }
};

[[maybe_unused]] std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// A whole call: the rows drawn, Enter at the banner, the end.
[[maybe_unused]] E2eResult run_call(const CallersBoard& board) {
    E2eRun run(board.options());
    run.start();
    EXPECT_TRUE(run.wait_for_text(E2eSide::caller, banner_goto, 20000))
        << run.received(E2eSide::stderr_pipe);
    e2e_past_line_settle(run); // a board without rows shows the banner at once
    run.send(E2eSide::caller, "\r");
    E2eResult result = run.wait_exit(20000);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    return result;
}

[[maybe_unused]] void expect_rows(const E2eResult& result, const std::vector<ShownRow>& expected) {
    VtermHarness terminal;
    // The rows as they stand before the closing sequence clears the screen.
    const std::size_t banner = result.caller.find(banner_goto);
    ASSERT_NE(banner, std::string::npos);
    terminal.feed_caller_bytes(std::string_view(result.caller).substr(0, banner));
    for (int slot = 0; slot < 9; ++slot) {
        SCOPED_TRACE("row " + std::to_string(8 + slot));
        const std::string want = slot < static_cast<int>(expected.size())
                                     ? laid_out(expected[static_cast<std::size_t>(slot)])
                                     : std::string(74, ' ');
        EXPECT_EQ(screen_row(terminal, 8 + slot), want) << terminal.dump(8, 16);
    }
}

// The clock text ("hh:mm", the hour blank-padded) of a Unix time in the test's
// zone, or at another offset.
[[maybe_unused]] std::string zone_clock(int64_t unix_seconds, int64_t offset = test_zone_offset) {
    const int64_t in_day = ((unix_seconds + offset) % 86400 + 86400) % 86400;
    char text[8];
    std::snprintf(text, sizeof text, "%2d:%02d", static_cast<int>(in_day / 3600),
                  static_cast<int>(in_day % 3600 / 60));
    return text;
}

void expect_report(const E2eResult& result, int code, const std::string& text,
                   const std::string& file) {
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, code);
    EXPECT_EQ(result.caller, "") << "nothing reaches the caller";
    const std::string& report = result.stderr_text;
    EXPECT_EQ(report.rfind("varnel: error " + std::to_string(code) + " (" + text, 0), 0u) << report;
    EXPECT_NE(report.find(file), std::string::npos) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
}

E2eResult run_to_end(const CallersBoard& board) {
    E2eRun run(board.options());
    run.start();
    E2eResult result = run.wait_exit(10000);
    EXPECT_TRUE(run.no_process_left());
    return result;
}

#if VARNEL_HAVE_SQLITE

// Runs the SQL on the copy of the fixture's user database.
void change_users(const CallersBoard& board, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(board.path("db/user.sqlite3").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// qharlowe of Bergen, the last nine of the real board's 24 logins: short
// calls one after the other, all ended, nothing done but the logon.
TEST(EnigmaCallersE2e, RealBoardShowsItsLastNineSessions) {
    CallersBoard board("CALLERS ENIGMA db");
    board.copy_fixture("enigma-real", "db");
    const std::set<std::string> before = listing(board.path("db"));
    const E2eResult result = run_call(board);
    const std::string none = flags("........");
    auto call = [&](const char* login, const char* logoff) {
        return ShownRow{"", "qharlowe", "Bergen, Norway", "", login, logoff, none};
    };
    expect_rows(result, {call(" 9:41", " 9:41"), call(" 9:42", " 9:43"), call(" 9:43", " 9:45"),
                         call(" 9:45", " 9:46"), call(" 9:46", " 9:46"), call(" 9:46", " 9:47"),
                         call(" 9:48", " 9:50"), call(" 9:50", " 9:50"), call(" 9:50", " 9:50")});
    EXPECT_EQ(listing(board.path("db")), before) << "a file was made beside the databases";
}

// The busier board: names and locations with and without CP437 glyphs (ø
// has none), the 40-character name and location kept to 35 and 25 and shown
// to 20 and 18, calls
// across midnight, each flag the board records, and a last session still on,
// whose logoff is the moment of reading on the board's clock (it writes
// +00:00, whatever the door's zone).
TEST(EnigmaCallersE2e, BusyBoardShowsGlyphsCutsMidnightFlagsAndTheSessionStillOn) {
    CallersBoard board("CALLERS ENIGMA db");
    board.copy_fixture("enigma-busy", "db");
    const std::set<std::string> before = listing(board.path("db"));
    const int64_t start = static_cast<int64_t>(std::time(nullptr));
    const E2eResult result = run_call(board);
    const int64_t end = static_cast<int64_t>(std::time(nullptr));

    const std::string long_name(35, 'x'), long_place(25, 'y');
    std::vector<ShownRow> expected = {
        {"", "Zed", "", "", "21:53", "22:03", flags("D..W....")},
        {"", "nightowl", "Bergen, Norway", "", "22:15", "22:42", flags("........")},
        {"", "GRACE HOLLOWAY", "Leeds, UK", "", "22:56", "23:24", flags("........")},
        {"",
         "ma\xA4"
         "ana",
         "M\xA0laga, Spain", "", "23:30", "23:52", flags("........")},
        {"", long_name, long_place, "", "23:56", " 0:02", flags(".U......")},
        {"", "soren", "Tromso, Norway", "", " 0:14", " 0:18", flags("...W.N..")},
        {"", "J\x81rgen", "K\x94ln, Germany", "", " 0:26", " 0:49", flags("........")},
        {"", "nightowl", "Bergen, Norway", "", " 1:03", " 1:22", flags("D..W....")},
        {"", long_name, long_place, "", " 1:31", "?", flags(".U......")},
    };
    // Still on: the moment of reading, within the run.
    VtermHarness terminal;
    terminal.feed_caller_bytes(result.caller.substr(0, result.caller.find(banner_goto)));
    const std::string shown = screen_row(terminal, 16).substr(62 - 4, 5);
    EXPECT_TRUE(shown == zone_clock(start, 0) || shown == zone_clock(end, 0)) << shown;
    expected.back().logoff = shown;
    expect_rows(result, expected);
    EXPECT_EQ(listing(board.path("db")), before) << "a file was made beside the databases";
}

// A caller's handle with an escape sequence, C0 and C1 controls and DEL:
// every control reaches the screen as "?", no sequence reaches the line.
TEST(EnigmaCallersE2e, ControlsInANameShowAsQuestionMarks) {
    CallersBoard board("CALLERS ENIGMA db");
    board.copy_fixture("enigma-busy", "db");
    change_users(board, "UPDATE user SET user_name = 'n' || char(27) || '[2J' || char(7) ||"
                        " char(133) || char(127) || char(155) || 'owl' WHERE id = 2;"
                        "UPDATE user_property SET prop_value = 'Ber' || char(13) || char(10) ||"
                        " 'gen' WHERE user_id = 2 AND prop_name = 'location'");
    const E2eResult result = run_call(board);
    VtermHarness terminal;
    terminal.feed_caller_bytes(result.caller.substr(0, result.caller.find(banner_goto)));
    for (int row : {9, 15}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(screen_row(terminal, row).substr(4, 29),
                  std::string("n?[2J????owl").append(9, ' ') + "Ber??gen");
    }
    EXPECT_EQ(result.caller.find("\x1b[2J\x07"), std::string::npos);
}

// With LOWGLYPHS OFF (for a board whose decoder takes the bytes below 20h
// for controls) the whole call carries no byte below 20h but ESC, CR and LF,
// and the title's triangles come as look-alikes in their columns.
TEST(EnigmaCallersE2e, LowGlyphsOffLeavesNoLowByteButEscCrLf) {
    CallersBoard board("CALLERS ENIGMA db");
    board.copy_fixture("enigma-busy", "db");
    board.work.write("VARNEL.CTL", dos_lines({"BBSTYPE DOORSYS", "FOSSIL", "CALLERS ENIGMA db",
                                              "LOWGLYPHS OFF"}));
    const E2eResult result = run_call(board);
    ASSERT_NE(result.caller.find(banner_goto), std::string::npos);
    for (std::size_t i = 0; i < result.caller.size(); ++i) {
        const auto b = static_cast<unsigned char>(result.caller[i]);
        ASSERT_TRUE(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n')
            << "byte " << static_cast<int>(b) << " at " << i;
    }
    VtermHarness terminal;
    terminal.feed_caller_bytes(result.caller.substr(0, result.caller.find(banner_goto)));
    EXPECT_EQ(terminal.utf8_text(9, 2, 17), "^ v ^ v ^ v ^ v ^") << terminal.dump(1, 4);
    EXPECT_EQ(terminal.utf8_text(79, 2, 1), "\u258c") << "the frame stays in line";
}

// With UTF8 the board's UTF-8 words reach the caller whole, letters CP437
// lacks too, on the columns of their CP437 form.
TEST(EnigmaCallersE2e, AUtf8CallerGetsLettersCp437LacksWhole) {
    CallersBoard board("CALLERS ENIGMA db");
    board.copy_fixture("enigma-busy", "db");
    board.work.write("VARNEL.CTL",
                     dos_lines({"BBSTYPE DOORSYS", "FOSSIL", "CALLERS ENIGMA db", "UTF8"}));
    change_users(board, "UPDATE user_property SET prop_value = '\u0141\u00f3d\u017a-Ba\u0142uty'"
                        " WHERE user_id = 2 AND prop_name = 'location'");
    const E2eResult result = run_call(board);
    VtermHarness terminal;
    terminal.feed_utf8(result.caller.substr(0, result.caller.find(banner_goto)));
    for (int row : {9, 15}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(terminal.utf8_text(8, row, 41), "nightowl" + std::string(13, ' ') +
                                                      "\u0141\u00f3d\u017a-Ba\u0142uty" +
                                                      std::string(9, ' '))
            << terminal.dump(8, 16);
    }
    EXPECT_EQ(terminal.utf8_text(8, 13, 35),
              "s\u00f8ren" + std::string(16, ' ') + "Troms\u00f8, Norway");
}

// Held by a writer in exclusive mode for five seconds, the database is
// waited for two seconds at most; then the door ends with its message.
TEST(EnigmaCallersE2e, BoardHoldingTheDatabaseLockedEndsTheDoorWithinTheBound) {
    CallersBoard board("CALLERS ENIGMA db");
    board.copy_fixture("enigma-busy", "db");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(board.path("db/system.sqlite3").c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"
                           " INSERT INTO system_stat VALUES ('held', 'by the test')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    const E2eResult result = run_to_end(board);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    expect_report(result, 33, "database locked by the board for 2 s", "db/system.sqlite3");
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 4.5) << "the writer held it for 5 s";
}

// Each its own error number and message, nothing sent to the caller.
TEST(EnigmaCallersE2e, DatabasesThatCannotBeReadEndTheDoorBeforeTheCall) {
    struct Case {
        const char* what;
        const char* system_contents; // nullptr: the fixture's database
        bool directory;
        int code;
        const char* text;
        const char* file;
    };
    const Case cases[] = {
        {"missing directory", nullptr, false, 3, "path not found", "db/system.sqlite3"},
        {"empty file", "", true, 11, "not an SQLite database", "db/system.sqlite3"},
        {"text file", "userId,sessionId\n1,BrUmoWwJMq2\n", true, 11, "not an SQLite database",
         "db/system.sqlite3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallersBoard board("CALLERS ENIGMA db");
        if (c.directory) {
            board.copy_fixture("enigma-busy", "db");
            if (c.system_contents != nullptr)
                board.work.write("db/system.sqlite3", c.system_contents);
        }
        expect_report(run_to_end(board), c.code, c.text, board.path(c.file));
    }

    // An SQLite database of another program: its own message from SQLite.
    CallersBoard board("CALLERS ENIGMA db");
    board.copy_fixture("enigma-busy", "db");
    fs::copy_file(board.path("db/user.sqlite3"), board.path("db/system.sqlite3"),
                  fs::copy_options::overwrite_existing);
    expect_report(run_to_end(board), 11, "not the board's database: no such table",
                  board.path("db/system.sqlite3"));
}

void sql(const std::string& path, const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A board killed in the middle of its work: a child process runs the
// statements on the database and ends without closing it, leaving its -wal
// and -shm (or, with a rollback journal, a hot journal) as they were.
void killed_writer(const std::string& path, const std::string& statements) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

// Each file of the folder with its contents (a FIFO's are not read).
std::map<std::string, std::string> folder_state(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) {
            files[entry.path().filename().string()] = "(no plain file)";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// A board killed after one more login (Zed's, committed to the -wal only),
// and the leftovers each kind of crash leaves: the folder is the same after
// the call, byte for byte, and what the board had committed is shown.
TEST(EnigmaCallersE2e, CrashLeftoversAreReadWithNothingMadeOrChanged) {
    struct Case {
        const char* what;
        const char* remove; // the leftover taken away, or nullptr
        bool login_shown;
    };
    const Case cases[] = {
        {"-wal and a stale -shm", nullptr, true},
        {"-wal without -shm", "-shm", true},
        {"-shm without -wal", "-wal", false},
        {"a FIFO for the -wal, no -shm", "fifo", false}, // never opened: it would block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallersBoard board("CALLERS ENIGMA db");
        board.copy_fixture("enigma-busy", "db");
        const std::string system = board.path("db/system.sqlite3");
        killed_writer(system, "INSERT INTO system_event_log (timestamp, log_name, log_value) VALUES"
                              " ('2026-12-23T02:10:00.000+00:00', 'user_login_history',"
                              " '{\"userId\":9,\"sessionId\":\"crashed\"}')");
        ASSERT_TRUE(fs::exists(system + "-wal") && fs::exists(system + "-shm"));
        if (c.remove != nullptr && std::string(c.remove) == "fifo") {
            fs::remove(system + "-wal");
            fs::remove(system + "-shm");
            ASSERT_EQ(mkfifo((system + "-wal").c_str(), 0600), 0);
        } else if (c.remove != nullptr) {
            fs::remove(system + c.remove);
        }
        const auto before = folder_state(board.path("db"));
        const E2eResult result = run_call(board);
        EXPECT_EQ(folder_state(board.path("db")), before);
        VtermHarness terminal;
        terminal.feed_caller_bytes(result.caller.substr(0, result.caller.find(banner_goto)));
        EXPECT_EQ(screen_row(terminal, 16).substr(4, 4) == "Zed ", c.login_shown)
            << terminal.dump(8, 16);
        EXPECT_NE(terminal.dump(8, 16).find("GRACE HOLLOWAY"), std::string::npos);
    }
}

// A rollback-journal database whose writer was killed mid-change: the board
// must roll it back, which a reader may not do.
TEST(EnigmaCallersE2e, HotJournalIsReportedAsNeedingTheBoardsRecovery) {
    CallersBoard board("CALLERS ENIGMA db");
    board.copy_fixture("enigma-busy", "db");
    const std::string system = board.path("db/system.sqlite3");
    sql(system, "PRAGMA journal_mode = DELETE; CREATE TABLE filler (x)");
    killed_writer(system, "PRAGMA cache_size = 1; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
                          " SELECT i + 1 FROM n WHERE i < 5000) INSERT INTO filler"
                          " SELECT randomblob(200) FROM n");
    ASSERT_TRUE(fs::exists(system + "-journal"));
    expect_report(run_to_end(board), 31, "the board's database needs recovery by the board",
                  system);
}

// A log that is a view without end: the whole read has the 2 s deadline,
// and a TERM during it ends the door at once. One whose rows must all be
// held (an endless log of events, walked newest first) or a text of 400 MB
// ends it at once on the reader's memory bound instead.
TEST(EnigmaCallersE2e, EndlessViewsAndHugeTextsEndTheDoorWithinTheirBounds) {
    struct Case {
        const char* database;
        const char* table;
        const char* select;
        int code;
        const char* text;
    };
    const char* too_much = "the board's database holds more than the reader may take";
    const Case cases[] = {
        {"system", "system_event_log",
         "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r)"
         " SELECT i AS id, '2026-12-23T01:00:00.000+00:00' AS timestamp,"
         " 'no login ' || i AS log_name, '{\"userId\":2}' AS log_value FROM r",
         121, "the board's database took too long"},
        {"system", "user_event_log",
         "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r)"
         " SELECT i AS id, '2026-12-23T01:00:00.000+00:00' AS timestamp, 2 AS user_id,"
         " '9ofQRu1gbCY' AS session_id, 'logoff' AS log_name, '' AS log_value FROM r",
         8, too_much},
        {"user", "user", "SELECT 2 AS id, hex(zeroblob(200000000)) AS user_name", 8, too_much},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        for (const bool term : {false, true}) {
            if (term && c.code != 121) continue;
            CallersBoard board("CALLERS ENIGMA db");
            board.copy_fixture("enigma-busy", "db");
            const std::string file = std::string("db/") + c.database + ".sqlite3";
            sql(board.path(file), std::string("DROP TABLE ") + c.table + "; CREATE VIEW " +
                                      c.table + " AS " + c.select);
            E2eRun run(board.options());
            const auto start = std::chrono::steady_clock::now();
            run.start();
            if (term) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                run.send_signal(SIGTERM);
            }
            const E2eResult result = run.wait_exit(10000);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_TRUE(run.no_process_left());
            EXPECT_EQ(result.caller, "");
            if (term) {
                EXPECT_EQ(result.signal, SIGTERM) << result.stderr_text;
                EXPECT_LT(seconds, 1.0);
            } else {
                expect_report(result, c.code, c.text, board.path(file));
                if (c.code == 121) {
                    EXPECT_GE(seconds, 1.9);
                }
                EXPECT_LT(seconds, c.code == 121 ? 2.6 : 1.0);
            }
        }
    }
}

// Logins the board could not have meant (no user, a value that is no
// object, no time, a user the board no longer has) are passed over, and a
// session that was never closed ends at its user's next login; the newest
// one still on ends now on the board's clock, in the offset it writes.
TEST(EnigmaCallersE2e, UnreadableLoginsAreSkippedAndOpenSessionsEndAtTheNextLogin) {
    CallersBoard board("CALLERS ENIGMA db");
    board.copy_fixture("enigma-busy", "db");
    sql(board.path("db/system.sqlite3"),
        "DELETE FROM user_event_log WHERE log_name = 'logoff' AND session_id IN"
        " ('FGx7RN4eY0v', 'fh9ebcU6bxq');"
        "UPDATE system_event_log SET timestamp = '2026-12-23T01:31:18.002+01:00' WHERE id = 38;"
        "INSERT INTO system_event_log (timestamp, log_name, log_value) VALUES"
        " ('2026-12-23T02:00:00.000+00:00', 'user_login_history', '{\"sessionId\":\"a\"}'),"
        " ('2026-12-23T02:01:00.000+00:00', 'user_login_history', '[7, \"b\"]'),"
        " ('2026-12-23T02:02:00.000+00:00', 'user_login_history', 'not json'),"
        " ('soon', 'user_login_history', '{\"userId\":2,\"sessionId\":\"c\"}'),"
        " ('2026-12-23T02:03:00.000+00:00', 'user_login_history', '{\"userId\":99}')");
    const int64_t start = static_cast<int64_t>(std::time(nullptr));
    const E2eResult result = run_call(board);
    const int64_t end = static_cast<int64_t>(std::time(nullptr));
    VtermHarness terminal;
    terminal.feed_caller_bytes(result.caller.substr(0, result.caller.find(banner_goto)));
    auto logoff = [&](int row) { return screen_row(terminal, row).substr(62 - 4, 5); };
    EXPECT_EQ(screen_row(terminal, 8).substr(4, 4), "Zed ") << terminal.dump(8, 16);
    EXPECT_EQ(logoff(9), " 1:03") << "nightowl's open session ends at his next login";
    EXPECT_EQ(logoff(12), " 1:31") << "an open session ends at the next login";
    EXPECT_EQ(logoff(15), " 1:22");
    const std::string still_on = logoff(16);
    EXPECT_TRUE(still_on == zone_clock(start, 3600) || still_on == zone_clock(end, 3600))
        << still_on;
}

#endif

#if VARNEL_HAVE_JSON

// One logon line as the board writes it: the user record's members the door
// reads among others it does not.
std::string logon(int64_t time, int node, const std::string& alias, const std::string& location,
                  const std::string& connection, int total_logons) {
    return "{\"time\":" + std::to_string(time) + ",\"node\":" + std::to_string(node) +
           ",\"total\":4711,\"protocol\":\"Telnet\",\"user\":{\"alias\":\"" + alias +
           "\",\"name\":\"Real Name\",\"location\":\"" + location +
           "\",\"connection\":" + connection +
           ",\"stats\":{\"total_logons\":" + std::to_string(total_logons) +
           ",\"logons_today\":1,\"total_posts\":0}},\"terminal\":{\"desc\":\"syncterm\","
           "\"columns\":80,\"rows\":25}}\n";
}

// 2026-12-22 12:00 UTC, 17:45 on the test's clock.
constexpr int64_t noon = 1797940800;

// Three days of logons, the middle one's file missing (a day without any);
// today's last line cut short, an array among yesterday's; a modem and
// telnet calls, first logons, a name with an escape sequence and C1
// controls, node 3 and a node beyond the line column.
TEST(SynchronetCallersE2e, RotatedListsGiveTheNineLatestLogons) {
    CallersBoard board("CALLERS SYNCHRONET data");
    board.work.write("data/logon.2.jsonl",
                     logon(noon - 3 * 86400, 1, "Oldest", "Nowhere", "\"Telnet\"", 90) +
                         logon(noon - 2 * 86400, 1, "Ann", "Oslo", "\"Telnet\"", 12) +
                         logon(noon - 2 * 86400 + 60, 2, "Bo", "Lund", "\"SSH\"", 3) +
                         logon(noon - 2 * 86400 + 120, 1, "Bea", "Hof", "\"Telnet\"", 4) +
                         logon(noon - 2 * 86400 + 180, 2, "Cal", "Gera", "\"Raw\"", 5));
    board.work.write("data/logon.0.jsonl",
                     logon(noon - 86400, 1, "Cy", "Kiel", "33600", 7) + "[1,2,3]\n" +
                         logon(noon - 86400 + 3600, 300, "Di", "Bonn", "\"14400\"", 1) + "\n" +
                         logon(noon - 86400 + 7200, 3, "Ed", "Graz", "\"RLogin\"", 2));
    const std::string cut = logon(noon + 600, 1, "Cut", "Off", "\"Telnet\"", 5);
    board.work.write("data/LOGON.JSONL",
                     logon(noon, 1, "Fay \\u001b[2J\\u0085\\u009b", "Bern", "\"Telnet\"", 1) +
                         logon(noon + 300, 2, "Gus", "S\\u00f6dert\\u00e4lje", "2400", 40) +
                         cut.substr(0, cut.size() / 2));
    const std::string none = flags("........");
    auto at = [](int64_t t) { return zone_clock(t); };
    expect_rows(
        run_call(board),
        {{" 1", "Ann", "Oslo", "", at(noon - 2 * 86400), at(noon - 2 * 86400), none},
         {" 2", "Bo", "Lund", "", at(noon - 2 * 86400 + 60), at(noon - 2 * 86400 + 60), none},
         {" 1", "Bea", "Hof", "", at(noon - 2 * 86400 + 120), at(noon - 2 * 86400 + 120), none},
         {" 2", "Cal", "Gera", "", at(noon - 2 * 86400 + 180), at(noon - 2 * 86400 + 180), none},
         {" 1", "Cy", "Kiel", " 33.6", at(noon - 86400), at(noon - 86400), none},
         {"", "Di", "Bonn", " 14.4", at(noon - 82800), at(noon - 82800), flags(".....N..")},
         {" 3", "Ed", "Graz", "", at(noon - 79200), at(noon - 79200), none},
         {" 1", "Fay ?[2J??", "Bern", "", "17:45", "17:45", flags(".....N..")},
         {" 2", "Gus",
          "S\x94"
          "dert\x84lje",
          "  2.4", "17:50", "17:50", none}});
}

// The board's real list: texts as raw CP437 bytes, shown as the board shows
// them; Grete's first logon (the tenth line from the end) is off the nine.
TEST(SynchronetCallersE2e, RealListShowsItsCp437TextsAsTheBoardDoes) {
    CallersBoard board("CALLERS SYNCHRONET data");
    fs::create_directories(board.path("data"));
    fs::copy_file(e2e_source_path("tests/fixtures/synchronet-real/logon.0.jsonl"),
                  board.path("data/logon.0.jsonl"));
    const std::string none = flags("........"), n = flags(".....N..");
    auto row = [&](const char* node, const char* name, const char* place, int64_t t,
                   const std::string& f) {
        return ShownRow{node, name, place, "", zone_clock(t), zone_clock(t), f};
    };
    const char *grete = "Grete Sondergaard", *aarhus = "\x8Frhus, Danmark";
    const char *bart = "Bartholomew Quennell-Ash", *llan = "Llanfairpwllgwyngyll, Ang";
    const char *zofia = "Zofia Wrobel", *lodz = "\xA2"
                                                "d, Polska";
    const char *magnus = "Magnus Holm", *malmo = "Malm\x94, Sk\x86ne";
    expect_rows(run_call(board),
                {row(" 1", grete, aarhus, 1798162189, none), row(" 1", bart, llan, 1798162367, n),
                 row(" 1", zofia, lodz, 1798162428, n), row(" 1", grete, aarhus, 1798162453, none),
                 row(" 2", magnus, malmo, 1798162462, none),
                 row(" 1", bart, llan, 1798162478, none), row(" 1", zofia, lodz, 1798162489, none),
                 row(" 1", grete, aarhus, 1798162500, none),
                 row(" 1", magnus, malmo, 1798162515, none)});
}

// Twelve good logons, then what a broken writer left at the end of today's
// list (megabytes of overlong lines, empty ones, logons without a user or
// time, a line cut short): the good ones are shown, older lists read for
// the rest, and one note counts what was passed over.
TEST(SynchronetCallersE2e, JunkAtTheEndOfTheListIsSkippedAndCounted) {
    CallersBoard board("CALLERS SYNCHRONET data");
    board.work.write("VARNEL.CTL", dos_lines({"BBSTYPE DOORSYS", "FOSSIL",
                                              "CALLERS SYNCHRONET data", "LOGFILE door.log"}));
    std::string today;
    for (int i = 0; i < 5; ++i)
        today += logon(noon + 60 * i, 1, "Today " + std::to_string(i), "Here", "\"Telnet\"", 2);
    const std::string overlong(100000, 'x');
    for (int i = 0; i < 80; ++i)
        today += overlong + "\n\n";
    today += "{\"time\":1,\"user\":\"none\"}\n{\"user\":{\"alias\":\"No time\"}}\n{\"time\":1,\"us";
    std::string yesterday;
    for (int i = 0; i < 7; ++i)
        yesterday +=
            logon(noon - 86400 + 60 * i, 2, "Day " + std::to_string(i), "There", "\"SSH\"", 2);
    board.work.write("data/logon.jsonl", today);
    board.work.write("data/logon.0.jsonl", yesterday);
    const E2eResult result = run_call(board);
    VtermHarness terminal;
    terminal.feed_caller_bytes(result.caller.substr(0, result.caller.find(banner_goto)));
    EXPECT_EQ(screen_row(terminal, 8).substr(4, 5), "Day 3") << terminal.dump(8, 16);
    EXPECT_EQ(screen_row(terminal, 12).substr(4, 7), "Today 0");
    EXPECT_EQ(screen_row(terminal, 16).substr(4, 7), "Today 4");
    std::ifstream log(board.path("door.log"));
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("SYNCHRONET: skipped 3 unreadable, 80 overlong and 80 empty lines"),
              std::string::npos)
        << text;
}

TEST(SynchronetCallersE2e, FewerThanNineLogonsFillTheTopRows) {
    CallersBoard board("CALLERS SYNCHRONET data");
    board.work.write("data/logon.0.jsonl", logon(noon, 4, "Hal", "Ulm", "\"Telnet\"", 9) +
                                               logon(noon + 60, 5, "Ida", "Linz", "\"SSH\"", 1));
    expect_rows(run_call(board), {{" 4", "Hal", "Ulm", "", "17:45", "17:45", flags("........")},
                                  {" 5", "Ida", "Linz", "", "17:46", "17:46", flags(".....N..")}});
}

// Days without logons leave empty lists (today's too): they are stepped
// over to the days before, and a board with nothing but empty lists shows
// the screen without rows.
TEST(SynchronetCallersE2e, EmptyListsAreSteppedOverToTheDaysBefore) {
    CallersBoard board("CALLERS SYNCHRONET data");
    board.work.write("data/logon.jsonl", "");
    for (int day = 0; day < 30; ++day)
        board.work.write("data/logon." + std::to_string(day) + ".jsonl", "");
    board.work.write("data/logon.30.jsonl", logon(noon, 4, "Hal", "Ulm", "\"Telnet\"", 9));
    expect_rows(run_call(board), {{" 4", "Hal", "Ulm", "", "17:45", "17:45", flags("........")}});
    fs::remove(board.path("data/logon.30.jsonl"));
    expect_rows(run_call(board), {});
}

TEST(SynchronetCallersE2e, MissingDirectoryOrListEndsTheDoorBeforeTheCall) {
    CallersBoard missing("CALLERS SYNCHRONET data");
    expect_report(run_to_end(missing), 3, "path not found", missing.path("data/logon.jsonl"));
    CallersBoard empty("CALLERS SYNCHRONET data");
    empty.work.write("data/sbbs.ini", "");
    expect_report(run_to_end(empty), 2, "file not found", empty.path("data/logon.jsonl"));
}

#endif

// The caller's bytes up to the banner: the title frame and the rows.
std::string rows_bytes(const E2eResult& result) {
    return result.caller.substr(0, result.caller.find(banner_goto));
}

// The same callers from a LASTCALL.DAT, as a board that keeps one would show them.
E2eResult lastcall_call(const std::vector<LastCallEntry>& entries) {
    CallersBoard board("CALLERS LASTCALL");
    lastcall_write(board.path("LASTCALL.DAT"), entries);
    E2eOptions options = board.options();
    options.env.emplace_back("CONCORD", board.work.path);
    E2eRun run(options);
    run.start();
    EXPECT_TRUE(run.wait_for_text(E2eSide::caller, banner_goto, 20000));
    run.send(E2eSide::caller, "\r");
    E2eResult result = run.wait_exit(20000);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    return result;
}

// Board seconds of a day's midnight.
int64_t midnight_of(int year, int month, int day) {
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    return static_cast<int64_t>(timegm(&date));
}

// The real board's folder as it stands: its last ten callers, the last nine
// shown, their texts as typed (UTF-8 and CP437 in one file), cut to the
// columns, and each user's newest call ended at the user's LastOn.
TEST(MysticCallersE2e, RealBoardShowsWhatALastcallDatOfTheSameCallersWould) {
    CallersBoard board("CALLERS MYSTIC data");
    fs::create_directories(board.path("data"));
    for (const char* file : {"callers.dat", "users.dat", "history.dat"})
        fs::copy_file(e2e_source_path(std::string("tests/fixtures/mystic-real/") + file),
                      board.path(std::string("data/") + file));
    const std::set<std::string> before = listing(board.path("data"));
    const E2eResult result = run_call(board);
    const std::string none = flags("........");
    std::vector<ShownRow> expected = {
        {" 1",
         "\x8Fsa \x99"
         "berg",
         "G\x94teborg, V\x84stra G\x94tal", "", " 1:28", " 1:29", none},
        {" 2", "J\x81rgen M\x81ller", "Z\x81rich, Schweiz", "", " 1:28", " 1:29", none}};
    for (int i = 0; i < 7; ++i)
        expected.push_back(
            {" 1", "Gwen Llanfair", "Llanfairpwllgwyngyllgoger", "", " 1:29", " 1:29", none});
    expect_rows(result, expected);
    EXPECT_EQ(listing(board.path("data")), before);

    const int64_t t = midnight_of(2026, 12, 25) + 3600;
    std::vector<LastCallEntry> same = {
        {"\x8Fsa \x99"
         "berg",
         "G\x94teborg, V\x84stra G\x94tal", 0xFFFF, 1, static_cast<int32_t>(t + 28 * 60 + 22),
         static_cast<int32_t>(t + 29 * 60 + 10), 0},
        {"J\x81rgen M\x81ller", "Z\x81rich, Schweiz", 0xFFFF, 2,
         static_cast<int32_t>(t + 28 * 60 + 54), static_cast<int32_t>(t + 29 * 60 + 2), 0}};
    for (int s : {20, 26, 32, 36, 42, 48, 52})
        same.push_back({"Gwen Llanfair", "Llanfairpwllgwyngyllgoger", 0xFFFF, 1,
                        static_cast<int32_t>(t + 29 * 60 + s),
                        static_cast<int32_t>(t + 29 * 60 + (s == 52 ? 54 : s)), 0});
    EXPECT_EQ(rows_bytes(result), rows_bytes(lastcall_call(same)));
}

// The real board's base folder: laston.txt's eight callers (the sysop's
// calls are not there) and the call before them from the day log, node,
// logoff and hang-ups from the day log. The list writes
// no year: its 25 December is the latest one not after today, so the log
// is renamed and redated to that year.
TEST(WwivCallersE2e, RealBoardShowsWhatALastcallDatOfTheSameCallersWould) {
    const int64_t now_here = static_cast<int64_t>(std::time(nullptr)) + test_zone_offset;
    std::tm today{};
    const std::time_t now_t = static_cast<std::time_t>(now_here);
    gmtime_r(&now_t, &today);
    const int year = today.tm_year + 1900 - (today.tm_mon == 11 && today.tm_mday >= 25 ? 0 : 1);
    CallersBoard board("CALLERS WWIV wwiv");
    fs::create_directories(board.path("wwiv/data"));
    const std::string fixture = e2e_source_path("tests/fixtures/wwiv-real/");
    board.work.write("wwiv/gfiles/laston.txt", file_bytes(fixture + "laston.txt"));
    fs::copy_file(fixture + "user.lst", board.path("wwiv/data/user.lst"));
    std::string log = file_bytes(fixture + "261225.log");
    for (std::size_t at = 0; (at = log.find("12/25/2026", at)) != std::string::npos; at += 10)
        log.replace(at + 6, 4, std::to_string(year));
    char log_name[32];
    std::snprintf(log_name, sizeof log_name, "wwiv/gfiles/%02d1225.log", year % 100);
    board.work.write(log_name, log);

    const E2eResult result = run_call(board);
    const std::string none = flags("........");
    const std::string greta = "Greta Holm", jorg = "Jrg Mller";
    const std::string zurich = "Zrich, ZH", sankt = "Sankt Mrgen Im, BW",
                      utf8_zurich = "Z\x81rich, ZH";
    const std::string hung_up = flags(".......H");
    expect_rows(result, {{" 2", greta, zurich, "", " 1:35", " 1:38", hung_up},
                         {" 1", greta, zurich, "", " 1:38", " 1:40", none},
                         {" 1", jorg, sankt, "", " 1:40", " 1:42", hung_up},
                         {" 1", greta, zurich, "", " 1:44", " 1:44", none},
                         {" 1", jorg, sankt, "", " 1:44", " 1:44", none},
                         {" 1", jorg, sankt, "", " 1:45", " 1:45", none},
                         {" 1", jorg, sankt, "", " 1:45", " 1:45", none},
                         {" 1", greta, utf8_zurich, "", " 1:46", " 1:46", none},
                         {" 1", greta, utf8_zurich, "", " 1:47", " 1:47", none}});

    const int64_t t = midnight_of(year, 12, 25) + 3600;
    auto call = [&](const std::string& name, const std::string& place, int login, int logoff,
                    uint8_t line = 1, uint8_t flags = 0) {
        return LastCallEntry{name,
                             place,
                             0xFFFF,
                             line,
                             static_cast<int32_t>(t + login),
                             static_cast<int32_t>(t + logoff),
                             flags};
    };
    const std::vector<LastCallEntry> same = {
        call(greta, zurich, 35 * 60 + 29, 38 * 60 + 2, 2, 0x80),
        call(greta, zurich, 38 * 60, 40 * 60 + 15),
        call(jorg, sankt, 40 * 60, 42 * 60 + 20, 1, 0x80),
        call(greta, zurich, 44 * 60, 44 * 60 + 32),
        call(jorg, sankt, 44 * 60, 44 * 60 + 54),
        call(jorg, sankt, 45 * 60, 45 * 60 + 15),
        call(jorg, sankt, 45 * 60, 45 * 60 + 37),
        call(greta, utf8_zurich, 46 * 60, 46 * 60 + 53),
        call(greta, utf8_zurich, 47 * 60, 47 * 60 + 50)};
    EXPECT_EQ(rows_bytes(result), rows_bytes(lastcall_call(same)));
}

// Three real days of one board: the ninth row from the day logs, H on the
// call that hung up, a name the list cut taken whole from the log (the row
// shows its first 20 letters). The board's dates carry no year: the reader
// takes each as the latest that is not after today. The three days of the
// fixture are moved, as one, to end two days before today in the test's
// zone, so that the run means the same on any date.
struct DayShift {
    std::chrono::days by;
    // "MM/DD" at at, moved; with_year: "MM/DD/YYYY".
    void move(std::string& text, std::size_t at, bool with_year) const {
        using namespace std::chrono;
        const auto number = [&](std::size_t from, std::size_t n) {
            return std::stoi(text.substr(from, n));
        };
        const int year = with_year ? number(at + 6, 4) : 2027;
        const year_month_day day{
            sys_days{std::chrono::year{year} / number(at, 2) / number(at + 3, 2)} + by};
        char moved[16];
        std::snprintf(moved, sizeof moved, "%02u/%02u/%04d", static_cast<unsigned>(day.month()),
                      static_cast<unsigned>(day.day()), static_cast<int>(day.year()));
        text.replace(at, with_year ? 10 : 5, moved, with_year ? 10 : 5);
    }
    // Every "MM/DD/YYYY" of a day log, and the "HH:MM MM/DD " of each line of
    // the caller list.
    std::string log(std::string text) const {
        for (std::size_t at = 0; (at = text.find("/20", at)) != std::string::npos; at += 8)
            if (at >= 5 && text[at - 3] == '/' &&
                std::isdigit(static_cast<unsigned char>(text[at - 5])))
                move(text, at - 5, true);
        return text;
    }
    std::string list(std::string text) const {
        for (std::size_t at = 0; at + 12 <= text.size(); ++at)
            if (text[at + 2] == ':' && text[at + 5] == ' ' && text[at + 8] == '/' &&
                text[at + 11] == ' ' && std::isdigit(static_cast<unsigned char>(text[at])) &&
                std::isdigit(static_cast<unsigned char>(text[at + 6])))
                move(text, at + 6, false);
        return text;
    }
    std::string log_name(int month, int day) const {
        using namespace std::chrono;
        const year_month_day moved{sys_days{std::chrono::year{2027} / month / day} + by};
        char name[16];
        std::snprintf(name, sizeof name, "%02d%02u%02u.log", static_cast<int>(moved.year()) % 100,
                      static_cast<unsigned>(moved.month()), static_cast<unsigned>(moved.day()));
        return name;
    }
};

TEST(WwivCallersE2e, ThreeRealDaysShowNineRowsWithTheirHangUps) {
    using namespace std::chrono;
    const int64_t now_here = static_cast<int64_t>(std::time(nullptr)) + test_zone_offset;
    const sys_days today{days{now_here / 86400}};
    const DayShift shift{today - days{2} - sys_days{std::chrono::year{2027} / 1 / 6}};
    CallersBoard board("CALLERS WWIV wwiv");
    const std::string fixture = e2e_source_path("tests/fixtures/wwiv-real-2/");
    board.work.write("wwiv/gfiles/laston.txt", shift.list(file_bytes(fixture + "laston.txt")));
    for (int day : {4, 5, 6})
        board.work.write("wwiv/gfiles/" + shift.log_name(1, day),
                         shift.log(file_bytes(fixture + "27010" + std::to_string(day) + ".log")));
    const std::string none = flags("........"), hung_up = flags(".......H");
    const std::string ann = "Ann Bell", bjorn = "Bjrn Strm", max = "Maximilian Von Hohenstaufen",
                      zoe = "Zoe O'neil <&>";
    const std::string boston = "Boston, MA", malmo = "Malm\x94, SK", wales = "Llanfairpwllgwy, CY",
                      montreal = "Montr\x82"
                                 "al, QC";
    expect_rows(run_call(board), {{" 2", ann, boston, "", " 0:08", " 0:11", none},
                                  {" 1", bjorn, malmo, "", " 0:12", " 0:12", none},
                                  {" 1", max, wales, "", " 0:12", " 0:12", hung_up},
                                  {" 1", zoe, montreal, "", " 0:12", " 0:12", none},
                                  {" 1", bjorn, malmo, "", " 0:13", " 0:13", none},
                                  {" 1", bjorn, malmo, "", " 0:13", " 0:13", none},
                                  {" 1", ann, boston, "", "23:57", " 0:00", none},
                                  {" 2", zoe, montreal, "", "23:57", " 0:01", none},
                                  {" 1", max, wales, "", " 0:01", " 0:01", none}});
}

// A call still on sends the door to user.lst for its end: one that cannot be
// read is named in the door's log, and the call is shown as still on.
TEST(WwivCallersE2e, AUserLstThatCannotBeReadIsNamedInTheLog) {
    CallersBoard board("CALLERS WWIV wwiv");
    board.work.write("VARNEL.CTL", dos_lines({"BBSTYPE DOORSYS", "FOSSIL", "CALLERS WWIV wwiv",
                                              "LOGFILE door.log"}));
    board.work.write(
        "wwiv/gfiles/laston.txt",
        "|#17      Greta Holm #2             00:01 01/01 Zurich          ZH CHE TELNET    1\r\n");
    fs::create_directories(board.path("wwiv/data/user.lst"));
    const E2eResult result = run_call(board);
    VtermHarness terminal;
    terminal.feed_caller_bytes(result.caller.substr(0, result.caller.find(banner_goto)));
    EXPECT_EQ(screen_row(terminal, 8).substr(4, 10), "Greta Holm") << terminal.dump(8, 16);
    EXPECT_NE(file_bytes(board.path("door.log"))
                  .find("WWIV: " + board.path("wwiv/data/user.lst") +
                        " could not be read: is not a regular file"),
              std::string::npos)
        << file_bytes(board.path("door.log"));
}

// The README's entries for the two boards on their own drop files: Mystic's
// DG and D3 on the caller's pty (FOSSIL), WWIV's chain with the socket
// inherited (/D%H) and in STDIO mode. Each call reaches the banner and ends
// with 0, and the log names the caller the board wrote.
TEST(BoardFileCallersE2e, TheReadmesEntriesOnEachBoardsOwnDropFiles) {
    struct Entry {
        const char* what;
        const char* fixture;
        std::vector<const char*> files;
        std::vector<std::string> control;
        E2eCaller caller;
        std::vector<std::string> args;
        std::string name;
    };
    const Entry entries[] = {
        {"Mystic DG",
         "mystic-real",
         {"DOOR.SYS"},
         {"BBSTYPE DOORSYS", "FOSSIL"},
         E2eCaller::stdio_pty,
         {},
         "\xC3\x85SA \xC3\x96"
         "BERG"},
        {"Mystic D3",
         "mystic-real",
         {"door32.sys"},
         {"BBSTYPE DOOR32", "FOSSIL"},
         E2eCaller::stdio_pty,
         {},
         "\xC3\x85SA \xC3\x96"
         "BERG"},
        {"WWIV chain, socket inherited",
         "wwiv-real",
         {"door.sys", "door32.sys", "chain.txt"},
         {"BBSTYPE DOORSYS", "TELNET ON"},
         E2eCaller::fd_socket,
         {"/D3"},
         "GRETA HOLM"},
        {"WWIV chain, STDIO",
         "wwiv-real",
         {"door.sys", "door32.sys", "chain.txt"},
         {"BBSTYPE DOORSYS", "FOSSIL"},
         E2eCaller::stdio_pty,
         {},
         "GRETA HOLM"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        E2eTempDir work;
        fs::create_directories(work.path + "/temp");
        for (const char* file : e.files)
            fs::copy_file(e2e_source_path(std::string("tests/fixtures/") + e.fixture + "/" + file),
                          work.path + "/temp/" + file);
        std::vector<std::string> control = e.control;
        control.push_back("LOGFILE " + work.path + "/door.log");
        work.write("VARNEL.CTL", dos_lines(control));
        E2eOptions o;
        o.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", test_zone}, {"CONCORD", work.path}};
        o.working_dir = work.path;
        o.caller = e.caller;
        o.args = {"/N2", "/P" + work.path + "/temp"};
        o.args.insert(o.args.end(), e.args.begin(), e.args.end());
        lastcall_write(work.path + "/LASTCALL.DAT", {nine_callers().front()});
        E2eRun run(o);
        run.start();
        ASSERT_TRUE(run.wait_for_text(E2eSide::caller, banner_goto, 20000))
            << run.received(E2eSide::stderr_pipe);
        run.send(E2eSide::caller, "\r");
        const E2eResult result = run.wait_exit(20000);
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
        // A name the board wrote in UTF-8 is UTF-8 to the door: the log has
        // it as written, never its bytes as CP437 glyphs.
        EXPECT_NE(file_bytes(work.path + "/door.log").find("caller " + e.name + ","),
                  std::string::npos)
            << file_bytes(work.path + "/door.log");
    }
}

// WWIV's third way: the chain listens and passes its port (/T%Z); the
// door connects back, shows the rows and ends the connection on Enter.
TEST(BoardFileCallersE2e, TheReadmesWwivEntryOnAListeningPort) {
    uint16_t port = 0;
    const int listener = listen_loopback(port);
    E2eTempDir work;
    fs::create_directories(work.path + "/temp");
    fs::copy_file(e2e_source_path("tests/fixtures/wwiv-real/door.sys"),
                  work.path + "/temp/door.sys");
    work.write("VARNEL.CTL", dos_lines({"BBSTYPE DOORSYS", "LOGFILE " + work.path + "/door.log"}));
    lastcall_write(work.path + "/LASTCALL.DAT", {nine_callers().front()});
    E2eOptions o;
    o.env = {{"PATH", "/usr/bin:/bin"}, {"CONCORD", work.path}};
    o.working_dir = work.path;
    o.caller = E2eCaller::none;
    o.sysop_terminal = false;
    o.args = {"/N2", "/P" + work.path + "/temp", "/T" + std::to_string(port)};
    E2eRun run(o);
    run.start();
    const int caller = accept_loopback(listener);
    ASSERT_GE(caller, 0);
    std::string received;
    EXPECT_TRUE(loopback_read_until(caller, received, banner_goto, 2000));
    EXPECT_EQ(write(caller, "\r", 1), 1);
    const E2eResult result = run.wait_exit(20000);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(file_bytes(work.path + "/door.log").find("caller GRETA HOLM,"), std::string::npos);
    close(caller);
    close(listener);
}

TEST(BoardFileCallersE2e, FilesThatCannotBeReadEndTheDoorBeforeTheCall) {
    CallersBoard torn("CALLERS MYSTIC data");
    torn.work.write("data/callers.dat", std::string(896 * 2 + 10, '\0'));
    expect_report(run_to_end(torn), 100, "read past end of file", torn.path("data/callers.dat"));
    CallersBoard no_mystic("CALLERS MYSTIC data");
    expect_report(run_to_end(no_mystic), 3, "path not found", no_mystic.path("data/callers.dat"));
    CallersBoard no_wwiv("CALLERS WWIV wwiv");
    no_wwiv.work.write("wwiv/data/user.lst", "");
    expect_report(run_to_end(no_wwiv), 3, "path not found", no_wwiv.path("wwiv/gfiles/laston.txt"));
}

// A new board: nothing to show yet, and no error.
TEST(BoardFileCallersE2e, NewBoardsShowTheScreenWithoutRows) {
    CallersBoard mystic("CALLERS MYSTIC data");
    mystic.work.write("data/users.dat", "");
    expect_rows(run_call(mystic), {});
    CallersBoard wwiv("CALLERS WWIV wwiv");
    wwiv.work.write("wwiv/gfiles/wwiv.log", "");
    expect_rows(run_call(wwiv), {});
}

// A build without one of the libraries names the source it lacks.
TEST(CallersE2e, ASourceTheBuildLeavesOutEndsTheDoorWithError1) {
    const std::pair<bool, const char*> sources[] = {{VARNEL_HAVE_SQLITE, "ENIGMA"},
                                                    {VARNEL_HAVE_JSON, "SYNCHRONET"}};
    for (const auto& [built, source] : sources) {
        if (built) continue;
        SCOPED_TRACE(source);
        CallersBoard board(std::string("CALLERS ") + source + " board");
        expect_report(run_to_end(board), 1,
                      std::string("CALLERS ") + source + " is not in this build",
                      board.path("board"));
    }
}

} // namespace
