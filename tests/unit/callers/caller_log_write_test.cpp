// Adding to and updating the caller log on real files: whole records at
// record boundaries, the call to end found from the end of the log, every
// other byte left alone, a torn log refused untouched, and the write lock
// against the door's shared one (another open of the file stands for the
// other program: the locks belong to the open file, not to the process).
#include "callers/caller_log_write.h"

#include "tests/support/fakes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lastcall_writer.h"
#include "platform/file_records.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

std::string record_of(const LastCallEntry& entry) {
    return lastcall_record(entry);
}

class CallerLogWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        fakes_install(); // the lock's wait on the fake clock takes no time
        path = board.file("LASTCALL.DAT");
    }
    void TearDown() override {
        if (fd >= 0) close(fd);
        fakes_remove();
    }
    // The log with these bytes, opened as the recorder opens it.
    void open_log(const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    int append(const LastCallEntry& entry) {
        const std::string record = record_of(entry);
        return caller_log_append(fd, reinterpret_cast<const uint8_t*>(record.data()));
    }

    TempBoard board;
    std::string path;
    int fd = -1;
};

TEST_F(CallerLogWrite, LogonAddsOneWholeRecordAtTheEnd) {
    open_log("");
    const LastCallEntry ann{"ANN LEE", "Oslo", 288, 2, 100, 100, 0};
    const LastCallEntry bo{"BO DIAZ", "", 0, 3, 200, 200, 0};
    ASSERT_EQ(append(ann), 0);
    ASSERT_EQ(append(bo), 0);
    EXPECT_EQ(file_bytes(path), record_of(ann) + record_of(bo));
}

// A node whose last call is still open (a hang-up the board ran no logoff
// event for) has it ended by the next logon there: one second before it,
// with H. Calls of other nodes, and calls already ended, stay as they are.
TEST_F(CallerLogWrite, LogonEndsTheNodesStillOpenCallFirst) {
    const LastCallEntry hung_up{"ANN LEE", "Oslo", 288, 2, 1000, 1000, 0x01};
    const LastCallEntry other_node{"BO DIAZ", "", 288, 3, 1100, 1100, 0};
    const LastCallEntry ended{"CY LUND", "", 288, 4, 1200, 1300, 0};
    std::vector<LastCallEntry> log = {hung_up, other_node, ended};
    for (int i = 0; i < 100; ++i)
        log.push_back({"OTHER", "", 144, 5, 1400 + i, 1400 + i, 0});
    open_log(lastcall_bytes(log));
    const LastCallEntry again{"DI ROSS", "", 288, 2, 5000, 5000, 0};
    const LastCallEntry on_4{"ED WEBB", "", 288, 4, 5001, 5001, 0};
    ASSERT_EQ(
        caller_log_append_logon(fd, reinterpret_cast<const uint8_t*>(record_of(again).data())), 0);
    ASSERT_EQ(caller_log_append_logon(fd, reinterpret_cast<const uint8_t*>(record_of(on_4).data())),
              0);
    LastCallEntry ended_hang_up = hung_up;
    ended_hang_up.logoff_time = 4999;
    ended_hang_up.flags = 0x81;
    ended_hang_up.call_state = caller_call_ended;
    log[0] = ended_hang_up;
    log.push_back(again);
    log.push_back(on_4);
    EXPECT_EQ(file_bytes(path), lastcall_bytes(log));

    // A second logon in the same second never puts the logoff before the login.
    const LastCallEntry same_second{"FAY", "", 288, 2, 5000, 5000, 0};
    ASSERT_EQ(caller_log_append_logon(
                  fd, reinterpret_cast<const uint8_t*>(record_of(same_second).data())),
              0);
    LastCallEntry again_ended = again;
    again_ended.flags = 0x80;
    again_ended.call_state = caller_call_ended;
    log[log.size() - 2] = again_ended;
    log.push_back(same_second);
    EXPECT_EQ(file_bytes(path), lastcall_bytes(log));
}

// The recorder's marks decide before the times: a call marked ended is no
// hang-up even with its logoff still its login (a call of under a second),
// and one marked open is ended with H even when its logoff has moved.
TEST_F(CallerLogWrite, MarkedCallsAreOpenOrEndedWhateverTheirTimes) {
    LastCallEntry quick{"ANN LEE", "", 288, 2, 1000, 1000, 0};
    quick.call_state = caller_call_ended;
    LastCallEntry open_call{"BO DIAZ", "", 288, 3, 1000, 1010, 0};
    open_call.call_state = caller_call_open;
    open_log(lastcall_bytes({quick, open_call}));
    for (const LastCallEntry& next : {LastCallEntry{"CY", "", 288, 2, 1000, 1000, 0},
                                      LastCallEntry{"DI", "", 288, 3, 2000, 2000, 0}})
        ASSERT_EQ(
            caller_log_append_logon(fd, reinterpret_cast<const uint8_t*>(record_of(next).data())),
            0);
    const std::string bytes = file_bytes(path);
    ASSERT_EQ(bytes.size(), 4 * caller_record_size);
    const CallerRow first = caller_record_decode(reinterpret_cast<const uint8_t*>(bytes.data()));
    const CallerRow second =
        caller_record_decode(reinterpret_cast<const uint8_t*>(bytes.data() + caller_record_size));
    EXPECT_EQ(first.flags, 0);
    EXPECT_EQ(first.logoff_time, 1000);
    EXPECT_EQ(second.flags, 0x80);
    EXPECT_EQ(second.logoff_time, 1999);
    EXPECT_EQ(bytes[caller_record_size + caller_record_call_state], caller_call_ended);
}

// The search runs from the end in blocks: the call to end may stand in an
// earlier block than the last records, and only its logoff time and flags change.
TEST_F(CallerLogWrite, LogoffEndsTheNodesLastCallOfThatName) {
    std::vector<LastCallEntry> log;
    LastCallEntry first_call{"ANN LEE", "Oslo", 288, 2, 100, 100, 0x20};
    log.push_back(first_call);
    for (int i = 0; i < 150; ++i)
        log.push_back({"OTHER " + std::to_string(i), "", 144, 5, i, i, 0});
    LastCallEntry last_call = first_call;
    last_call.login_time = last_call.logoff_time = 5000;
    log.push_back(last_call);
    for (int i = 0; i < 70; ++i) {
        log.push_back({"OTHER", "", 144, 2, i, i, 0});       // another name on the node
        log.push_back({"ANN LEE", "Oslo", 144, 3, i, i, 0}); // the name on another node
    }
    std::string bytes = lastcall_bytes(log);
    // Bytes that no field of the door holds stay as they are.
    const std::size_t target = 151 * caller_record_size;
    for (std::size_t at : {0u, 3u, 114u, 138u})
        bytes[target + at] = 'z';
    open_log(bytes);

    ASSERT_EQ(caller_log_end_call(fd, "ANN LEE", 2, 5900, 0x09), 0);
    std::string expected = bytes;
    LastCallEntry ended_call{"ANN LEE", "Oslo", 288, 2, 5000, 5900, 0x20 | 0x09};
    ended_call.call_state = caller_call_ended;
    std::string ended = record_of(ended_call);
    for (std::size_t at : {0u, 3u, 114u, 138u})
        ended[at] = 'z';
    expected.replace(target, caller_record_size, ended);
    EXPECT_EQ(file_bytes(path), expected);
}

TEST_F(CallerLogWrite, LogoffWithoutItsCallChangesNothing) {
    const std::string bytes = lastcall_bytes(
        {{"ANN LEE", "Oslo", 288, 2, 100, 100, 0}, {"ANN LEEWAY", "Oslo", 288, 3, 100, 100, 0}});
    open_log(bytes);
    EXPECT_EQ(caller_log_end_call(fd, "ANN LEE", 3, 900, 0), caller_log_no_such_call);
    EXPECT_EQ(caller_log_end_call(fd, "ANN", 2, 900, 0), caller_log_no_such_call);
    EXPECT_EQ(file_bytes(path), bytes);
    open_log("");
    EXPECT_EQ(caller_log_end_call(fd, "ANN LEE", 2, 900, 0), caller_log_no_such_call);
}

// A name longer than the field is found as the field keeps it.
TEST_F(CallerLogWrite, LongNameIsMatchedAsTheRecordKeepsIt) {
    const std::string name(40, 'X');
    open_log(lastcall_bytes({{name, "", 288, 1, 7, 7, 0}}));
    ASSERT_EQ(caller_log_end_call(fd, name, 1, 99, 0), 0);
    LastCallEntry ended{name, "", 288, 1, 7, 99, 0};
    ended.call_state = caller_call_ended;
    EXPECT_EQ(file_bytes(path), lastcall_bytes({ended}));
}

TEST_F(CallerLogWrite, TornLogIsRefusedAndLeftAsItWas) {
    const std::string bytes = lastcall_bytes({{"ANN LEE", "Oslo", 288, 2, 100, 100, 0}}, "torn");
    open_log(bytes);
    EXPECT_EQ(append({"BO DIAZ", "", 0, 3, 200, 200, 0}), dos_read_past_end);
    EXPECT_EQ(caller_log_end_call(fd, "ANN LEE", 2, 900, 0), dos_read_past_end);
    EXPECT_EQ(file_bytes(path), bytes);
}

// A door reading (shared lock) or another recorder writing (write lock) holds
// the writer off until the wait's bound, and then the log is left alone.
TEST_F(CallerLogWrite, WriterWaitsForTheLockThenGivesUp) {
    const std::string bytes = lastcall_bytes({{"ANN LEE", "Oslo", 288, 2, 100, 100, 0}});
    for (FileLockKind other : {FileLockKind::shared, FileLockKind::exclusive}) {
        SCOPED_TRACE(other == FileLockKind::shared ? "a reader" : "a writer");
        open_log(bytes);
        const int holder = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(file_lock(holder, other), 0);
        const long long before = fake_clock.monotonic;
        EXPECT_EQ(append({"BO DIAZ", "", 0, 3, 200, 200, 0}), dos_lock_violation);
        EXPECT_EQ(caller_log_end_call(fd, "ANN LEE", 2, 900, 0), dos_lock_violation);
        EXPECT_GE(fake_clock.monotonic - before, 2 * file_lock_wait_ms);
        EXPECT_EQ(file_bytes(path), bytes);
        // Once the holder has gone, the writer gets the lock at once; it gave
        // its own back after each change.
        close(holder);
        EXPECT_EQ(append({"BO DIAZ", "", 0, 3, 200, 200, 0}), 0);
        const int next = open(path.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_EQ(file_lock(next, FileLockKind::exclusive), 0);
        close(next);
        close(fd);
        fd = -1;
    }
}

} // namespace
