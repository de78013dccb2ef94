// The built program on boards with hostile files: the caller log, the
// control file and every drop file as a directory, a FIFO without a writer,
// a link to /dev/zero or a dangling link; binary garbage and lines of 100 000
// bytes; logs of 2 GiB; names and locations full of escape sequences. Each
// gets its documented error or a sound run: never a hang, a crash, a process
// left behind, a raw control byte on the sysop's terminal or a terminal not
// given back.
#include "tests/support/door_runs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Odd { directory, fifo, dev_zero, dangling_link };

struct OddKind {
    Odd odd;
    const char* name;
};
constexpr OddKind odd_kinds[] = {{Odd::directory, "a directory"},
                                 {Odd::fifo, "a FIFO with no writer"},
                                 {Odd::dev_zero, "a link to /dev/zero"},
                                 {Odd::dangling_link, "a dangling link"}};

// Puts the odd thing where the file is expected, in place of whatever is there.
void make_odd(const std::string& path, Odd odd) {
    unlink(path.c_str());
    switch (odd) {
    case Odd::directory:
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        break;
    case Odd::fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    case Odd::dev_zero:
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        break;
    case Odd::dangling_link:
        ASSERT_EQ(symlink((path + ".gone").c_str(), path.c_str()), 0);
        break;
    }
}

std::string garbage(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string without_line_ends(std::string bytes) {
    for (char& c : bytes)
        if (c == '\r' || c == '\x1A') c = ' ';
    return bytes;
}

// n lines of 100 000 bytes each, every one beginning with its own text.
std::string long_lines(const std::vector<std::string>& starts, char fill) {
    std::vector<std::string> lines;
    for (const std::string& start : starts)
        lines.push_back(start + std::string(100000 - start.size(), fill));
    return dos_lines(lines);
}

// What every end of a run promises, with the exit code and a message the end
// must show (on the sysop's terminal or standard error; empty: none asked).
void expect_sound_end(E2eRun& run, const E2eResult& result, int code, const std::string& message) {
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exit_code, code) << door_messages(result);
    if (!message.empty()) {
        EXPECT_NE(door_messages(result).find(message), std::string::npos)
            << "no \"" << message << "\" in\n"
            << door_messages(result);
    }
    EXPECT_EQ(sysop_stream_fault(result.sysop), "");
    EXPECT_EQ(sysop_give_back_fault(run, result.sysop), "");
    EXPECT_TRUE(run.no_process_left());
}

// ---- The caller log --------------------------------------------------------

TEST(HostileFilesE2e, CallerLogThatIsNoRegularFileIsRefusedAtOnce) {
    for (const OddKind& kind : odd_kinds) {
        if (kind.odd == Odd::fifo) continue; // the caller log tests have it
        SCOPED_TRACE(kind.name);
        DoorBoard board;
        make_odd(board.board.file("LASTCALL.DAT"), kind.odd);
        E2eRun run(board.options());
        run.start();
        E2eResult result = run.wait_exit(5000);
        const int code = kind.odd == Odd::dangling_link ? 2 : 5;
        expect_sound_end(run, result, code, "varnel: error " + std::to_string(code) + " (");
        EXPECT_EQ(result.caller, "");
    }
}

TEST(HostileFilesE2e, TwoGigabyteLogs) {
    // 2^31 bytes is no whole number of records: error 100 before anything is
    // shown. A sparse log of whole records just over 2 GiB shows its last
    // records at once, without reading the rest.
    constexpr int64_t two_gib = int64_t{1} << 31;
    constexpr int64_t records = two_gib / 140 + 1;
    {
        SCOPED_TRACE("2 GiB");
        DoorBoard board;
        ASSERT_EQ(truncate(board.board.file("LASTCALL.DAT").c_str(), two_gib), 0);
        E2eRun run(board.options());
        run.start();
        E2eResult result = run.wait_exit(5000);
        expect_sound_end(run, result, 100, "varnel: error 100 (");
        EXPECT_EQ(result.caller, "");
    }
    {
        SCOPED_TRACE("just over 2 GiB of whole records");
        DoorBoard board;
        const std::string log = board.board.file("LASTCALL.DAT");
        ASSERT_EQ(truncate(log.c_str(), (records - 1) * 140), 0);
        LastCallEntry last{"Last Of Many", "Far Away", 288, 1, 3600, 4200};
        lastcall_append(log, {last});
        E2eRun run(board.options());
        run.start();
        EXPECT_TRUE(run.wait_for_text(E2eSide::caller, "Last Of Many", 10000));
        E2eResult result = door_run_pressing_enter(run);
        expect_sound_end(run, result, 0, "");
    }
}

TEST(HostileFilesE2e, NamesFullOfEscapeSequencesReachNoTerminalAsSequences) {
    // The caller log's names and locations and the drop file's user name: an
    // OSC title, a device status request (the terminal would answer it), a
    // DCS, an 8-bit CSI, bells, a clear screen.
    const std::vector<std::string> payloads = {"\x1b]0;PWNED\x07",
                                               "\x1b[6n\x1b[c",
                                               "\x1bP+q544e\x1b\\",
                                               "\x9b"
                                               "31m\x07\x07",
                                               "\x1b[2J\x1b[?1049h",
                                               "\x1b]52;c;Zm9v\x07"};
    DoorBoard board;
    std::vector<LastCallEntry> entries;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        LastCallEntry e{
            "Ann" + payloads[i], payloads[(i + 1) % payloads.size()] + "Oslo", 288, 1, 3600, 4200};
        entries.push_back(e);
    }
    board.log(entries);
    board.file("DOOR.SYS", door_sys_text("\x1b]0;EVIL\x07 \x1b[6n"));
    E2eRun run(board.options());
    run.start();
    E2eResult result = door_run_pressing_enter(run);
    expect_sound_end(run, result, 0, "");
    for (const char* sequence : {"\x1b]", "\x1b[6n", "\x1b[c", "\x1bP", "\x1b[?1049h"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(sequence)));
        EXPECT_EQ(result.caller.find(sequence), std::string::npos);
        EXPECT_EQ(result.sysop.find(sequence), std::string::npos);
    }
    EXPECT_NE(result.caller.find("Ann?]0;PWNED?"), std::string::npos) << "the rows were drawn";
}

TEST(HostileFilesE2e, SocketOptionNamingTheDoorsOwnLogIsRefused) {
    // /D3 with nothing on descriptor 3: the caller log, the first file the
    // door opens, gets that number. It must not become the caller's line.
    DoorBoard board;
    board.log(nine_callers());
    const std::string log_before = lastcall_bytes(nine_callers());
    E2eOptions options = board.options();
    options.caller = E2eCaller::none;
    options.sysop_terminal = false; // the door's notes go to standard error
    E2eRun run(options);
    run.start();
    E2eResult result = run.wait_exit(10000);
    expect_sound_end(run, result, 0,
                     "the caller's line could not be opened (the socket on descriptor 3: "
                     "descriptor 3 was not open when the door started");
    EXPECT_EQ(result.stderr_text.find("Carrier Dropped"), std::string::npos);
    std::ifstream log(board.board.file("LASTCALL.DAT"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), log_before);
}

// ---- The control file ------------------------------------------------------

TEST(HostileFilesE2e, ControlFileThatIsNoRegularFileIsAMissingOne) {
    for (const OddKind& kind : odd_kinds) {
        SCOPED_TRACE(kind.name);
        DoorBoard board;
        make_odd(board.path("VARNEL.CTL"), kind.odd);
        E2eRun run(board.options());
        run.start();
        E2eResult result = run.wait_exit(10000);
        expect_sound_end(run, result, 104, "ERROR: Configuration file, VARNEL.CTL, is missing!");
        EXPECT_EQ(result.caller, "");
    }
}

TEST(HostileFilesE2e, ControlFileOfGarbageOrHugeLines) {
    struct Case {
        const char* name;
        std::string contents;
        const char* shows; // on the caller's line (remote) or the local screen
    };
    const Case cases[] = {
        // Garbage sets nothing the door knows: a local logon.
        {"binary garbage", garbage(8192, 1), "Local Logon"},
        {"garbage, then the door's lines",
         garbage(8192, 2) + "\r\n" + dos_lines({"BBSTYPE DOORSYS", "STATUS ON"}), "Caller 1"},
        // Only the first 255 bytes of a line count: the invalid value far
        // inside the second line is never read.
        {"lines of 100 000 bytes",
         long_lines({"BBSNAME ", std::string(50000, ' ') + "BBSTYPE QBBS ", "BBSTYPE DOORSYS ",
                     "STATUS ON ", "SYSOPFIRST "},
                    'y'),
         "Caller 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorBoard board;
        board.log({nine_callers().front()});
        board.file("VARNEL.CTL", c.contents);
        E2eRun run(board.options());
        run.start();
        E2eResult result = door_run_pressing_enter(run);
        expect_sound_end(run, result, 0, "");
        EXPECT_NE((result.caller + result.sysop).find(c.shows), std::string::npos)
            << sysop_screen_text(result.sysop);
    }
}

// ---- The drop files --------------------------------------------------------

struct DropFormat {
    const char* bbs_type;
    const char* file;
    const char* cannot_open; // the setup error when it cannot be opened
};

const DropFormat drop_formats[] = {
    {"QUICK", "DORINFO1.DEF", "Can't open DORINFO1.DEF"},
    {"PCB12", "PCBOARD.SYS", "Can't read system file PCBOARD.SYS"},
    {"WWIV", "chain.txt", "Error in opening \"Chain.txt\""},
    {"PCB15", "PCBoard.Sys", "... Unable to open pcboard.sys file..."},
    {"PHOENIX", "info.bbs", "Error in opening \"info.bbs\""},
    {"DOORSYS", "DOOR.SYS", "Cannot load DOOR.SYS"},
    {"SPITFIRE", "SFDOORS.DAT", "Cannot load SFDOORS.DAT"},
    {"2AM", "JUMPER.DAT", "Cannot open JUMPER.DAT"},
    {"TRIBBS", "TRIBBS.SYS", "Cannot open TRIBBS.SYS"},
    {"DOOR32", "DOOR32.SYS", "Cannot open DOOR32.SYS"},
};

// The format's name in the test's name and in failure messages.
void PrintTo(const DropFormat& format, std::ostream* out) {
    *out << format.bbs_type;
}

class HostileDropFileE2e : public testing::TestWithParam<DropFormat> {};

TEST_P(HostileDropFileE2e, NoRegularFileIsASetupError) {
    const DropFormat& format = GetParam();
    for (const OddKind& kind : odd_kinds) {
        SCOPED_TRACE(kind.name);
        DoorBoard board;
        board.control({std::string("BBSTYPE ") + format.bbs_type});
        make_odd(board.path(format.file), kind.odd);
        E2eRun run(board.options());
        run.start();
        E2eResult result = run.wait_exit(10000);
        expect_sound_end(run, result, 0, std::string("ERROR: ") + format.cannot_open);
        EXPECT_EQ(result.caller, "");
    }
}

TEST_P(HostileDropFileE2e, GarbageAndHugeLinesGiveASoundRun) {
    const DropFormat& format = GetParam();
    const std::vector<std::string> starts(30, "1");
    const std::pair<const char*, std::string> contents[] = {
        {"binary garbage", garbage(4096, 3)},
        {"garbage without a line end", without_line_ends(garbage(300, 4))},
        {"lines of 100 000 digits", long_lines(starts, '7')},
        {"lines of 100 000 letters", long_lines(std::vector<std::string>(30, "N"), 'N')},
    };
    for (const auto& [name, bytes] : contents) {
        SCOPED_TRACE(name);
        DoorBoard board;
        board.log({nine_callers().back()}); // one row: a short run
        board.control({std::string("BBSTYPE ") + format.bbs_type});
        board.file(format.file, bytes);
        E2eResult result;
        E2eRun run(board.options());
        run.start();
        // A number of 255 digits fits no field, but only a drop file's first
        // 64 KiB are read: here its first line, whole. The formats whose first
        // line is a checked number (DOOR.SYS) refuse it; the others miss every later
        // line and run on their defaults (the PCBoard records hold no lines).
        const std::string_view type = format.bbs_type;
        const bool refused =
            std::string_view(name) == "lines of 100 000 digits" && type == "DOORSYS";
        if (refused) {
            result = run.wait_exit(10000);
            expect_sound_end(run, result, 0, "is out of its range");
            EXPECT_EQ(result.caller, "");
            continue;
        }
        result = door_run_pressing_enter(run);
        expect_sound_end(run, result, 0, "");
        EXPECT_NE(result.sysop.find("Caller 9"), std::string::npos)
            << "the rows were drawn\n"
            << sysop_screen_text(result.sysop);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, HostileDropFileE2e, testing::ValuesIn(drop_formats),
                         [](const testing::TestParamInfo<DropFormat>& param) {
                             std::string name = param.param.bbs_type;
                             return name == "2AM" ? std::string("TwoAM") : name;
                         });

} // namespace
