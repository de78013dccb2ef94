// The readers of boards that keep their callers in files of their own: the
// text of a field that may be UTF-8 or CP437, Mystic's callers.dat with its
// users.dat, WWIV's laston.txt with its day logs and user.lst. On copies of
// a real board's files and on small ones written here for the edge cases.
#include "tests/support/e2e_runner.h"
#include "callers/caller_row_fill.h"
#include "callers/callers_mystic.h"
#include "callers/callers_wwiv.h"
#include "rows/field_format.h"
#include "platform/clock.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int64_t christmas = 1798156800; // 2026-12-25 00:00 on the board's clock
constexpr int64_t hour = 3600, minute = 60;

using Rows = CallerRow[caller_slot_count];

struct Want {
    std::string name, location;
    uint8_t line;
    int64_t login, logoff;
    uint8_t flags = 0;
};

void expect_rows(const Rows& rows, const std::vector<Want>& want) {
    for (std::size_t i = 0; i < caller_slot_count; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        if (i >= want.size()) {
            EXPECT_EQ(rows[i].name, "");
            continue;
        }
        EXPECT_EQ(rows[i].name, want[i].name);
        EXPECT_EQ(rows[i].location, want[i].location);
        EXPECT_EQ(rows[i].line, want[i].line);
        EXPECT_EQ(rows[i].login_time, want[i].login);
        EXPECT_EQ(rows[i].logoff_time, want[i].logoff);
        EXPECT_EQ(rows[i].flags, want[i].flags);
    }
}

TEST(BoardTexts, Utf8WhenItIsValidAndHasAWholeHighCharacterElseCp437) {
    struct Case {
        std::string text;
        std::string shown; // in the row, CP437
    };
    const Case cases[] = {
        {"Gwen Llanfair", "Gwen Llanfair"},
        {"\xC3\x85sa \xC3\x96"
         "berg",
         "\x8Fsa \x99"
         "berg"},                                       // UTF-8
        {"J\x81rgen M\x81ller", "J\x81rgen M\x81ller"}, // CP437
        {"K\xC3\xB6ln K\xC3", "K\x94ln K"},             // cut inside its last character
        {"Strau\xE1", "Strau\xE1"},                     // CP437 sharp s, no UTF-8 start
        {"\xC3\x28\xC3\xB6", "\xC3(\xC3\xB6"},          // broken UTF-8: CP437 ...
        {"a\x1B[2J\x07\x01", "a?[2J??"},                // ... controls as ?
        {"\xE2\x82\xAC 5", "EUR 5"},                    // UTF-8 without a glyph: its look-alike
        {"\xD0\x96 5", "? 5"},                          // nothing fits
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CallerRow row;
        caller_row_set_texts(row, caller_board_text_utf8(c.text), "");
        EXPECT_EQ(row.name, c.shown);
    }
    EXPECT_TRUE(caller_text_is_utf8("\xEF\xBF\xBD"));
    EXPECT_FALSE(caller_text_is_utf8("plain"));
}

// Mystic's records, written field by field.
void put32(std::string& r, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        r[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}
void put_text(std::string& r, std::size_t at, std::string_view text, int length = -1) {
    r[at] = static_cast<char>(length < 0 ? static_cast<int>(text.size()) : length);
    r.replace(at + 1, text.size(), text);
}
uint32_t dos_time(int64_t board_seconds) {
    const int64_t days = board_seconds / 86400, in_day = board_seconds % 86400;
    // 2026-12-01 onwards is enough for these tests.
    const int64_t day = days - (christmas / 86400 - 24);
    return static_cast<uint32_t>((2026 - 1980) << 9 | 12 << 5 | (day + 1)) << 16 |
           static_cast<uint32_t>(in_day / 3600 << 11 | in_day % 3600 / 60 << 5 | in_day % 60 / 2);
}
std::string mystic_caller(int64_t login, uint8_t node, std::string_view handle,
                          std::string_view city, int handle_length = -1) {
    std::string r(mystic_caller_record_size, '\0');
    put32(r, 0, dos_time(login));
    r[72] = static_cast<char>(node);
    put_text(r, 77, handle, handle_length);
    put_text(r, 108, city);
    return r;
}
std::string mystic_user(std::string_view handle, int64_t last_on, uint32_t calls) {
    std::string r(mystic_user_record_size, '\0');
    put_text(r, 8, handle);
    put32(r, 1048, dos_time(last_on));
    put32(r, 1052, calls);
    return r;
}

TEST(MysticCallers, RealBoardsLastNineWithLogoffsFromTheUsers) {
    Rows rows;
    read_mystic_callers(e2e_source_path("tests/fixtures/mystic-real"), rows);
    const int64_t t = christmas + 1 * hour;
    const std::string gwen = "Gwen Llanfair", wales = "Llanfairpwllgwyngyllgoger";
    auto g = [&](int64_t login, int64_t logoff) { return Want{gwen, wales, 1, login, logoff}; };
    expect_rows(rows,
                {{"\x8Fsa \x99"
                  "berg",
                  "G\x94teborg, V\x84stra G\x94tal", 1, t + 28 * minute + 22, t + 29 * minute + 10},
                 {"J\x81rgen M\x81ller", "Z\x81rich, Schweiz", 2, t + 28 * minute + 54,
                  t + 29 * minute + 2},
                 g(t + 29 * minute + 20, t + 29 * minute + 20),
                 g(t + 29 * minute + 26, t + 29 * minute + 26),
                 g(t + 29 * minute + 32, t + 29 * minute + 32),
                 g(t + 29 * minute + 36, t + 29 * minute + 36),
                 g(t + 29 * minute + 42, t + 29 * minute + 42),
                 g(t + 29 * minute + 48, t + 29 * minute + 48),
                 g(t + 29 * minute + 52, t + 29 * minute + 54)});
    EXPECT_EQ(speed_text_of(rows[0].speed), "") << "no speed is recorded";
}

// Eleven records (the board keeps ten, the door shows nine), a first caller,
// a caller still on (LastOn from the call before), a handle whose length
// byte is beyond its field and a city cut inside its last character.
TEST(MysticCallers, LastNineOfElevenAndWhatUsersDatSays) {
    E2eTempDir dir;
    const int64_t t = christmas + 20 * hour;
    std::string callers;
    for (int i = 0; i < 8; ++i)
        callers += mystic_caller(t + i * minute, 1, "Old " + std::to_string(i), "Town");
    callers += mystic_caller(t + 10 * minute, 2, "Ann",
                             "K\xC3\xB6ln K\xC3\xB6ln K\xC3\xB6ln K\xC3\xB6ln \xC3");
    callers += mystic_caller(t + 11 * minute, 3, std::string(30, 'B') + "xyz", "Bonn", 200);
    callers += mystic_caller(t + 12 * minute, 4, "Cy", "Ulm");
    dir.write("data/callers.dat", callers);
    dir.write("data/users.dat", mystic_user("Old 7", t + 9 * minute, 4) +
                                    mystic_user("Ann", t + 15 * minute, 1) +
                                    mystic_user(std::string(30, 'B'), t + 30 * minute, 1) +
                                    mystic_user("Cy", t - hour, 1));
    Rows rows;
    read_mystic_callers(dir.path + "/data", rows);
    std::vector<Want> want;
    for (int i = 2; i < 7; ++i)
        want.push_back({"Old " + std::to_string(i), "Town", 1, t + i * minute, t + i * minute});
    want.push_back({"Old 7", "Town", 1, t + 7 * minute, t + 9 * minute});
    want.push_back(
        {"Ann", "K\x94ln K\x94ln K\x94ln K\x94ln ", 2, t + 10 * minute, t + 15 * minute, 0x20});
    want.push_back({std::string(30, 'B'), "Bonn", 3, t + 11 * minute, t + 30 * minute, 0x20});
    want.push_back({"Cy", "Ulm", 4, t + 12 * minute, t + 12 * minute, 0x20});
    expect_rows(rows, want);

    // Without users.dat the calls keep their logins and no N.
    fs::remove(dir.path + "/data/users.dat");
    read_mystic_callers(dir.path + "/data", rows);
    for (Want& w : want) {
        w.logoff = w.login;
        w.flags = 0;
    }
    expect_rows(rows, want);

    // A new board: no callers.dat yet, no rows.
    fs::remove(dir.path + "/data/callers.dat");
    read_mystic_callers(dir.path + "/data", rows);
    expect_rows(rows, {});
}

// The rows of the data directory and what the read wrote to the log, or
// the exit code it ended with (-1: none).
struct MysticRead {
    int exit_code = -1;
    std::string log;
};
MysticRead read_mystic(const std::string& data_dir, Rows& rows) {
    MysticRead read;
    program_exit_throws = true;
    testing::internal::CaptureStderr();
    try {
        read_mystic_callers(data_dir, rows);
    } catch (const ProgramExit& e) {
        read.exit_code = e.code;
    }
    read.log = testing::internal::GetCapturedStderr();
    program_exit_throws = false;
    return read;
}

// A users.dat that cannot be read (a directory, a FIFO, one the door may
// not read) is named in the log with the reason, and the rows go on
// without it: logins as logoffs, no N.
TEST(MysticCallers, UsersFileThatCannotBeReadIsNamedAndTheRowsGoOn) {
    E2eTempDir dir;
    const int64_t t = christmas + 20 * hour;
    dir.write("data/callers.dat", mystic_caller(t, 1, "Ann", "Bonn"));
    const std::string users = dir.path + "/data/users.dat";
    struct Case {
        const char* what;
        std::function<bool()> make; // false: not possible here
        std::string why;
    };
    const Case cases[] = {
        {"a directory", [&] { return fs::create_directory(users); },
         "error 5, access denied: is not a regular file"},
        {"a FIFO", [&] { return mkfifo(users.c_str(), 0644) == 0; },
         "error 5, access denied: is not a regular file"},
        {"a file the door may not read",
         [&] {
             std::ofstream(users) << mystic_user("Ann", t + hour, 1);
             return chmod(users.c_str(), 0) == 0 && geteuid() != 0;
         },
         "error 5, access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(users);
        if (!c.make()) continue; // root reads any file
        Rows rows;
        const MysticRead read = read_mystic(dir.path + "/data", rows);
        EXPECT_EQ(read.exit_code, -1);
        expect_rows(rows, {{"Ann", "Bonn", 1, t, t}});
        EXPECT_EQ(read.log, "varnel: MYSTIC: cannot read " + users + " (" + c.why +
                                "); the rows go on without its logoffs and N flags\n");
    }
}

// users.dat is read in blocks, the read deadline looked at between them,
// and no further than its first 200,000 users (a sparse file here): a
// clock that runs a second a look ends the read with 121.
TEST(MysticCallers, UsersFileIsReadWithinTheBoundsOfEveryRead) {
    E2eTempDir dir;
    const int64_t t = christmas + 20 * hour;
    dir.write("data/callers.dat",
              mystic_caller(t, 1, "Ann", "Bonn") + mystic_caller(t, 2, "Bo", "Ulm"));
    const std::string users = dir.path + "/data/users.dat";
    {
        std::ofstream out(users, std::ios::binary);
        out << mystic_user("Ann", t + hour, 1);
        // Bo's record is the first one past the bound.
        out.seekp(static_cast<std::streamoff>(mystic_users_read_max * mystic_user_record_size));
        out << mystic_user("Bo", t + hour, 1);
    }
    Rows rows;
    MysticRead read = read_mystic(dir.path + "/data", rows);
    EXPECT_EQ(read.exit_code, -1);
    expect_rows(rows, {{"Ann", "Bonn", 1, t, t + hour, 0x20}, {"Bo", "Ulm", 2, t, t}});
    EXPECT_EQ(read.log,
              "varnel: MYSTIC: " + users + " holds 200001 users; only the first 200000 are read\n");

    static uint64_t now_ms = 0;
    const Clock running{linux_clock.time_of_day, linux_clock.sleep_ms,
                        [] { return now_ms += 1000; }};
    clock_use(&running);
    read = read_mystic(dir.path + "/data", rows);
    clock_use(&linux_clock);
    EXPECT_EQ(read.exit_code, 121);
    EXPECT_NE(
        read.log.find("varnel: error 121 (the board's user file took too long) reading " + users),
        std::string::npos)
        << read.log;
}

// A laston.txt line with its fields at their columns after the colour code.
std::string laston_line(const std::string& number, const std::string& name, const std::string& time,
                        const std::string& date, const std::string& city, const std::string& state,
                        const std::string& speed) {
    std::string line(79, ' ');
    auto put = [&](std::size_t at, const std::string& text) {
        line.replace(at, text.size(), text);
    };
    put(0, number);
    put(7, name);
    put(33, time);
    put(39, date);
    put(45, city);
    put(61, state);
    put(64, "DEU");
    put(68, speed);
    put(77, "3");
    return "|#1" + line;
}

TEST(WwivLaston, BothLayoutsTheColourCodeAndTheYearOfADate) {
    const int64_t noon = christmas + 12 * hour;
    const int64_t new_year = christmas + 7 * 86400 + 10 * minute; // 2027-01-01 00:10
    struct Case {
        const char* what;
        std::string line;
        int64_t today;
        bool ok;
        long number = 0, user = 0;
        std::string name = "", location = "", speed = "";
        int64_t login = 0;
    };
    const Case cases[] = {
        {"real line",
         "|#15      Greta Holm #2             01:38 12/25 Zrich           ZH CHE TELNET    3", noon,
         true, 5, 2, "Greta Holm", "Zrich, ZH", "", christmas + hour + 38 * minute},
        {"number run into the code, UTF-8 city counted by characters, CR LF",
         "|#111     Greta Holm #2             01:46 12/25 Z\xC3\xBCrich          ZH CHE TELNET    "
         "5\r",
         noon, true, 11, 2, "Greta Holm", "Z\x81rich, ZH", "", christmas + hour + 46 * minute},
        {"modem rate", laston_line("7", "Ann Lee #12", "09:15", "12/24", "Kiel", "SH", "38400"),
         noon, true, 7, 12, "Ann Lee", "Kiel, SH", " 38.4",
         christmas - 86400 + 9 * hour + 15 * minute},
        {"no state", laston_line("7", "Ann Lee #12", "09:15", "12/24", "Kiel", "", "TELNET"), noon,
         true, 7, 12, "Ann Lee", "Kiel", "", christmas - 86400 + 9 * hour + 15 * minute},
        {"a name that lost its number",
         laston_line("8", "Gwendolyn Pritchard-Jones", "10:00", "12/25", "", "", ""), noon, true, 8,
         -1, "Gwendolyn Pritchard-Jones", "", "", christmas + 10 * hour},
        {"a number the list cut (#12 as #1)",
         laston_line("8", "Maximilian Von Hohenst #1", "10:00", "12/25", "", "", ""), noon, true, 8,
         -1, "Maximilian Von Hohenst", "", "", christmas + 10 * hour},
        {"the number's mark cut",
         laston_line("8", "Maximilian Von Hohenste #", "10:00", "12/25", "", "", ""), noon, true, 8,
         -1, "Maximilian Von Hohenste", "", "", christmas + 10 * hour},
        {"the year's turn: last year's 31 December",
         laston_line("9", "Bo #3", "23:58", "12/31", "Hof", "BY", "TELNET"), new_year, true, 9, 3,
         "Bo", "Hof, BY", "", new_year - 10 * minute - 2 * minute},
        {"the year's turn: today",
         laston_line("10", "Bo #3", "00:05", "01/01", "Hof", "BY", "TELNET"), new_year, true, 10, 3,
         "Bo", "Hof, BY", "", new_year - 5 * minute},
        {"29 February: the last leap year's",
         laston_line("11", "Bo #3", "08:00", "02/29", "", "", ""), christmas + 66 * 86400, true, 11,
         3, "Bo", "", "", 1835395200 - 4 * 366 * 86400 + 3 * 86400 + 8 * hour},
        {"without city and state",
         "|#17      Greta Holm #2             English    01:44 12/25 TELNET               4", noon,
         true, 7, 2, "Greta Holm", "", "", christmas + hour + 44 * minute},
        {"no such month", laston_line("12", "Bo #3", "08:00", "13/01", "", "", ""), noon, false},
        {"columns out of place", "|#1 5 Greta Holm #2 01:38 12/25 Zrich ZH CHE TELNET 3", noon,
         false},
        {"empty", "", noon, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WwivCall call;
        ASSERT_EQ(wwiv_laston_decode(c.line, c.today, call), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(call.caller_number, c.number);
        EXPECT_EQ(call.user_number, c.user);
        EXPECT_EQ(call.row.name, c.name);
        EXPECT_EQ(call.row.location, c.location);
        EXPECT_EQ(speed_text_of(call.row.speed), c.speed);
        EXPECT_EQ(call.login, c.login);
    }
}

// A WWIV base folder: gfiles/ and data/ with the real board's files.
void copy_wwiv_fixture(const std::string& base) {
    fs::create_directories(base + "/gfiles");
    fs::create_directories(base + "/data");
    const std::string from = e2e_source_path("tests/fixtures/wwiv-real");
    for (const char* file : {"laston.txt", "261225.log"})
        fs::copy_file(from + "/" + file, base + "/gfiles/" + file);
    fs::copy_file(from + "/user.lst", base + "/data/user.lst");
}

TEST(WwivCallers, RealBoardsCallsWithTheirNodesAndLogoffsFromTheDayLog) {
    E2eTempDir dir;
    copy_wwiv_fixture(dir.path);
    Rows rows;
    read_wwiv_callers(dir.path, christmas + 2 * hour, rows);
    const int64_t t = christmas + hour;
    const std::string greta = "Greta Holm", jorg = "Jrg Mller";
    const std::string zurich = "Zrich, ZH", sankt = "Sankt Mrgen Im, BW",
                      utf8_zurich = "Z\x81rich, ZH";
    // The list keeps the minute of each logon; the log the second of its
    // end. The ninth, before the list's first, is the log's alone.
    expect_rows(rows, {{greta, zurich, 2, t + 35 * minute + 29, t + 38 * minute + 2, 0x80},
                       {greta, zurich, 1, t + 38 * minute, t + 40 * minute + 15},
                       {jorg, sankt, 1, t + 40 * minute, t + 42 * minute + 20, 0x80},
                       {greta, zurich, 1, t + 44 * minute, t + 44 * minute + 32},
                       {jorg, sankt, 1, t + 44 * minute, t + 44 * minute + 54},
                       {jorg, sankt, 1, t + 45 * minute, t + 45 * minute + 15},
                       {jorg, sankt, 1, t + 45 * minute, t + 45 * minute + 37},
                       {greta, utf8_zurich, 1, t + 46 * minute, t + 46 * minute + 53},
                       {greta, utf8_zurich, 1, t + 47 * minute, t + 47 * minute + 50}});
}

// Around midnight: a call that began yesterday and is in today's log, one
// of today's still in yesterday's log (the board had not begun the day), a
// new user's, the sysop's entry with the same caller number, a call still
// on and one whose log is gone but whose user's record says it has ended.
TEST(WwivCallers, MidnightNewUsersAndCallsStillOn) {
    setenv("TZ", "UTC", 1);
    tzset();
    E2eTempDir dir;
    const std::string crlf = "\r\n";
    dir.write("gfiles/laston.txt",
              laston_line("1", "Ann Lee #5", "23:50", "12/24", "Kiel", "SH", "TELNET") + "\n" +
                  laston_line("2", "Bob Ray #6", "00:05", "12/25", "Ulm", "BW", "TELNET") + "\n" +
                  laston_line("3", "Cy Dahl #7", "00:20", "12/25", "Hof", "BY", "TELNET") + "\n" +
                  laston_line("4", "Di Fox #8", "00:25", "12/25", "Linz", "", "14400") + crlf);
    dir.write("gfiles/261224.log", crlf + "2: Sysop #1 00:05:00 12/25/2026   TELNET - 1 (2)" +
                                       crlf + crlf + "  Logged Off At 00:06:00" + crlf + crlf +
                                       "2: Bob Ray #6 00:05:40 12/25/2026   TELNET - 1 (4)" + crlf +
                                       "   Remote IP: 127.0.0.1" + crlf + crlf +
                                       "  Logged Off At 00:07:30" + crlf);
    dir.write("gfiles/261225.log", crlf + "*** NEW USER 12/24/2026   23:48:00    TELNET (3)" +
                                       crlf + "   -> ANN LEE #5 (Ann Lee)" + crlf +
                                       "   Mail sent to Ann Lee #5" + crlf + crlf +
                                       "1: Ann Lee #5 23:50:10 12/24/2026   TELNET - 1 (3)" + crlf +
                                       "   Hung Up." + crlf + "  Logged Off At 00:10:05" + crlf);
    // user.lst: record 8's logoff at 00:28:00, record 7's (Cy's call before) at 00:01.
    std::string users(9 * 1024, '\0');
    const auto put_unix = [&](long user, int64_t t) {
        for (int i = 0; i < 4; ++i)
            users[static_cast<std::size_t>(user * 1024 + 796 + i)] =
                static_cast<char>(t >> (8 * i));
    };
    put_unix(7, christmas + 1 * minute);
    put_unix(8, christmas + 28 * minute);
    dir.write("data/user.lst", users);
    const int64_t now = christmas + 30 * minute;
    Rows rows;
    read_wwiv_callers(dir.path, now, rows);
    expect_rows(
        rows,
        {{"Ann Lee", "Kiel, SH", 3, christmas - 10 * minute, christmas + 10 * minute + 5, 0xA0},
         {"Bob Ray", "Ulm, BW", 4, christmas + 5 * minute, christmas + 7 * minute + 30},
         {"Cy Dahl", "Hof, BY", 0, christmas + 20 * minute, now},
         {"Di Fox", "Linz", 0, christmas + 25 * minute, christmas + 28 * minute}});
    EXPECT_EQ(speed_text_of(rows[3].speed), " 14.4");

    // A new board: gfiles/ without laston.txt.
    fs::remove(dir.path + "/gfiles/laston.txt");
    read_wwiv_callers(dir.path, now, rows);
    expect_rows(rows, {});
    unsetenv("TZ");
    tzset();
}

} // namespace
