// The local logon: its box and prompt, the answers, the node parameter, and
// a keyboard wait that ends when no key can come.
#include "tests/unit/door/setup/drop_fixture.h"

#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

namespace {

// Appends to the queue and never empties it, so keys an earlier read left behind would come first.
// A NUL inside the view is queued like the other bytes.
void type_keys(std::string_view keys) {
    for (char c : keys)
        fake_keyboard.keys.push_back(static_cast<uint8_t>(c));
}

class LocalLogon : public DropFileTest {};

TEST_F(LocalLogon, BoxAndPromptWithTheControlFileNames) {
    door_state.sysop_first_name = "Night Owl";
    door_state.sysop_last_name = "Smith";
    type_keys("\r");
    read(DropFileType::local_logon);
    // The 31 is the inside width of the box: 10 blanks, the 11 characters of "Local Logon", and 10
    // blanks.
    const std::string rule(31, '\xC4');
    EXPECT_EQ(screen_row(1), "");
    EXPECT_EQ(screen_row(2), "\xDA" + rule + "\xBF");
    EXPECT_EQ(screen_row(3), "\xB3          Local Logon          \xB3");
    EXPECT_EQ(screen_row(4), "\xC0" + rule + "\xD9");
    EXPECT_EQ(screen_row(5), "");
    // The prompt shows the control file's names as written; only the copy in the user fields is
    // upper case.
    EXPECT_EQ(screen_row(6), "Please enter your name below (or leave blank for Night Owl Smith):");
    EXPECT_EQ(screen_row(7), ">");
    EXPECT_EQ(local_screen.cursor_y, 8);
    EXPECT_EQ(door_state.user_first_name, "NIGHT OWL");
    EXPECT_EQ(door_state.user_last_name, "SMITH");
}

TEST_F(LocalLogon, Answers) {
    const struct {
        std::string keys;
        const char* first;
        const char* last;
        bool asks_last_name;
    } cases[] = {
        {"\r", "ORVAN", "KESTAB", false},
        {"", "ORVAN", "KESTAB", false}, // no key at all and no terminal: no wait
        {"ann\rlee\r", "ANN", "LEE", true},
        {"ann\r", "ANN", "", true},
        {"ann lee\r", "ANN", "LEE", false},
        {"John Van Doe\r", "JOHN", "VAN DOE", false},
        {"annx\b lee\r", "ANN", "LEE", false},
        {"\b\bann\x01 lee\r", "ANN", "LEE", false},
        {std::string("an\0\x3Bn lee\r", 10), "ANN", "LEE", false}, // F1 has no character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The search below covers the whole screen, so a last-name prompt left by the row before
        // would be found again.
        local_screen_reset(local_screen);
        door_state.sysop_first_name = "Orvan";
        door_state.sysop_last_name = "Kestab";
        fake_keyboard.keys.clear();
        type_keys(c.keys);
        read(DropFileType::local_logon);
        EXPECT_EQ(door_state.user_first_name, c.first);
        EXPECT_EQ(door_state.user_last_name, c.last);
        // Rows are joined by line feeds, so the text matches across two rows. It stops at ">"
        // because the typed answer may follow on that row.
        EXPECT_EQ(screen_text().find("Please enter your last name:\n>") != std::string::npos,
                  c.asks_last_name);
        // Keys without a character, such as the two bytes of F1, must be taken off the queue as
        // well.
        EXPECT_TRUE(fake_keyboard.keys.empty());
    }
}

TEST_F(LocalLogon, EchoAndBackspaceOnTheLocalScreen) {
    // One word without a blank brings up the second question. The queue is empty by then, so that
    // answer ends at once.
    type_keys("annx\b\r");
    read(DropFileType::local_logon);
    EXPECT_EQ(screen_row(7), ">ann");
    EXPECT_EQ(screen_row(8), "Please enter your last name:");
}

TEST_F(LocalLogon, CallerFieldsAndTheNodeParameter) {
    const struct {
        const char* parameter;
        int node;
    } cases[] = {{"3", 3}, {"/L", 5}, {"0", 5}, {"-2", 5}, {"", 5}, {"255", 255}, {"$10", 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        // Not a number among the parameters that count, so a 5 afterwards means the parameter was
        // passed over. "$10" is read as hexadecimal, giving 16.
        door_state.node = 5;
        door_state.local_mode = false;
        type_keys("\r");
        read(DropFileType::local_logon, c.parameter);
        EXPECT_EQ(door_state.node, c.node);
        EXPECT_TRUE(door_state.local_mode);
        EXPECT_EQ(door_state.graphics_mode, 3);
        EXPECT_TRUE(door_state.ansi_graphics);
        EXPECT_EQ(door_state.minutes_left, 120);
        EXPECT_EQ(door_state.security_level, 255);
    }
    // The logon's own grant is 120 minutes; a lower maximum cuts it to 30.
    door_state.max_minutes = 30;
    type_keys("\r");
    read(DropFileType::local_logon);
    EXPECT_EQ(door_state.minutes_left, 30);
}

TEST_F(LocalLogon, LongAnswersAreCut) {
    // Each name is cut to 30 after the split. Cutting the whole answer at 30 would leave no last
    // name.
    type_keys(std::string(40, 'a') + " " + std::string(40, 'b') + "\r");
    read(DropFileType::local_logon);
    EXPECT_EQ(door_state.user_first_name, std::string(30, 'A'));
    EXPECT_EQ(door_state.user_last_name, std::string(30, 'B'));
}

// A keyboard on a pipe, as a terminal's descriptor would be: keys are there
// once written, and the wait ends when the writer goes.
int pipe_fds[2] = {-1, -1};
// Holds the byte that pipe_key_ready had to take from the pipe to know a key was there, until
// pipe_read_key hands it out. It never holds more than one.
std::string pipe_buffer;

// Polls with a timeout of 0, so it doesn't block. Once the writer has closed and the pipe is
// drained, either POLLIN is missing or the read returns 0 bytes, and both count as no key.
bool pipe_key_ready() {
    if (!pipe_buffer.empty()) return true;
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return false;
    char byte;
    if (read(pipe_fds[0], &byte, 1) != 1) return false;
    pipe_buffer.push_back(byte);
    return true;
}
// Call only after pipe_key_ready has returned true: front() needs a byte in the buffer.
uint8_t pipe_read_key() {
    const auto key = static_cast<uint8_t>(pipe_buffer.front());
    pipe_buffer.erase(0, 1);
    return key;
}
int pipe_input_fd() {
    return pipe_fds[0];
}
const Keyboard pipe_keyboard = {pipe_key_ready, pipe_read_key, pipe_input_fd};

TEST_F(LocalLogon, WaitsOnTheTerminalAndEndsWhenItGoes) {
    ASSERT_EQ(pipe(pipe_fds), 0);
    keyboard_use(&pipe_keyboard);
    ASSERT_EQ(write(pipe_fds[1], "ann lee\r", 8), 8);
    read(DropFileType::local_logon);
    EXPECT_EQ(door_state.user_first_name, "ANN");
    EXPECT_EQ(door_state.user_last_name, "LEE");

    // The terminal goes while the sysop is typing: what was typed stands.
    ASSERT_EQ(write(pipe_fds[1], "bo", 2), 2);
    // The two bytes stay readable after the close, then the pipe reports its end. No Enter ever
    // comes, so "bo" becomes the first name and the last-name question gets nothing.
    close(pipe_fds[1]);
    read(DropFileType::local_logon);
    EXPECT_EQ(door_state.user_first_name, "BO");
    EXPECT_EQ(door_state.user_last_name, "");
    close(pipe_fds[0]);
}

} // namespace
