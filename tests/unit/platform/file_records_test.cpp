// Shared record files: the log made when it is missing (and only then), and
// an append that the system cuts short taken back to the length before it.
#include "platform/file_records.h"

#include "tests/support/file_bytes.h"
#include "tests/support/lastcall_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(FileRecords, OpenOrCreateMakesOnlyAMissingFile) {
    TempBoard board;
    std::filesystem::create_directory(board.file("dir.dat"));
    std::ofstream(board.file("Kept.Dat"), std::ios::binary) << "kept";
    const mode_t old_mask = umask(022);
    const struct {
        std::string name;
        int dos_error;
        std::string found; // the file opened, "" for none
    } cases[] = {
        {board.file("NEW.DAT"), 0, board.file("NEW.DAT")},
        {board.path + "\\KEPT.DAT", 0, board.file("Kept.Dat")},
        {board.file("gone/NEW.DAT"), dos_path_not_found, ""},
        {board.file("DIR.DAT"), dos_access_denied, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenedFile f = file_open_or_create(c.name);
        EXPECT_EQ(f.dos_error, c.dos_error);
        EXPECT_EQ(f.fd >= 0, !c.found.empty());
        if (f.fd < 0) continue;
        EXPECT_EQ(f.path, c.found);
        close(f.fd);
    }
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat(board.file("NEW.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(file_bytes(board.file("Kept.Dat")), "kept");
    EXPECT_FALSE(std::filesystem::exists(board.file("gone")));
}

// A link at the log's name, to a file or to none, in either letter case: the
// recorder is refused with 5 and its reason, and makes or changes nothing.
TEST(FileRecords, OpenOrCreateNeverGoesThroughALink) {
    const struct {
        const char* name;
        const char* link; // the name of the link in the board
        bool target_there;
    } cases[] = {
        {"a link to a file", "LASTCALL.DAT", true},
        {"a dangling link", "LASTCALL.DAT", false},
        {"a dangling link in lower case", "lastcall.dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard board, elsewhere;
        const std::string target = elsewhere.file("target");
        if (c.target_there) std::ofstream(target, std::ios::binary) << "precious";
        std::filesystem::create_symlink(target, board.file(c.link));
        const OpenedFile f = file_open_or_create(board.path + "\\LASTCALL.DAT");
        EXPECT_EQ(f.fd, -1);
        EXPECT_EQ(f.dos_error, dos_access_denied);
        EXPECT_EQ(f.why, "is a symbolic link");
        EXPECT_EQ(std::filesystem::exists(target), c.target_there);
        if (c.target_there) {
            EXPECT_EQ(file_bytes(target), "precious");
        }
    }
}

// A file size limit stands for a full disk: the write stops part way through
// the record, and the part already written goes again.
TEST(FileRecords, AppendCutShortLeavesNoPartOfTheRecord) {
    TempBoard board;
    const std::string path = board.file("LASTCALL.DAT");
    const std::string before(200, 'a');
    std::ofstream(path, std::ios::binary) << before;
    const OpenedFile f = file_open_or_create(path);
    ASSERT_GE(f.fd, 0);

    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_limit;
    limit.rlim_cur = 250;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string record(140, 'r');
    const int error = file_append(f.fd, 200, record.data(), record.size());
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(file_bytes(path), before);
    EXPECT_EQ(file_append(f.fd, 200, record.data(), record.size()), 0);
    EXPECT_EQ(file_bytes(path), before + record);
    close(f.fd);
}

} // namespace
