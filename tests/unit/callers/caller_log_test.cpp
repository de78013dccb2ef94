// Reading the last nine callers of LASTCALL.DAT into the slots, on real files
// in a temporary board directory.
#include "callers/caller_log.h"

#include "tests/support/fakes.h"
#include "tests/support/lastcall_writer.h"
#include "rows/program_state.h"
#include "platform/file_records.h"
#include "platform/files.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<LastCallEntry> numbered(int count) {
    std::vector<LastCallEntry> entries;
    for (int i = 1; i <= count; ++i) {
        LastCallEntry e;
        e.name = lastcall_numbered_name(i);
        e.location = "Testville";
        e.speed = 288;
        e.line = 1;
        e.login_time = i;
        e.logoff_time = i;
        entries.push_back(e);
    }
    return entries;
}

// Slots 1..count hold records first, first + 1, ... of a numbered log; the
// rest are empty.
void expect_slots(const CallerRow (&rows)[caller_slot_count], int first, int count) {
    for (int slot = 0; slot < caller_slot_count; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot + 1));
        const CallerRow& row = rows[slot];
        if (slot < count) {
            EXPECT_EQ(row.name, lastcall_numbered_name(first + slot));
            EXPECT_EQ(row.login_time, first + slot);
            EXPECT_EQ(row.line_text, " 1"); // the texts are made as the slot is filled
            char hour[12];
            std::snprintf(hour, sizeof hour, "%2d", (first + slot) / 3600);
            EXPECT_EQ(row.login_hour_text, hour);
        } else {
            EXPECT_TRUE(row.name.empty());
            EXPECT_EQ(row.login_time, 0);
            EXPECT_TRUE(row.line_text.empty());
            EXPECT_TRUE(row.login_hour_text.empty());
        }
    }
}

class CallerLogRead : public ::testing::Test {
  protected:
    void SetUp() override { fakes_install(); }
    void TearDown() override {
        close_opened();
        fakes_remove();
    }
    void close_opened() {
        if (opened.fd >= 0) close(opened.fd);
        opened = CallerLog{};
    }
    std::string log() const { return board.file("LASTCALL.DAT"); }

    // read_caller_log's exit code, or -1 when it returned; its report in report.
    int read_exit_code() {
        testing::internal::CaptureStderr();
        int code = -1;
        try {
            opened = read_caller_log(board.path.c_str(), program_state.caller_rows);
        } catch (const ProgramExit& e) {
            code = e.code;
        }
        report = testing::internal::GetCapturedStderr();
        return code;
    }

    TempBoard board;
    std::string report;
    CallerLog opened; // what the last read handed back
};

TEST_F(CallerLogRead, FillsTheLastNineInFileOrder) {
    struct Case {
        const char* what;
        int records;
        std::string stray;
        int exit_code; // -1: read_caller_log returns
        int first;     // the record in slot 1
        int filled;
    };
    const Case cases[] = {
        {"empty file", 0, "", -1, 1, 0},
        {"three records", 3, "", -1, 1, 3},
        {"exactly nine", 9, "", -1, 1, 9},
        {"ten", 10, "", -1, 2, 9},
        {"twenty-five", 25, "", -1, 17, 9},
        {"more than a 16-bit count", 40000, "", -1, 39992, 9},
        {"ten and a stray byte", 10, "x", 100, 0, 0},
        {"a record and most of another", 1, std::string(139, 'x'), 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes_install();
        lastcall_write(log(), numbered(c.records), c.stray);
        EXPECT_EQ(read_exit_code(), c.exit_code);
        expect_slots(program_state.caller_rows, c.first, c.filled);
        if (c.exit_code < 0) {
            EXPECT_GE(opened.fd, 0); // left open until after the closing
            EXPECT_EQ(report, "");
            close_caller_log(opened);
            EXPECT_EQ(opened.fd, -1);
        } else {
            EXPECT_NE(report.find("error 100"), std::string::npos) << report;
            EXPECT_NE(report.find(log()), std::string::npos) << report;
        }
        close_opened();
    }
}

TEST_F(CallerLogRead, RecordWithEmptyNameKeepsItsSlot) {
    std::vector<LastCallEntry> entries = numbered(10);
    entries[4].name.clear(); // record 5: slot 4 of records 2..10
    lastcall_write(log(), entries);
    ASSERT_EQ(read_exit_code(), -1);
    EXPECT_EQ(program_state.caller_rows[2].name, lastcall_numbered_name(4));
    EXPECT_EQ(program_state.caller_rows[3].name, "");
    EXPECT_EQ(program_state.caller_rows[3].login_time, 5);
    EXPECT_EQ(program_state.caller_rows[8].name, lastcall_numbered_name(10));
}

TEST_F(CallerLogRead, EveryFieldAtItsOffsetLittleEndian) {
    LastCallEntry e;
    e.name = "Ann Example";
    e.location = "Oslo, Norway";
    e.speed = 1152; // two bytes: 0x80 0x04
    e.line = 27;
    e.login_time = 1700000000; // 22:13:20
    e.logoff_time = -86400 + 5 * 3600 + 7 * 60;
    e.flags = 0xA5;
    std::string record = lastcall_record(e);
    // The bytes the door does not read must not matter.
    for (std::size_t i : {0u, 1u, 2u, 3u, 104u})
        record[i] = '\xFF';
    for (std::size_t i = 40; i < 76; ++i)
        record[i] = '\xFF';
    for (std::size_t i = 114; i < 139; ++i)
        record[i] = '\xFF';
    record[4 + 1 + e.name.size()] = '\xFF'; // after the name's characters

    CallerRow row = caller_record_decode(reinterpret_cast<const uint8_t*>(record.data()));
    EXPECT_EQ(row.name, "Ann Example");
    EXPECT_EQ(row.location, "Oslo, Norway");
    EXPECT_EQ(row.speed, 1152);
    EXPECT_EQ(row.line, 27);
    EXPECT_EQ(row.login_time, 1700000000);
    EXPECT_EQ(row.logoff_time, -86400 + 5 * 3600 + 7 * 60);
    EXPECT_EQ(row.flags, 0xA5);

    // The encoder of the sysop's tool writes the same bytes, zeros elsewhere.
    uint8_t encoded[caller_record_size];
    caller_record_encode(row, encoded);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(encoded), caller_record_size),
              lastcall_record(e));
}

TEST_F(CallerLogRead, LengthByteBeyondItsFieldIsCutToTheField) {
    const std::pair<int, int> lengths[] = {{36, 26}, {255, 255}};
    for (auto [name_length, location_length] : lengths) {
        SCOPED_TRACE(name_length);
        LastCallEntry e;
        e.name = std::string(35, 'N');
        e.location = std::string(25, 'L');
        e.name_length = name_length;
        e.location_length = location_length;
        e.speed = 0x4141;
        CallerRow row =
            caller_record_decode(reinterpret_cast<const uint8_t*>(lastcall_record(e).data()));
        EXPECT_EQ(row.name, std::string(35, 'N'));
        EXPECT_EQ(row.location, std::string(25, 'L'));
    }
}

// A BBS line that logs a call while the door reads: the records added after
// the length was taken are not read, and there are never more than nine.
TEST_F(CallerLogRead, LogThatGrowsWhileReadShowsTheNineOfTheLengthCheck) {
    const std::pair<int, int> cases[] = {{12, 5}, {3, 4}, {0, 2}};
    for (auto [before, added] : cases) {
        SCOPED_TRACE(before);
        lastcall_write(log(), numbered(before));
        OpenedFile f = files_open(log(), FileAccess::read_write);
        ASSERT_GE(f.fd, 0);
        CallerLogSpan span = caller_log_last_nine(f.fd, f.path);
        std::vector<LastCallEntry> more = numbered(before + added);
        lastcall_append(log(), {more.begin() + before, more.end()});
        CallerRow rows[caller_slot_count];
        caller_log_fill(f.fd, span, rows, f.path);
        expect_slots(rows, std::max(1, before - 8), std::min(before, 9));
        close(f.fd);
    }
}

TEST_F(CallerLogRead, LogThatShrinksUnderTheReaderIsError100) {
    for (off_t left : {off_t{5 * 140}, off_t{12 * 140 - 1}, off_t{0}}) {
        SCOPED_TRACE(left);
        lastcall_write(log(), numbered(12));
        OpenedFile f = files_open(log(), FileAccess::read_write);
        ASSERT_GE(f.fd, 0);
        CallerLogSpan span = caller_log_last_nine(f.fd, f.path);
        ASSERT_EQ(truncate(log().c_str(), left), 0);
        CallerRow rows[caller_slot_count];
        testing::internal::CaptureStderr();
        try {
            caller_log_fill(f.fd, span, rows, f.path);
            ADD_FAILURE() << "no error";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.code, 100);
        }
        testing::internal::GetCapturedStderr();
        close(f.fd);
    }
}

TEST_F(CallerLogRead, LogIsNeverWritten) {
    std::string bytes = lastcall_bytes(numbered(4));
    lastcall_write(log(), numbered(4));
    ASSERT_EQ(read_exit_code(), -1);
    close_caller_log(opened);
    FILE* f = std::fopen(log().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string after(bytes.size() + 1, '\0');
    after.resize(std::fread(after.data(), 1, after.size(), f));
    std::fclose(f);
    EXPECT_EQ(after, bytes);
}

// A board whose log the door may only read (0444, and another user's):
// the call runs. As root the read is made by another user in a child
// process, whom the mode bits do stop; otherwise the mode alone is tried.
TEST_F(CallerLogRead, ReadOnlyLogOfAnotherUserIsRead) {
    lastcall_write(log(), numbered(4));
    ASSERT_EQ(chmod(log().c_str(), 0444), 0);
    ASSERT_EQ(chmod(board.path.c_str(), 0755), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        const int code = read_exit_code();
        int filled = 0;
        for (const CallerRow& row : program_state.caller_rows)
            filled += row.name.empty() ? 0 : 1;
        _exit(code == -1 && filled == 4 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (geteuid() == 0 ? "read as user 65534" : "read as owner");
}

void note_exit_handler() {
    std::fputs("[handler]", stderr);
}

// The door has started by the time the log is closed: its exit handling
// gives the terminal back before the report is written.
TEST_F(CallerLogRead, FailedCloseEndsAfterTheExitHandlers) {
    lastcall_write(log(), numbered(2));
    ASSERT_EQ(read_exit_code(), -1);
    close(opened.fd); // the descriptor is gone: close reports EBADF
    platform_callbacks.exit_handler = note_exit_handler;
    testing::internal::CaptureStderr();
    int code = -1;
    try {
        close_caller_log(opened);
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, EBADF);
    EXPECT_EQ(text.rfind("[handler]varnel: error 9 ", 0), 0u) << text;
    EXPECT_NE(text.find("closing " + log()), std::string::npos) << text;
    EXPECT_EQ(opened.fd, -1);
}

// The door reads under a shared lock and gives it back once its nine are
// read, though the log stays open: a recorder (another open of the file)
// that holds the write lock makes the door wait and then end with error 33,
// and one that comes after the reading is not kept waiting by the door.
TEST_F(CallerLogRead, ReadsUnderASharedLockGivenBackOnceTheNineAreRead) {
    lastcall_write(log(), numbered(3));
    const int recorder = open(log().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(recorder, 0);

    ASSERT_EQ(file_lock(recorder, FileLockKind::exclusive), 0);
    const long long before = fake_clock.monotonic;
    EXPECT_EQ(read_exit_code(), dos_lock_violation);
    EXPECT_GE(fake_clock.monotonic - before, file_lock_wait_ms) << "the whole wait, then the end";
    EXPECT_NE(report.find("error 33 (lock violation) locking " + log()), std::string::npos)
        << report;
    close_opened();

    // A shared lock of another reader does not stop the door.
    file_unlock(recorder);
    ASSERT_EQ(file_lock(recorder, FileLockKind::shared), 0);
    ASSERT_EQ(read_exit_code(), -1) << report;
    expect_slots(program_state.caller_rows, 1, 3);
    file_unlock(recorder);

    // The door still holds the log open, and no lock on it.
    EXPECT_GE(opened.fd, 0);
    const long long after_read = fake_clock.monotonic;
    EXPECT_EQ(file_lock(recorder, FileLockKind::exclusive), 0);
    EXPECT_EQ(fake_clock.monotonic, after_read) << "the recorder did not have to wait";
    close(recorder);
}

} // namespace
