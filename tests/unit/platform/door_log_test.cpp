// The door's log: the escaping of its texts, the file (appended to, its line
// heads, a file that cannot be had), and standard error (what goes there,
// and nothing when it is the caller's line).
#include "platform/door_log.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DoorLog : public ::testing::Test {
  protected:
    void SetUp() override {
        door_log_begin();
        door_log_set_caller_line({}); // the test's standard error is never a caller's line
    }
    void TearDown() override { door_log_begin(); }
    std::string read(const std::string& name) const {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // What the call wrote to standard error.
    static std::string on_standard_error(const std::function<void()>& call) {
        testing::internal::CaptureStderr();
        call();
        return testing::internal::GetCapturedStderr();
    }
    TempDir log_dir_{"varnel-log"};
    std::string dir = log_dir_.path;
};

TEST(DoorLogText, ControlBytesAndWhatIsNoUtf8AreEscaped) {
    const struct {
        const char* name;
        std::string text;
        std::string logged;
    } cases[] = {
        {"plain text", "caller ANN BELL, 60 minutes left", "caller ANN BELL, 60 minutes left"},
        {"an escape sequence and a line end", "Ann\x1b[2J\r\nx", "Ann\\x1B[2J\\x0D\\x0Ax"},
        {"NUL, BEL, DEL", std::string("a\0b\x07\x7f", 5), "a\\x00b\\x07\\x7F"},
        {"UTF-8 names stay", "Bergen, Norway \xC3\xB8 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "Bergen, Norway \xC3\xB8 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"C1 controls as UTF-8",
         "\xC2\x9B"
         "2J \xC2\x85",
         "\\xC2\\x9B2J \\xC2\\x85"},
        {"CP437 bytes of a drop file",
         "\x8E"
         "RNE \x9B",
         "\\x8ERNE \\x9B"},
        {"a cut UTF-8 character", "ab\xE2\x82", "ab\\xE2\\x82"},
        {"an overlong form and a surrogate", "\xC0\xAF \xED\xA0\x80", "\\xC0\\xAF \\xED\\xA0\\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(door_log_escaped(c.text), c.logged);
    }
}

// A CP437 text reads as its glyphs, in UTF-8; its controls stay escaped,
// and so are they once the line is written.
TEST(DoorLogText, Cp437TextsAreWrittenAsUtf8) {
    const struct {
        const char* name;
        std::string cp437;
        std::string logged;
    } cases[] = {
        {"an umlaut of a drop file", "J\x9ARGEN M\x81LLER", "J\xC3\x9CRGEN M\xC3\xBCLLER"},
        {"box drawing and the last byte", "\xC9\xCD\xFF", "\xE2\x95\x94\xE2\x95\x90\xC2\xA0"},
        {"controls and DEL", "A\x1B[2J\x7F\x01", "A\\x1B[2J\\x7F\\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(door_log_cp437(c.cp437), c.logged);
        EXPECT_EQ(door_log_escaped(door_log_cp437(c.cp437)), c.logged);
    }
}

TEST_F(DoorLog, FileIsAppendedToWithTheHeadOfEachLine) {
    const std::string path = dir + "/door.log";
    std::ofstream(path) << "an earlier line\n";
    ASSERT_TRUE(door_log_open_file(path));
    door_log_set_node(7);
    const std::string written = on_standard_error([] {
        door_log_write(DoorLogEvent::start, "caller ANN\x1b[2J, 60 minutes left, local call");
        door_log_write(DoorLogEvent::error, "ERROR: Cannot load DOOR.SYS");
        door_log_write(DoorLogEvent::end, "Time limit reached");
    });
    EXPECT_EQ(written, "") << "with a file, nothing goes to standard error";
    EXPECT_EQ(door_log_place(), DoorLogPlace::file);
    const std::vector<std::string> lines = log_file_lines(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "an earlier line");
    EXPECT_EQ(log_line_event(lines[1], 7, getpid()),
              "start: caller ANN\\x1B[2J, 60 minutes left, local call");
    EXPECT_EQ(log_line_event(lines[2], 7, getpid()), "error: ERROR: Cannot load DOOR.SYS");
    EXPECT_EQ(log_line_event(lines[3], 7, getpid()), "end: Time limit reached");
}

TEST_F(DoorLog, NewFileIsMadeWithMode0640) {
    const mode_t mask = umask(022);
    EXPECT_TRUE(door_log_open_file(dir + "/new.log"));
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A LOGFILE the door cannot append to is noted once where the log goes
// without it, and the log goes there from then on; nothing waits.
TEST_F(DoorLog, FileThatCannotBeHadIsNotedOnceAndTheLogGoesOn) {
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0); // no reader: opening it would wait
    ASSERT_EQ(mkdir((dir + "/directory").c_str(), 0700), 0);
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {dir + "/missing/door.log", "cannot be opened (No such file or directory)"},
        {dir + "/directory", "cannot be opened (Is a directory)"},
        {dir + "/fifo", "cannot be opened (No such device or address)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        door_log_begin();
        door_log_set_caller_line({});
        bool opened = true;
        const std::string written = on_standard_error([&] {
            opened = door_log_open_file(c.path);
            door_log_write(DoorLogEvent::start, "caller ANN BELL");
            door_log_write(DoorLogEvent::end, "Carrier Dropped, returning to BBS.");
        });
        EXPECT_FALSE(opened);
        EXPECT_EQ(written, "varnel: the log " + c.path + " " + c.why +
                               "; the log goes here instead\n"
                               "varnel: Carrier Dropped, returning to BBS.\n");
        EXPECT_EQ(door_log_place(), DoorLogPlace::standard_error);
    }
}

// A LOGFILE that is a link (to a file, or dangling, or a hard link) or
// another user's file in a shared folder is refused with its reason; the
// file the link names is neither changed nor made. The other user's file
// needs root to make.
TEST_F(DoorLog, LinkOrAnotherUsersFileIsRefusedAndLeftAlone) {
    const std::string target = dir + "/target";
    std::ofstream(target) << "precious\n";
    std::filesystem::create_symlink(target, dir + "/to-a-file.log");
    std::filesystem::create_symlink(dir + "/made", dir + "/dangling.log");
    std::filesystem::create_hard_link(target, dir + "/hard.log");
    const bool root = geteuid() == 0;
    if (root) {
        std::ofstream(dir + "/theirs.log") << "theirs\n";
        ASSERT_EQ(chown((dir + "/theirs.log").c_str(), 12345, 12345), 0);
    }
    const std::string link_why = "is refused (error 5, access denied: it is a symbolic link)";
    struct Case {
        std::string name;
        std::string why;
    };
    std::vector<Case> cases = {
        {"to-a-file.log", link_why},
        {"dangling.log", link_why},
        {"hard.log", "is refused (error 5, access denied: it is a hard link (one of 2 names of the "
                     "file))"}};
    if (root)
        cases.push_back({"theirs.log", "is refused (error 5, access denied: it belongs to user "
                                       "12345, not to the door's user or root)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        door_log_begin();
        door_log_set_caller_line({});
        bool opened = true;
        const std::string written = on_standard_error([&] {
            opened = door_log_open_file(dir + "/" + c.name);
            door_log_write(DoorLogEvent::end, "Time limit reached");
        });
        EXPECT_FALSE(opened);
        EXPECT_EQ(written, "varnel: the log " + dir + "/" + c.name + " " + c.why +
                               "; the log goes here instead\nvarnel: Time limit reached\n");
    }
    EXPECT_EQ(read("target"), "precious\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/made"));
    if (root) {
        EXPECT_EQ(read("theirs.log"), "theirs\n");
    }
}

TEST_F(DoorLog, StandardErrorGetsWhatWentWrongButNoStartOrNormalEnd) {
    const std::string written = on_standard_error([] {
        door_log_write(DoorLogEvent::start, "caller ANN BELL, 60 minutes left, local call");
        door_log_write(DoorLogEvent::note, "monitor off: a\x1b"
                                           "b");
        door_log_write(DoorLogEvent::error, "ERROR: Invalid parameter (line 2 of VARNEL.CTL)");
        door_log_write(DoorLogEvent::finish, "exit code 0");
    });
    EXPECT_EQ(written, "varnel: monitor off: a\\x1Bb\n"
                       "varnel: ERROR: Invalid parameter (line 2 of VARNEL.CTL)\n");
    EXPECT_TRUE(door_log_ended());
}

// Standard error that is the caller's line (the same pty, pipe or socket as
// one of the line's descriptors, or the device the line is opened from) is
// never written: the log goes to syslog.
TEST_F(DoorLog, StandardErrorThatIsTheCallersLineGetsNothing) {
    int copy = -1; // another descriptor of the captured standard error
    const struct {
        const char* name;
        std::function<void()> set_line;
    } cases[] = {
        {"a descriptor of the line", [] { door_log_set_caller_line({STDERR_FILENO}); }},
        {"another descriptor of it",
         [&] {
             copy = dup(STDERR_FILENO);
             door_log_set_caller_line({0, copy});
         }},
        {"the line's device", [&] { door_log_set_caller_line({}, "/proc/self/fd/2"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = on_standard_error([&] {
            c.set_line();
            EXPECT_EQ(door_log_place(), DoorLogPlace::syslog);
            door_log_write(DoorLogEvent::error, "ERROR: Cannot load DOOR.SYS");
            door_log_write(DoorLogEvent::end, "Carrier Dropped, returning to BBS.");
        });
        EXPECT_EQ(written, "");
    }
    if (copy >= 0) close(copy);
}

} // namespace
