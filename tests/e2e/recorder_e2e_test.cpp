// The built program as the recorder, run as a BBS's logon and logoff events
// run it: the example drop file of each type recorded and then shown by the
// door; sixteen recorders at once on one log, with a reader beside them;
// a torn log and a locked one; and each failure as one line on standard
// error, with nothing drawn on the terminal.
#include "tests/support/door_runs.h"
#include "tests/support/file_bytes.h"
#include "tests/support/screen_text.h"
#include "tests/support/vterm_harness.h"
#include "callers/caller_log.h"
#include "rows/field_format.h"
#include "platform/file_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

std::vector<CallerRow> log_rows(const std::string& path) {
    const std::string bytes = file_bytes(path);
    std::vector<CallerRow> rows;
    for (std::size_t at = 0; at + caller_record_size <= bytes.size(); at += caller_record_size)
        rows.push_back(caller_record_decode(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
    return rows;
}

std::string second_name_of(const std::string& path, std::size_t record) {
    const std::string bytes = file_bytes(path);
    const std::size_t at = record * caller_record_size + caller_record_second_name;
    return bytes.substr(at + 1, static_cast<unsigned char>(bytes[at]));
}

// The recorder run as a BBS event runs it: in the door's directory, with
// CONCORD, a terminal that must stay untouched, and no caller.
struct Recorder {
    std::string concord;
    std::string work;
    bool terminal = true;

    E2eResult run(std::vector<std::string> args) const {
        E2eOptions options;
        options.env = {{"PATH", "/usr/bin:/bin"}};
        if (!concord.empty()) options.env.emplace_back("CONCORD", concord);
        options.working_dir = work;
        options.caller = E2eCaller::none;
        options.sysop_terminal = terminal;
        options.args = std::move(args);
        E2eRun run(options);
        run.start();
        E2eResult result = run.wait_exit();
        EXPECT_TRUE(run.no_process_left());
        return result;
    }
};

// What the caller received up to the closing: the door is sent a key at
// once, so it draws the rows, runs one banner step and closes.
std::string door_bytes_before_closing(const DoorBoard& door) {
    E2eRun run(door.options());
    run.start();
    EXPECT_TRUE(run.wait_for_text(E2eSide::caller, "\x1b[21;3f", 15000));
    e2e_past_line_settle(run); // a board with one caller shows the banner soon
    run.send(E2eSide::caller, "\r");
    const E2eResult result = run.wait_exit(15000);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    return result.caller.substr(0, result.caller.rfind("\x1b[2J"));
}

struct ExampleCase {
    const char* folder;
    const char* bbs_type;
    int line;             // the node: /N3, or the file's own
    const char* location; // as the file writes it
    const char* speed;    // as the row shows it
    const char* other_name;
};

void PrintTo(const ExampleCase& c, std::ostream* out) {
    *out << "examples/dropfiles/" << c.folder;
}

class RecorderExamples : public ::testing::TestWithParam<ExampleCase> {};

// Logon, then logoff with two flags, then the door: its first row is the caller.
TEST_P(RecorderExamples, LogonLogoffThenTheDoorShowsTheCaller) {
    const ExampleCase& c = GetParam();
    DoorBoard door; // an empty log; the door on a socket with its own DOOR.SYS
    E2eTempDir bbs;
    bbs.write("VARNEL.CTL", std::string("BBSTYPE ") + c.bbs_type + "\r\n");
    std::filesystem::create_directory(bbs.path + "/node");
    const std::string examples = e2e_source_path("examples/dropfiles/") + c.folder;
    for (const auto& entry : std::filesystem::directory_iterator(examples))
        std::filesystem::copy_file(entry.path(),
                                   bbs.path + "/node/" + entry.path().filename().string());
    const Recorder recorder{door.board.path, bbs.path};

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--record", "logon", "/N3", "/Pnode"},
          std::vector<std::string>{"--record", "logoff", "--flags", "DW", "/N3", "/Pnode"}}) {
        SCOPED_TRACE(args[1]);
        const E2eResult result = recorder.run(args);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
        EXPECT_EQ(result.stderr_text, "");
        EXPECT_EQ(result.sysop, "") << "the recorder shows nothing";
    }
    const std::string log = door.board.file("LASTCALL.DAT");
    const std::vector<CallerRow> rows = log_rows(log);
    ASSERT_EQ(file_bytes(log).size(), caller_record_size);
    CallerRow call = rows[0];
    EXPECT_EQ(call.name, "GRACE HOLLOWAY");
    EXPECT_EQ(call.line, c.line);
    EXPECT_EQ(call.flags, 0x09);
    EXPECT_LE(call.login_time, call.logoff_time);
    EXPECT_EQ(second_name_of(log, 0), c.other_name);
    make_row_texts(call);

    VtermHarness screen;
    screen.feed_caller_bytes(door_bytes_before_closing(door));
    const std::string row = screen_row_text(screen, 8);
    SCOPED_TRACE(screen.dump(8, 9));
    char line_text[3];
    std::snprintf(line_text, sizeof line_text, "%2d", c.line);
    EXPECT_EQ(row.substr(3, 2), line_text);
    EXPECT_EQ(row.substr(7, 14), "GRACE HOLLOWAY");
    EXPECT_EQ(row.substr(28, std::strlen(c.location) + 1), c.location + std::string(" "));
    EXPECT_EQ(row.substr(47, 5), c.speed);
    EXPECT_EQ(row.substr(54, 5), call.login_hour_text + ":" + call.login_minute_text);
    EXPECT_EQ(row.substr(61, 5), call.logoff_hour_text + ":" + call.logoff_minute_text);
    EXPECT_EQ(row.substr(68, 8), "D\xFA\xFAW\xFA\xFA\xFA\xFA");
    EXPECT_EQ(screen_row_text(screen, 9).substr(2, 76), std::string(76, ' ')) << "one caller only";
}

INSTANTIATE_TEST_SUITE_P(
    EachDropFileType, RecorderExamples,
    ::testing::Values(ExampleCase{"dorinfo", "DORINFO1", 3, "BRISTOL, ENGLAND", " 38.4", ""},
                      ExampleCase{"pcb12", "PCB12", 3, "", " 19.2", ""},
                      ExampleCase{"pcb15", "PCB15", 3, "", " 38.4", ""},
                      ExampleCase{"wwiv", "WWIV", 3, "", " 38.4", "Grace Holloway"},
                      ExampleCase{"phoenix", "PHOENIX", 3, "", " 38.4", ""},
                      ExampleCase{"doorsys", "DOORSYS", 3, "Bristol, England", " 38.4", "Grace"},
                      ExampleCase{"spitfire", "SPITFIRE", 3, "", " 38.4", ""},
                      ExampleCase{"2am", "2AM", 3, "", " 38.4", ""},
                      ExampleCase{"tribbs", "TRIBBS", 1, "Bristol, England", " 38.4", "Grace"},
                      ExampleCase{"door32", "DOOR32", 1, "", " 38.4", "Grace"}),
    [](const ::testing::TestParamInfo<ExampleCase>& param) {
        std::string name = param.param.bbs_type;
        return name == "2AM" ? std::string("TwoAM") : name;
    });

// A board that writes a UTF-8 caller's name and city in UTF-8: the caller
// log holds them in CP437, as it holds every text, with look-alikes for the
// letters CP437 lacks, so the door reads them back as they were meant.
TEST(RecorderE2e, Utf8TextsOfTheDropFileAreRecordedInCp437) {
    DoorBoard door;
    E2eTempDir bbs;
    bbs.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
    std::vector<std::string> lines(20, "0");
    lines[0] = "COM1:";
    lines[4] = "38400";
    lines[9] = "\u0141ukasz \u00c5berg";
    lines[10] = "Malm\u00f6, SK";
    lines[18] = "60";
    lines[19] = "GR";
    bbs.write("DOOR.SYS", dos_lines(lines));
    const Recorder recorder{door.board.path, bbs.path};
    const E2eResult result = recorder.run({"--record", "logon", "/N2"});
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    const std::vector<CallerRow> rows = log_rows(door.board.file("LASTCALL.DAT"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "LUKASZ \x8F"
                            "BERG");
    EXPECT_EQ(rows[0].location, "Malm\x94, SK");
}

// Sixteen nodes log callers on at once, a thousand in all, while a reader
// takes the door's shared lock again and again: every record lands whole, and
// the reader never sees a length that is not whole or a record half written.
TEST(RecorderE2e, SixteenRecordersAtOnceLeaveEveryRecordWhole) {
    constexpr int workers = 16;
    constexpr int records = 1000;
    TempBoard board;
    E2eTempDir bbs;
    bbs.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
    for (int w = 1; w <= workers; ++w) {
        std::filesystem::create_directory(bbs.path + "/n" + std::to_string(w));
        bbs.write("n" + std::to_string(w) + "/DOOR.SYS",
                  door_sys_text("Worker " + std::to_string(w)));
    }
    const std::string log = board.file("LASTCALL.DAT");

    std::atomic<int> started{0};
    std::atomic<bool> writing{true};
    std::mutex failures_lock;
    std::vector<std::string> failures;
    std::map<int, int> made; // runs of each worker
    auto worker = [&](int w) {
        Recorder recorder{board.path, bbs.path, false};
        while (started.fetch_add(1) < records) {
            const E2eResult result = recorder.run(
                {"--record", "logon", "/N" + std::to_string(w), "/Pn" + std::to_string(w)});
            std::lock_guard<std::mutex> hold(failures_lock);
            if (!result.exited || result.exit_code != 0)
                failures.push_back("worker " + std::to_string(w) + ": " + result.stderr_text);
            ++made[w];
        }
    };
    long reads = 0, bad_reads = 0;
    std::thread reader([&] {
        while (writing) {
            const int fd = open(log.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue; // not made yet
            if (file_lock(fd, FileLockKind::shared) == 0) {
                const off_t size = lseek(fd, 0, SEEK_END);
                uint8_t last[caller_record_size];
                const bool whole = size % static_cast<off_t>(caller_record_size) == 0;
                const bool readable =
                    size == 0 || file_read_at(fd, size - static_cast<off_t>(caller_record_size),
                                              last, sizeof last) == 0;
                if (!whole || !readable ||
                    (size > 0 && caller_record_decode(last).name.rfind("WORKER ", 0) != 0))
                    ++bad_reads;
                ++reads;
                file_unlock(fd);
            }
            close(fd);
        }
    });
    std::vector<std::thread> threads;
    for (int w = 1; w <= workers; ++w)
        threads.emplace_back(worker, w);
    for (std::thread& t : threads)
        t.join();
    writing = false;
    reader.join();

    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
    EXPECT_EQ(file_bytes(log).size(), records * caller_record_size);
    std::map<int, int> found;
    for (const CallerRow& row : log_rows(log)) {
        EXPECT_EQ(row.name, "WORKER " + std::to_string(row.line));
        ++found[row.line];
    }
    EXPECT_EQ(found, made);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads";
}

// A log that is not a whole number of records: refused with 100 at logon and
// at logoff, one line on standard error, the file left byte for byte.
TEST(RecorderE2e, TornLogIsRefusedAndLeftByteForByte) {
    TempBoard board;
    E2eTempDir bbs;
    bbs.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
    bbs.write("DOOR.SYS", door_sys_text("John Doe"));
    const std::string log = board.file("LASTCALL.DAT");
    lastcall_write(log, {{"JOHN DOE", "Town", 384, 1, 100, 100, 0}}, "half a record");
    const std::string before = file_bytes(log);
    const Recorder recorder{board.path, bbs.path};
    for (const char* event : {"logon", "logoff"}) {
        SCOPED_TRACE(event);
        const E2eResult result = recorder.run({"--record", event});
        EXPECT_EQ(result.exit_code, 100);
        EXPECT_EQ(result.stderr_text,
                  "varnel: error 100 (read past end of file) writing " + log + "\n");
        EXPECT_EQ(result.sysop, "");
        EXPECT_EQ(file_bytes(log), before);
    }
}

// A link at the log's name (to a file, dangling, or a hard link to a file
// elsewhere): logon and logoff end with error 5 and the reason, and the file
// it names is left as it was.
TEST(RecorderE2e, LinkAtTheLogIsRefusedWithError5) {
    enum class Link { symbolic, dangling, hard };
    for (const Link link : {Link::symbolic, Link::dangling, Link::hard}) {
        SCOPED_TRACE(link == Link::symbolic   ? "a link to a file"
                     : link == Link::dangling ? "a dangling link"
                                              : "a hard link");
        TempBoard board, elsewhere;
        E2eTempDir bbs;
        bbs.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
        bbs.write("DOOR.SYS", door_sys_text("John Doe"));
        const std::string target = elsewhere.file("precious");
        // A log of one call, so that logoff too would have a record to change.
        if (link != Link::dangling)
            lastcall_write(target, {{"JOHN DOE", "Town", 384, 1, 100, 100, 0}});
        const std::string before = link != Link::dangling ? file_bytes(target) : "";
        if (link == Link::hard)
            std::filesystem::create_hard_link(target, board.file("LASTCALL.DAT"));
        else
            std::filesystem::create_symlink(target, board.file("LASTCALL.DAT"));
        const std::string why = link == Link::hard ? "is a hard link (one of 2 names of the file)"
                                                   : "is a symbolic link";
        const Recorder recorder{board.path, bbs.path};
        for (const char* event : {"logon", "logoff"}) {
            SCOPED_TRACE(event);
            const E2eResult result = recorder.run({"--record", event});
            EXPECT_EQ(result.exit_code, dos_access_denied);
            EXPECT_EQ(result.stderr_text, "varnel: error 5 (access denied: " + why + ") opening " +
                                              board.file("LASTCALL.DAT") + "\n");
        }
        EXPECT_EQ(std::filesystem::exists(target), link != Link::dangling);
        if (link != Link::dangling) {
            EXPECT_EQ(file_bytes(target), before);
        }
    }
}

// Another program holds the log locked: the recorder and the door each wait
// the two seconds and end with error 33; nothing reaches the caller.
TEST(RecorderE2e, LogLockedByAnotherEndsWithError33) {
    DoorBoard door;
    door.log({{"ANN LEE", "Oslo", 288, 1, 100, 100, 0}});
    const std::string log = door.board.file("LASTCALL.DAT");
    const std::string before = file_bytes(log);
    const int holder = open(log.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(file_lock(holder, FileLockKind::exclusive), 0);

    // The recorder reads the door's own control file and DOOR.SYS.
    const Recorder recorder{door.board.path, door.work.path};
    const E2eResult recorded = recorder.run({"--record", "logon"});
    EXPECT_EQ(recorded.exit_code, dos_lock_violation);
    EXPECT_EQ(recorded.stderr_text, "varnel: error 33 (lock violation) writing " + log + "\n");

    E2eRun run(door.options());
    run.start();
    const E2eResult shown = run.wait_exit();
    EXPECT_EQ(shown.exit_code, dos_lock_violation);
    EXPECT_EQ(shown.caller, "");
    EXPECT_NE(shown.stderr_text.find("error 33 (lock violation) locking " + log), std::string::npos)
        << shown.stderr_text;
    close(holder);
    EXPECT_EQ(file_bytes(log), before);
}

// Every failure of the recorder: one line on standard error (and the usage
// after wrong arguments), a code that is not 0, no bell, nothing on the terminal, and no log made.
TEST(RecorderE2e, EachFailureIsOneLineAndNothingShown) {
    const struct {
        const char* name;
        const char* control_file; // null: none
        bool drop_file;
        bool concord;
        std::vector<std::string> args;
        int code;
        std::string line; // the start of the one line
    } cases[] = {
        {"no event",
         "BBSTYPE DOORSYS\r\n",
         true,
         true,
         {"--record"},
         1,
         "varnel: --record needs an event: logon or logoff\nusage: varnel --record logon|logoff"},
        {"an unknown event",
         "BBSTYPE DOORSYS\r\n",
         true,
         true,
         {"--record", "logout"},
         1,
         "varnel: --record event not logon or logoff: logout\nusage: varnel --record"},
        {"a bad flag",
         "BBSTYPE DOORSYS\r\n",
         true,
         true,
         {"--record", "logoff", "--flags", "Z"},
         1,
         "varnel: --flags takes only the letters DURWPNQH, not Z\nusage: varnel --record"},
        {"a local logon",
         "BBSTYPE LOCAL\r\n",
         true,
         true,
         {"--record", "logon"},
         1,
         "varnel: a local logon has no caller to record"},
        {"/L",
         "BBSTYPE DOORSYS\r\n",
         true,
         true,
         {"--record", "logon", "/L"},
         1,
         "varnel: a local logon has no caller to record"},
        {"maintenance",
         "BBSTYPE DOORSYS\r\n",
         true,
         true,
         {"--record", "logon", "/F"},
         1,
         "varnel: a local logon has no caller to record"},
        {"a bad BBSTYPE",
         "BBSTYPE QBBS\r\n",
         true,
         true,
         {"--record", "logon"},
         1,
         "varnel: ERROR: Invalid parameter"},
        {"no control file",
         nullptr,
         true,
         true,
         {"--record", "logon"},
         1,
         "varnel: ERROR: Configuration file, VARNEL.CTL, is missing!"},
        {"no drop file",
         "BBSTYPE DOORSYS\r\n",
         false,
         true,
         {"--record", "logon"},
         1,
         "varnel: ERROR: Cannot load DOOR.SYS"},
        {"no CONCORD",
         "BBSTYPE DOORSYS\r\n",
         true,
         false,
         {"--record", "logon"},
         1,
         "varnel: Error: CONCORD-variable missing in environment"},
        {"no log to end a call in",
         "BBSTYPE DOORSYS\r\n",
         true,
         true,
         {"--record", "logoff"},
         2,
         "varnel: error 2 (file not found) opening "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard board;
        E2eTempDir bbs;
        if (c.control_file) bbs.write("VARNEL.CTL", c.control_file);
        if (c.drop_file) bbs.write("DOOR.SYS", door_sys_text("John Doe"));
        const Recorder recorder{c.concord ? board.path : "", bbs.path};
        const E2eResult result = recorder.run(c.args);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, c.code);
        EXPECT_EQ(result.stderr_text.rfind(c.line, 0), 0u) << result.stderr_text;
        // Wrong arguments: the line, then the recorder's usage.
        const bool usage = c.line.find("\nusage: ") != std::string::npos;
        EXPECT_EQ(std::count(result.stderr_text.begin(), result.stderr_text.end(), '\n'),
                  usage ? 2 : 1)
            << result.stderr_text;
        EXPECT_EQ(result.stderr_text.find('\a'), std::string::npos);
        EXPECT_EQ(result.sysop, "");
        EXPECT_FALSE(std::filesystem::exists(board.file("LASTCALL.DAT")));
    }
}

// Logoff finds the caller's own call: another node's call of the same name
// stays open, and a logoff on a node the caller is not on is refused.
TEST(RecorderE2e, LogoffEndsOnlyThatNodesCall) {
    TempBoard board;
    E2eTempDir bbs;
    bbs.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
    bbs.write("DOOR.SYS", door_sys_text("John Doe"));
    const Recorder recorder{board.path, bbs.path};
    for (const char* node : {"/N2", "/N4"})
        ASSERT_EQ(recorder.run({"--record", "logon", node}).exit_code, 0);
    ASSERT_EQ(recorder.run({"--record", "logoff", "/N2", "--flags", "h"}).exit_code, 0);
    const std::vector<CallerRow> rows = log_rows(board.file("LASTCALL.DAT"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].flags, 0x80);
    EXPECT_EQ(rows[1].flags, 0);
    EXPECT_EQ(rows[1].speed, 384);

    const E2eResult result = recorder.run({"--record", "logoff", "/N5"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.stderr_text, "varnel: no call of JOHN DOE on node 5 to end in " +
                                      board.file("LASTCALL.DAT") + "\n");
}

// A hang-up on a board that runs no logoff event then: the next logon on
// node 2 ends the call still open there one second before itself, with H;
// node 4's call of the same caller stays open. The name keeps its inner
// blank ("JOHN VAN DOE"), as the door shows it.
TEST(RecorderE2e, LogonOnANodeWithACallStillOpenEndsItAsAHangUp) {
    TempBoard board;
    E2eTempDir bbs;
    bbs.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
    bbs.write("DOOR.SYS", door_sys_text("John Van Doe"));
    const Recorder recorder{board.path, bbs.path};
    for (const char* node : {"/N2", "/N4"})
        ASSERT_EQ(recorder.run({"--record", "logon", node}).exit_code, 0);
    // The second logon lands at least a second later.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(recorder.run({"--record", "logon", "/N2"}).exit_code, 0);
    const std::vector<CallerRow> rows = log_rows(board.file("LASTCALL.DAT"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "JOHN VAN DOE");
    EXPECT_EQ(rows[0].flags, 0x80);
    EXPECT_EQ(rows[0].logoff_time, rows[2].login_time - 1);
    EXPECT_GE(rows[0].logoff_time, rows[0].login_time);
    EXPECT_EQ(rows[1].flags, 0);
    EXPECT_EQ(rows[1].logoff_time, rows[1].login_time);
    EXPECT_EQ(rows[2].flags, 0);
    EXPECT_EQ(rows[2].logoff_time, rows[2].login_time);
}

// A quick call (logon and logoff within one second, so its logoff may equal
// its login) is ended, not open: the node's next logon, in the same second,
// leaves it without H. The records carry the recorder's mark of the call;
// an unmarked record of an older log whose logoff is still its login counts
// as open, as before.
TEST(RecorderE2e, QuickCallIsNoHangUpAndOldOpenCallsStillAre) {
    TempBoard board;
    E2eTempDir bbs;
    bbs.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
    bbs.write("DOOR.SYS", door_sys_text("John Doe"));
    const Recorder recorder{board.path, bbs.path};
    for (const char* event : {"logon", "logoff", "logon"})
        ASSERT_EQ(recorder.run({"--record", event, "/N2"}).exit_code, 0) << event;
    std::vector<CallerRow> rows = log_rows(board.file("LASTCALL.DAT"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].flags, 0) << "a call that logged off is no hang-up";
    EXPECT_EQ(rows[1].flags, 0);
    std::string bytes = file_bytes(board.file("LASTCALL.DAT"));
    EXPECT_EQ(bytes[caller_record_call_state], caller_call_ended);
    EXPECT_EQ(bytes[caller_record_size + caller_record_call_state], caller_call_open);

    // The log as an older recorder left it: no marks, node 2's last call open.
    bytes[caller_record_call_state] = 0;
    bytes[caller_record_size + caller_record_call_state] = 0;
    std::ofstream(board.file("LASTCALL.DAT"), std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(recorder.run({"--record", "logon", "/N2"}).exit_code, 0);
    rows = log_rows(board.file("LASTCALL.DAT"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].flags, 0);
    EXPECT_EQ(rows[1].flags, 0x80) << "an unmarked call still open was hung up";
    EXPECT_EQ(rows[2].flags, 0);
}

} // namespace
