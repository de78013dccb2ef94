// DOS names on Linux files: separators, letter case, the error numbers, and
// the refusal of anything that is not a regular file.
#include "platform/files.h"
#include "platform/files_fatal.h"

#include "tests/support/fakes.h"
#include "tests/support/lastcall_writer.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the file, or empties one already there, and writes the bytes as given. The ASSERT leaves
// only this helper, so after a failed open the calling test still runs on, with a failure
// recorded.
void touch(const std::string& path, const std::string& bytes = "") {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Takes its own copy of the path and turns each slash into a backslash, so the caller's string
// keeps its slashes for the expected result.
std::string dos(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

TEST(Files, DosNameFindsTheFileWhateverItsLetterCase) {
    TempBoard board;
    std::filesystem::create_directory(board.file("Sub"));
    touch(board.file("lastcall.dat"));
    touch(board.file("Sub/Door.Sys"));
    // Two names that differ only in letter case, so the board must lie on a case-sensitive file
    // system. "AB" matches neither exactly; 'A' (0x41) sorts before 'a' (0x61), so "Ab" has to win
    // whatever order the directory lists them in.
    touch(board.file("Ab"));
    touch(board.file("aB"));
    const std::string b = board.path;
    // Each pair is the name asked for and the exact Linux path expected. Nothing is normalised
    // apart from separators and letter case: a doubled separator, "." and ".." stay in the result.
    // Once NOPE is not found, the rest is no longer matched, so LASTCALL.DAT keeps its capitals
    // although lastcall.dat exists one level up.
    const std::pair<std::string, std::string> cases[] = {
        {b + "\\lastcall.dat", b + "/lastcall.dat"}, // as written
        {b + "\\LASTCALL.DAT", b + "/lastcall.dat"},
        {b + "\\\\LASTCALL.DAT", b + "//lastcall.dat"}, // an empty component
        {b + "\\SUB\\DOOR.SYS", b + "/Sub/Door.Sys"},   // component by component
        {b + "/sub\\door.sys", b + "/Sub/Door.Sys"},
        {b + "\\sub\\.\\..\\Sub\\door.sys", b + "/Sub/./../Sub/Door.Sys"},
        {b + "\\AB", b + "/Ab"},                                // the first in byte order
        {b + "\\NOPE\\LASTCALL.DAT", b + "/NOPE/LASTCALL.DAT"}, // the rest as written
        {dos(b) + "\\LASTCALL.DAT", b + "/lastcall.dat"},       // backslashes throughout
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files_linux_path(name), path);
    }
}

TEST(Files, RelativeNameIsFoundFromTheWorkingDirectory) {
    TempBoard board;
    std::filesystem::create_directory(board.file("Board"));
    touch(board.file("Board/LastCall.Dat"));
    std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before the check and
    // before the board goes away. The path found stays relative, with no "./" or absolute prefix
    // added.
    std::filesystem::current_path(board.path);
    std::string found = files_linux_path("board\\LASTCALL.DAT");
    std::filesystem::current_path(before);
    EXPECT_EQ(found, "Board/LastCall.Dat");
}

TEST(Files, OpenFailuresAreDosErrorNumbers) {
    TempBoard board;
    // Three bytes, because the loop below reads a record of three from each file that opens; an
    // empty file would give 100 there.
    touch(board.file("LASTCALL.DAT"), "abc");
    touch(board.file("plain"));
    std::filesystem::create_directory(board.file("dir"));
    ASSERT_EQ(mkfifo(board.file("fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", board.file("zero"));
    // The same link gives two errors: read_write follows it and finds no file (2), while update
    // refuses the link itself (5).
    std::filesystem::create_symlink(board.file("missing"), board.file("dangling"));
    std::filesystem::create_symlink(board.file("LASTCALL.DAT"), board.file("linked"));
    // The link count belongs to the file and not to a name, so once the second name is made,
    // update is refused through the first one as well.
    touch(board.file("named twice"), "abc");
    std::filesystem::create_hard_link(board.file("named twice"), board.file("second name"));
    struct Case {
        std::string name;
        FileAccess access;
        int dos_error;
    };
    // 2 is a missing file, 3 a missing or unusable directory on the way, 5 a refusal. The name of
    // 5000 bytes is longer than Linux allows, and its errno comes back unchanged.
    const Case cases[] = {
        {board.file("LASTCALL.DAT"), FileAccess::read_write, 0},
        {board.file("lastcall.dat"), FileAccess::read_only, 0},
        {board.file("MISSING.DAT"), FileAccess::read_write, 2},
        {board.file("dangling"), FileAccess::read_write, 2},
        {board.file("nodir\\LASTCALL.DAT"), FileAccess::read_write, 3},
        {board.file("plain\\LASTCALL.DAT"), FileAccess::read_write, 3}, // a file as directory
        {board.file("dir"), FileAccess::read_write, 5},
        {board.file("dir"), FileAccess::read_only, 5},
        {board.file("fifo"), FileAccess::read_only, 5}, // never waits for a writer
        {board.file("fifo"), FileAccess::read_write, 5},
        {board.file("zero"), FileAccess::read_write, 5},
        {"/dev/null", FileAccess::read_only, 5},
        {"\\dev\\tty", FileAccess::read_write, 5}, // would be the sysop's terminal
        {std::string(5000, 'x'), FileAccess::read_only, ENAMETOOLONG},
        // A writer never goes through a link at the name; a reader may.
        {board.file("LASTCALL.DAT"), FileAccess::update, 0},
        {board.file("linked"), FileAccess::read_only, 0},
        {board.file("linked"), FileAccess::update, 5},
        {board.file("dangling"), FileAccess::update, 5},
        {board.file("zero"), FileAccess::update, 5},
        // Nor through a second name of a file (a hard link); a reader may.
        {board.file("second name"), FileAccess::update, 5},
        {board.file("named twice"), FileAccess::update, 5},
        {board.file("second name"), FileAccess::read_only, 0},
    };
    for (const Case& c : cases) {
        // Keeps the name of 5000 bytes from flooding a failure message.
        SCOPED_TRACE(c.name.substr(0, 100));
        OpenedFile f = files_open(c.name, c.access);
        EXPECT_EQ(f.dos_error, c.dos_error);
        EXPECT_EQ(f.fd >= 0, c.dos_error == 0);
        if (f.fd >= 0) {
            char bytes[3];
            EXPECT_EQ(files_read_record(f.fd, bytes, 3), 0); // blocking reads again
            EXPECT_EQ(files_close(f.fd), 0);
        }
    }
}

TEST(Files, FileThatCannotBeOpenedForWritingIsAccessDenied) {
    TempBoard board;
    touch(board.file("LASTCALL.DAT"));
    if (!board.refuse_writing(board.file("LASTCALL.DAT")))
        GTEST_SKIP() << "no way to make a file unwritable for this user here "
                        "(root, and the immutable attribute is refused)";
    EXPECT_EQ(files_open(board.file("LASTCALL.DAT"), FileAccess::read_write).dos_error, 5);
    // Reading must still work, which shows that the 5 above came from the wish to write and not
    // from the file being out of reach.
    OpenedFile f = files_open(board.file("LASTCALL.DAT"), FileAccess::read_only);
    EXPECT_GE(f.fd, 0);
    files_close(f.fd);
}

TEST(Files, ReadRecordIsWholeOrError100) {
    TempBoard board;
    touch(board.file("f"), "0123456789");
    OpenedFile f = files_open(board.file("f"), FileAccess::read_only);
    ASSERT_GE(f.fd, 0);
    char record[6];
    EXPECT_EQ(files_read_record(f.fd, record, 6), 0);
    EXPECT_EQ(std::string(record, 6), "012345");
    // The first record took 6 of the 10 bytes, so a second one of 6 cannot be filled: a short read
    // is an error, not a partial success.
    EXPECT_EQ(files_read_record(f.fd, record, 6), 100); // four bytes left
    int64_t size = 0;
    EXPECT_EQ(files_size(f.fd, size), 0);
    EXPECT_EQ(size, 10);
    // An absolute position, so the check does not depend on where the short read left the file.
    // From 4, six bytes end exactly at 10, and the next read of even one byte gives 100.
    EXPECT_EQ(files_seek(f.fd, 4), 0);
    EXPECT_EQ(files_read_record(f.fd, record, 6), 0);
    EXPECT_EQ(std::string(record, 6), "456789");
    EXPECT_EQ(files_read_record(f.fd, record, 1), 100);
    EXPECT_EQ(files_close(f.fd), 0);
    // The descriptor -1 is reported as 104 and not as the system's EBADF (9).
    EXPECT_EQ(files_read_record(-1, record, 1), 104); // a file that never opened
}

TEST(Files, FatalErrorReportsNumberAndFileAndExitsWithTheNumber) {
    fakes_install();
    // Relative names are expected with this directory in front, and "./a" loses its "./" on the
    // way.
    const std::string here = std::filesystem::current_path().string();
    // An empty verb turns into "on" in the report. An error outside the DOS ones named here, such
    // as EBADF, carries the system's own text. Control bytes in a file name are escaped, so the
    // report stays on one line.
    const struct {
        int error;
        const char* doing;
        std::string file;
        std::string report;
    } cases[] = {
        {2, "opening", "/srv/bbs/LASTCALL.DAT",
         "varnel: error 2 (file not found) opening /srv/bbs/LASTCALL.DAT\n"},
        {3, "opening", "/srv/x/LASTCALL.DAT",
         "varnel: error 3 (path not found) opening /srv/x/LASTCALL.DAT\n"},
        // A relative name is shown in the working directory.
        {5, "opening", "a", "varnel: error 5 (access denied) opening " + here + "/a\n"},
        {100, "reading", "./a",
         "varnel: error 100 (read past end of file) reading " + here + "/a\n"},
        {104, "", "a", "varnel: error 104 (file not open for input) on " + here + "/a\n"},
        {EBADF, "closing", "a", "varnel: error 9 (Bad file descriptor) closing " + here + "/a\n"},
        {2, "opening", "/srv/\x1b[2Jbbs\n",
         "varnel: error 2 (file not found) opening /srv/\\x1B[2Jbbs\\x0A\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        testing::internal::CaptureStderr();
        // No case expects -1, so a call that returned instead of exiting would fail the check of
        // the code.
        int code = -1;
        try {
            files_fatal_error(c.error, c.file, c.doing);
        } catch (const ProgramExit& e) {
            code = e.code;
        }
        // Ends the capture in each round; GoogleTest allows only one capture of standard error at
        // a time.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
        EXPECT_EQ(code, c.error);
    }
    fakes_remove();
}

} // namespace
