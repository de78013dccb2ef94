// What WWIV's day logs add to its list of last callers: the hang-ups, the
// ninth caller (the list keeps eight), the names the list cuts; the ends of
// the files read in pieces with their bounds; a user.lst that cannot be
// read. On three real days of one board and on small logs written here.
#include "callers/callers_wwiv.h"
#include "tests/support/e2e_runner.h"
#include "platform/door_log.h"
#include "platform/files.h"
#include "platform/process_divert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int64_t jan5 = 1799107200; // 2027-01-05 00:00 on the board's clock
constexpr int64_t day = 86400, hour = 3600, minute = 60;

using Rows = CallerRow[caller_slot_count];

// A row as "line|name|location|login|logoff|flags", the times in seconds
// from jan5; empty for an empty slot.
std::vector<std::string> shown(const Rows& rows) {
    std::vector<std::string> out;
    for (const CallerRow& r : rows) {
        if (r.name.empty()) continue;
        char flags[8];
        std::snprintf(flags, sizeof flags, "%02X", r.flags);
        out.push_back(std::to_string(r.line) + "|" + r.name + "|" + r.location + "|" +
                      std::to_string(r.login_time - jan5) + "|" +
                      std::to_string(r.logoff_time - jan5) + "|" + flags);
    }
    return out;
}

std::string at(int64_t seconds) {
    return std::to_string(seconds);
}

// The notes the reader writes to the door's log, while it lives.
std::vector<std::string> notes;
struct NotesKept {
    NotesKept() {
        notes.clear();
        process_divert(
            {.log = [](DoorLogEvent, std::string_view text) { notes.emplace_back(text); }});
    }
    ~NotesKept() { process_divert({}); }
};

TEST(WwivDays, ThreeRealDaysNineRowsHangUpsAndTheWholeLongName) {
    E2eTempDir dir;
    const std::string from = e2e_source_path("tests/fixtures/wwiv-real-2/");
    fs::create_directories(dir.path + "/gfiles");
    for (const char* file : {"laston.txt", "270104.log", "270105.log", "270106.log"})
        fs::copy_file(from + file, dir.path + "/gfiles/" + file);
    Rows rows;
    const NotesKept kept;
    read_wwiv_callers(dir.path, jan5 + day + 5 * minute, rows);
    const std::string bjorn = "Bjrn Strm|Malm\x94, SK",
                      max = "Maximilian Von Hohenstaufen|Llanfairpwllgwy, CY";
    const std::string ann = "Ann Bell|Boston, MA", zoe = "Zoe O'neil <&>|Montr\x82"
                                                         "al, QC";
    const int64_t t = 12 * minute;
    // The first row is the log's alone, at its second; the list's rows
    // keep the list's minute.
    EXPECT_EQ(
        shown(rows),
        (std::vector<std::string>{
            "2|" + ann + "|" + at(8 * minute + 24) + "|" + at(11 * minute + 53) + "|00",
            "1|" + bjorn + "|" + at(t) + "|" + at(t + 35) + "|00",
            "1|" + max + "|" + at(t) + "|" + at(t + 44) + "|80",
            "1|" + zoe + "|" + at(t) + "|" + at(t + 55) + "|00",
            "1|" + bjorn + "|" + at(t + minute) + "|" + at(t + minute + 16) + "|00",
            "1|" + bjorn + "|" + at(t + minute) + "|" + at(t + minute + 50) + "|00",
            "1|" + ann + "|" + at(23 * hour + 57 * minute) + "|" + at(day + 40) + "|00",
            "2|" + zoe + "|" + at(23 * hour + 57 * minute) + "|" + at(day + minute + 13) + "|00",
            "1|" + max + "|" + at(day + minute) + "|" + at(day + minute + 45) + "|00"}));
    EXPECT_EQ(notes, std::vector<std::string>{});
}

// Every hang-up of the real days, at the menu and inside a door; and the
// lines that are no hang-up of the call.
TEST(WwivDays, HangUpsFromEitherLineBeforeTheLogoff) {
    const std::string from = e2e_source_path("tests/fixtures/wwiv-real-2/");
    const std::pair<const char*, std::set<long>> days[] = {{"270104.log", {6, 8, 9, 10}},
                                                           {"270105.log", {16, 23}}};
    for (const auto& [name, hung_up] : days) {
        SCOPED_TRACE(name);
        const OpenedFile f = files_open(from + name, FileAccess::read_only);
        ASSERT_GE(f.fd, 0);
        const FileCloser closer{f.fd};
        WwivLogScan scan;
        ASSERT_EQ(wwiv_log_scan_piece(f.fd, 0, 1 << 20, scan), 0);
        std::set<long> found;
        for (const WwivLogEntry& e : scan.entries)
            if (e.hung_up) found.insert(e.caller_number);
        EXPECT_EQ(found, hung_up);
    }

    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool hung_up;
    };
    const std::string logon = "4: Ann Lee #5 10:00:00 01/05/2027   TELNET - 1 (1)",
                      off = "  Logged Off At 10:05:00";
    const Case cases[] = {
        {"the name's line alone", {logon, "   Ann Lee #5 hung up.", off}, true},
        {"another user's", {logon, "   Bo Ek #6 hung up.", off}, false},
        {"after the logoff", {logon, off, "   Hung Up."}, false},
        {"before the logon", {"   Hung Up.", logon, off}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WwivLogScan scan;
        for (const std::string& line : c.lines)
            wwiv_log_scan_line(scan, line + "\r");
        ASSERT_EQ(scan.entries.size(), 1u);
        EXPECT_EQ(scan.entries[0].hung_up, c.hung_up);
    }
}

// A laston.txt line at its columns.
std::string list_line(int number, const std::string& name, int64_t login) {
    char line[128];
    std::snprintf(line, sizeof line, "|#1%-6d %-25s %02d:%02d 01/%02d %-15s %-2s %-3s %-8s %2d\n",
                  number, name.c_str(), static_cast<int>(login % day / hour),
                  static_cast<int>(login % hour / minute), static_cast<int>(5 + login / day),
                  "Kiel", "SH", "DEU", "TELNET", 1);
    return line;
}

// One call in a day log; login and logoff in seconds from jan5.
std::string log_entry(int number, const std::string& who, int64_t login, int node, int64_t logoff,
                      const std::string& body = "") {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d 01/%02d/2027",
                  static_cast<int>(login % day / hour), static_cast<int>(login % hour / minute),
                  static_cast<int>(login % minute), static_cast<int>(5 + login / day));
    char off[16];
    std::snprintf(off, sizeof off, "%02d:%02d:%02d", static_cast<int>(logoff % day / hour),
                  static_cast<int>(logoff % hour / minute), static_cast<int>(logoff % minute));
    return "\r\n" + std::to_string(number) + ": " + who + " " + stamp + "   TELNET - 1 (" +
           std::to_string(node) + ")\r\n\r\n   Remote IP: 127.0.0.1\r\n" + body +
           "\r\n  Logged Off At " + off + "\r\nRead: 0   Time on: 0 minutes.\r\n\n";
}

std::string new_user_block(const std::string& who) {
    return "\r\n*** NEW USER 01/05/2027   08:55:00    TELNET (2)\r\n   ** New User Information "
           "**\r\n   -> " +
           who + " (Real Name)\r\n   -> 1 Main St\r\n   ********\r\n";
}

// A board whose list holds calls 11 to 18 on 5 January from 10:00, one a
// minute, all in that day's log; the last a name the list cuts, with the
// sysop's logon in the same minute, which carries the same number.
struct SmallBoard {
    E2eTempDir dir;
    std::string list;
    std::string calls; // the list's entries, for the log of 5 January
    SmallBoard() {
        for (int n = 11; n <= 18; ++n) {
            const int64_t login = 10 * hour + (n - 11) * minute;
            const std::string who = n == 18 ? "Maximilian Von Hohenstaufen #12" : "Cy Dahl #7";
            list += list_line(n, n == 18 ? "Maximilian Von Hohenstauf" : who, login);
            calls += log_entry(n, who, login + 10, n == 18 ? 2 : 1, login + 40);
        }
        calls += log_entry(18, "Sysop #1", 10 * hour + 7 * minute + 20, 3, 10 * hour + 9 * minute);
        dir.write("gfiles/laston.txt", list);
    }
    std::vector<std::string> read(int64_t now = jan5 + 12 * hour) {
        Rows rows;
        read_wwiv_callers(dir.path, now, rows);
        return shown(rows);
    }
};

const std::string max_row = "2|Maximilian Von Hohenstaufen|Kiel, SH|" + at(10 * hour + 7 * minute) +
                            "|" + at(10 * hour + 7 * minute + 40) + "|00";

TEST(WwivDays, TheNinthCallersOwnLogonNeverTheSysops) {
    const int64_t nine = 9 * hour;
    const std::string ann = log_entry(10, "Ann Lee #5", nine, 2, nine + 50 * minute);
    const std::string sysop = log_entry(10, "Sysop #1", nine + 40 * minute, 3, nine + 45 * minute);
    const std::string ann_row = "2|Ann Lee||" + at(nine) + "|" + at(nine + 50 * minute) + "|00";
    struct Case {
        const char* what;
        std::string today, earlier; // before the list's entries; the log of 2 January
        std::string ninth;          // its row, or empty for none
    };
    const Case cases[] = {
        {"the caller's", ann, "", ann_row},
        {"the sysop's logon after it with its number, ended first", sysop + ann, "", ann_row},
        {"only the sysop's logon with the number", sysop, "", ""},
        {"three days before", "", ann,
         "2|Ann Lee||" + at(nine - 3 * day) + "|" + at(nine - 3 * day + 50 * minute) + "|00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallBoard board;
        board.dir.write("gfiles/270105.log", c.today + board.calls);
        std::string earlier = c.earlier;
        // Three days back: the entry's date is the log's.
        for (std::size_t p = 0; (p = earlier.find("01/05/2027", p)) != std::string::npos; ++p)
            earlier.replace(p, 10, "01/02/2027");
        if (!earlier.empty()) board.dir.write("gfiles/270102.log", earlier);
        const std::vector<std::string> rows = board.read();
        ASSERT_EQ(rows.size(), c.ninth.empty() ? 8u : 9u);
        if (!c.ninth.empty()) {
            EXPECT_EQ(rows.front(), c.ninth);
        }
        EXPECT_EQ(rows.back(), max_row);
    }
}

// A long call's lines push the entries before it more than a piece back;
// the ninth's NEW USER block lies across the start of one piece.
TEST(WwivDays, LogsReadFromTheirEndInPiecesAndNoFurtherThanTheirBound) {
    const int64_t nine = 9 * hour;
    const std::string filler = log_entry(5, "Bo Ek #9", 8 * hour, 1, 8 * hour + minute,
                                         std::string(256 * 1024, '.') + "\r\n");
    const std::string ninth =
        new_user_block("ANN LEE #5") + log_entry(10, "Ann Lee #5", nine, 2, nine + minute);
    const std::string ann_row = "2|Ann Lee||" + at(nine) + "|" + at(nine + minute) + "|20";
    {
        SmallBoard board;
        // The piece of 128 KiB begins 10 bytes into the NEW USER block.
        const std::size_t body = 128 * 1024 + 10 - (ninth.size() + board.calls.size());
        const std::string tail =
            ninth + board.calls.substr(0, board.calls.size() - 2) + std::string(body, ' ') + "\r\n";
        board.dir.write("gfiles/270105.log", filler + tail);
        const NotesKept kept;
        const std::vector<std::string> rows = board.read();
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows.front(), ann_row);
        EXPECT_EQ(rows.back(), max_row);
        EXPECT_EQ(notes, std::vector<std::string>{});
    }
    {
        // The list's newest call still on, the ninth before the others, a
        // line of 4 MiB before it: the calls before it ended before the
        // newest began, so the log is read no further.
        SmallBoard board;
        std::string calls = board.calls;
        calls.erase(calls.find("\r\n18: "));
        board.dir.write("gfiles/270105.log", std::string(4 << 20, '-') + ninth + calls);
        const NotesKept kept;
        const std::vector<std::string> rows = board.read();
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows.front(), ann_row);
        EXPECT_EQ(rows.back(), "0|Maximilian Von Hohenstauf|Kiel, SH|" +
                                   at(10 * hour + 7 * minute) + "|" + at(12 * hour) + "|00");
        EXPECT_EQ(notes, std::vector<std::string>{});
    }
    {
        // More than 4 MiB after the ninth: it is not looked for there.
        SmallBoard board;
        const std::string log = ninth + filler + std::string(4 << 20, '-') + "\r\n" + board.calls;
        const std::string path = board.dir.write("gfiles/270105.log", log);
        const NotesKept kept;
        const std::vector<std::string> rows = board.read();
        EXPECT_EQ(rows.size(), 8u);
        EXPECT_EQ(rows.back(), max_row);
        EXPECT_EQ(notes, (std::vector<std::string>{"WWIV: read only the last 4096 KiB of " + path +
                                                   " (" + std::to_string(log.size()) + " bytes)"}));
    }
}

// A list of more than 1 MiB whose end holds fewer than nine calls: its last
// MiB, and the calls before its first from the log.
TEST(WwivDays, ALastonTxtReadOnlyAsFarAsItsBound) {
    SmallBoard board;
    const std::string path =
        board.dir.write("gfiles/laston.txt", std::string(2 << 20, 'x') + "\n" +
                                                 board.list.substr(board.list.find('\n') + 1));
    board.dir.write("gfiles/270105.log", board.calls);
    const NotesKept kept;
    const std::vector<std::string> rows = board.read();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.front(),
              "1|Cy Dahl|Kiel, SH|" + at(10 * hour + 10) + "|" + at(10 * hour + 40) + "|00");
    EXPECT_EQ(rows.back(), max_row);
    EXPECT_EQ(notes,
              (std::vector<std::string>{"WWIV: read only the last 1024 KiB of " + path + " (" +
                                        std::to_string(fs::file_size(path)) + " bytes)"}));
}

// The newest call not in the log yet: user.lst says whether it has ended.
// One that cannot be read is named in the log; the rows are still shown.
TEST(WwivDays, AUserLstThatCannotBeReadIsNamedAndTheRowsGoOn) {
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
        std::string why; // empty: no note
    };
    const Case cases[] = {
        {"a directory", [](const std::string& p) { fs::create_directories(p); },
         "is not a regular file"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         "is not a regular file"},
        {"no permission",
         [](const std::string& p) {
             std::ofstream(p) << std::string(1024 * 20, '\0');
             chmod(p.c_str(), 0);
         },
         geteuid() == 0 ? "" : "access denied"},
        {"none", [](const std::string&) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallBoard board;
        // Call 17, Cy's newest, is still on.
        std::string log = board.calls;
        log.erase(log.find("\r\n17: "), log.find("\r\n18: ") - log.find("\r\n17: "));
        board.dir.write("gfiles/270105.log", log);
        fs::create_directories(board.dir.path + "/data");
        const std::string path = board.dir.path + "/data/user.lst";
        c.make(path);
        const NotesKept kept;
        const int64_t now = jan5 + 11 * hour;
        const std::vector<std::string> rows = board.read(now);
        ASSERT_EQ(rows.size(), 8u);
        EXPECT_EQ(rows[6],
                  "0|Cy Dahl|Kiel, SH|" + at(10 * hour + 6 * minute) + "|" + at(11 * hour) + "|00");
        EXPECT_EQ(notes, c.why.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{"WWIV: " + path +
                                                                  " could not be read: " + c.why});
    }
}

} // namespace
