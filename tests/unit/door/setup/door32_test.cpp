// DOOR32.SYS: the caller, and the line it names (local, a tty or a socket
// descriptor, or standard input and output when the handle is -1 or a telnet
// handle is no socket), and WWIV's time left in seconds.
#include "tests/unit/door/setup/drop_fixture.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Supplies real descriptors of two kinds, since the reader asks the system whether a handle is a
// socket: one end of a socket pair is, one end of a pipe is open but is not.
class Door32 : public DropFileTest {
  protected:
    // They start at -1 because gtest runs TearDown even if SetUp fails halfway. Closing -1 then
    // merely returns an error and no other descriptor is hit.
    int pair[2] = {-1, -1};
    int pipe_fds[2] = {-1, -1};
    void SetUp() override {
        DropFileTest::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_EQ(pipe(pipe_fds), 0);
    }
    void TearDown() override {
        // The door only takes over the number from the file in these tests and closes nothing, so
        // both ends of each pair are still the fixture's to close.
        for (int fd : {pair[0], pair[1], pipe_fds[0], pipe_fds[1]})
            close(fd);
        DropFileTest::TearDown();
    }
    // Writes a complete file in which just the two lines that choose the connection vary. Tests
    // about another line use write_lines themselves.
    void write_door32(const std::string& comm_type, const std::string& handle) {
        write_lines("DOOR32.SYS",
                    {{1, comm_type},
                     {2, handle},
                     {3, "38400"},
                     {4, "Some BBS 1.0"},
                     {5, "17"},
                     {6, "John Van Doe"},
                     {7, "Johnny"},
                     {8, "100"},
                     {9, "45"},
                     {10, "1"},
                     {11, "3"}},
                    11);
    }
};

TEST_F(Door32, CallerFields) {
    // A real socket is named, so the telnet branch is taken and the other fields are read as on an
    // ordinary remote call.
    write_door32("2", std::to_string(pair[0]));
    read(DropFileType::door32);
    EXPECT_EQ(door_state.user_first_name, "JOHN");
    // The name is split at its first blank, so the last name keeps both of its words. Both parts
    // are put in upper case.
    EXPECT_EQ(door_state.user_last_name, "VAN DOE");
    EXPECT_EQ(door_state.connect_speed, 38400);
    EXPECT_EQ(door_state.security_level, 100);
    EXPECT_EQ(door_state.minutes_left, 45);
    EXPECT_EQ(door_state.graphics_mode, 3);
    EXPECT_TRUE(door_state.ansi_graphics);
    EXPECT_EQ(door_state.node, 3);
    EXPECT_EQ(door_state.user_other_name, "Johnny") << "the alias, as written";
    EXPECT_EQ(screen_row(1), "Opening \"DOOR32.SYS\".");
}

TEST_F(Door32, LinuxLineEndsAreLineEnds) {
    // BBSes on Linux write the file with LF alone, or with CR LF.
    for (const char* end : {"\n", "\r\n"}) {
        // One side is made a std::string so that the characters are compared and not the addresses
        // of two literals.
        SCOPED_TRACE(end == std::string("\n") ? "LF" : "CR LF");
        std::string text;
        // The eleven lines in file order. The alias is left empty, so an empty line must still
        // count as a line or the security level and all after it would move up by one.
        for (const char* line :
             {"2", "-1", "38400", "BBS", "17", "Ann Lee", "", "10", "30", "1", "4"})
            text += std::string(line) + end;
        write_file("DOOR32.SYS", text);
        read(DropFileType::door32);
        EXPECT_EQ(door_state.user_first_name, "ANN");
        EXPECT_EQ(door_state.user_last_name, "LEE");
        EXPECT_EQ(door_state.minutes_left, 30);
        EXPECT_EQ(door_state.node, 4);
        // Handle -1 with type 2 is a remote call over standard input and output, not a local one.
        EXPECT_FALSE(door_state.local_mode);
    }
}

TEST_F(Door32, AliasWhenTheRealNameIsEmpty) {
    write_lines("DOOR32.SYS", {{1, "0"}, {2, "0"}, {6, ""}, {7, "Night Hawk"}}, 11);
    read(DropFileType::door32);
    EXPECT_EQ(door_state.user_first_name, "NIGHT");
    EXPECT_EQ(door_state.user_last_name, "HAWK");
    EXPECT_EQ(door_state.user_other_name, "") << "the alias is the caller's name here";
}

TEST_F(Door32, Emulation) {
    const struct {
        const char* emulation;
        int graphics;
    } cases[] = {{"0", 1}, {"1", 3}, {"2", 3}, {"3", 5}, {"4", 3}, {"9", 1}, {"", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emulation);
        // Type 0 makes the call local, which keeps the choice of the line out of this test.
        write_lines("DOOR32.SYS", {{1, "0"}, {2, "0"}, {10, c.emulation}}, 11);
        read(DropFileType::door32);
        EXPECT_EQ(door_state.graphics_mode, c.graphics);
    }
}

TEST_F(Door32, TheLineItNames) {
    // Four fields are what the reader finds, the other four what it must leave. socket_fd_before
    // stands for /D and fossil_configured for FOSSIL in the control file.
    struct Case {
        const char* name;
        std::string comm_type, handle;
        bool fossil_configured;
        int socket_fd_before;
        bool local;
        int socket_fd; // after
        int tty_fd;
        bool use_fossil;
        // Has a default so that only the rows about /T need to give it.
        uint16_t connect_port = 0; // /T on the command line
    };
    // Also serves as the serial handle: with type 1 the number is taken over as tty_fd without a
    // test that it is a terminal.
    const std::string open_fd = std::to_string(pair[0]);
    // A number taken to be unused in the test process. A closed handle is kept rather than
    // exchanged for standard input and output, so the fault comes out when the line is opened.
    const std::string closed_fd = "987";
    const std::string pipe_fd = std::to_string(pipe_fds[0]);
    // The command line and FOSSIL beat what the file names, and each of them makes a local file's
    // call remote. At most one of socket_fd, tty_fd and use_fossil is left set, and with /T none
    // of them, since connect_port alone then names the line.
    const Case cases[] = {
        {"local", "0", "0", false, -1, true, -1, -1, false},
        {"local, handle -1", "0", "-1", false, -1, true, -1, -1, false},
        {"telnet socket", "2", open_fd, false, -1, false, pair[0], -1, false},
        {"serial tty", "1", open_fd, false, -1, false, -1, pair[0], false},
        {"telnet, handle -1: stdio", "2", "-1", false, -1, false, -1, -1, true},
        {"telnet, a pipe for handle: stdio", "2", pipe_fd, false, -1, false, -1, -1, true},
        {"telnet, closed handle: kept, to fail", "2", closed_fd, false, -1, false, 987, -1, false},
        {"serial, closed handle: kept, to fail", "1", closed_fd, false, -1, false, -1, 987, false},
        {"serial, handle -1: stdio", "1", "-1", false, -1, false, -1, -1, true},
        {"/D wins over the handle", "2", open_fd, false, 42, false, 42, -1, false},
        {"/D with a local file", "0", "-1", false, 42, false, 42, -1, false},
        {"FOSSIL with comm type 0", "0", "-1", true, -1, false, -1, -1, true},
        {"FOSSIL over a socket handle", "2", open_fd, true, -1, false, -1, -1, true},
        {"unknown comm type is local", "7", open_fd, false, -1, true, -1, -1, false},
        {"/T wins over a socket handle", "2", open_fd, false, -1, false, -1, -1, false, 6400},
        {"/T wins over a tty handle", "1", open_fd, false, -1, false, -1, -1, false, 6400},
        {"/T with a local file", "0", "-1", false, -1, false, -1, -1, false, 6400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to the opposite of the expected value, so a reader that did not touch the field
        // would fail.
        door_state.local_mode = !c.local;
        door_state.use_fossil = c.fossil_configured;
        door_state.socket_fd = c.socket_fd_before;
        // The fakes are not installed anew for each row, so every field that a row before may have
        // set is put back by hand.
        door_state.tty_fd = -1;
        door_state.connect_port = c.connect_port;
        write_door32(c.comm_type, c.handle);
        read(DropFileType::door32);
        EXPECT_EQ(door_state.local_mode, c.local);
        EXPECT_EQ(door_state.socket_fd, c.socket_fd);
        EXPECT_EQ(door_state.tty_fd, c.tty_fd);
        EXPECT_EQ(door_state.use_fossil, c.use_fossil);
    }
}

// WWIV writes seconds on line 9; other BBSes minutes (the real files' lines 4).
TEST_F(Door32, WwivTimeLeftIsInSeconds) {
    const struct {
        const char* bbs;
        const char* line9;
        int minutes;
    } cases[] = {
        {"WWIV 5.9.0", "480", 8},      {"WWIV 5.9.0", "119", 1},
        {"WWIV 5.9.0", "0", 1},        {"WWIV 5.9.0", "86400", 1440},
        {"Mystic 1.10 A38", "59", 59}, {"wwiv-like board", "480", 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bbs) + " " + c.line9);
        // Above the largest result. With the default limit of 999 the 86400 seconds, 1440 minutes,
        // would be capped and the row would fail.
        door_state.max_minutes = 10000;
        write_lines("DOOR32.SYS", {{1, "0"}, {2, "-1"}, {4, c.bbs}, {9, c.line9}}, 11);
        read(DropFileType::door32);
        EXPECT_EQ(door_state.minutes_left, c.minutes);
    }
}

} // namespace
