// The local keyboard on a real terminal: a pty stands in for the sysop's.
#include "platform/local_keyboard.h"
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Each test gets a fresh pty: bytes typed into the master come out of the keyboard opened on the
// terminal end. The fixture owns both descriptors.
class LocalKeyboard : public ::testing::Test {
  protected:
    int master = -1, terminal = -1;
    const Keyboard* keyboard = nullptr;

    void SetUp() override {
        ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
        termios mode{};
        tcgetattr(terminal, &mode);
        // Raw mode has to be set before typing: a cooked terminal would hold the bytes back until
        // a newline and turn \r into \n.
        cfmakeraw(&mode);
        tcsetattr(terminal, TCSANOW, &mode);
        keyboard = local_keyboard_open(terminal);
    }
    void TearDown() override {
        if (master >= 0) close(master);
        close(terminal);
    }
    // A failed assertion here returns from this helper only; the test itself runs on.
    void type(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The keys that come within the time, read the way the key wait reads them.
    std::string keys_within(std::chrono::milliseconds time) {
        // Runs for the whole time even once keys have come, so a surplus key shows up in the
        // comparison too.
        std::string keys;
        auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            if (keyboard->key_ready())
                keys += static_cast<char>(keyboard->read_key());
            else
                std::this_thread::sleep_for(1ms);
        }
        return keys;
    }
};

TEST_F(LocalKeyboard, NoTerminalIsNoKeyboard) {
    const Keyboard* none = local_keyboard_open(-1);
    EXPECT_EQ(none, &no_keyboard);
    EXPECT_FALSE(none->key_ready());
    EXPECT_EQ(none->input_fd(), -1);
}

TEST_F(LocalKeyboard, KeysAndFunctionKeysAsBiosKeys) {
    EXPECT_EQ(keyboard->input_fd(), terminal);
    EXPECT_FALSE(keyboard->key_ready());
    type("a\x1b[18~\x7f\r\xc3\xa9");
    // The length is given because a function key starts with a zero byte: F7 is 0, 0x41. Delete
    // becomes 8, and the two UTF-8 bytes of e acute become the single 0x82.
    EXPECT_EQ(keys_within(100ms), std::string("a\0\x41\b\r\x82", 6));
}

TEST_F(LocalKeyboard, ASequenceSplitAcrossReadsIsOneKey) {
    type("\x1b[1");
    // 20 ms stays below the lone-escape wait of at least 45 ms, so the unfinished sequence is
    // still held when "5~" completes F5 as 0, 0x3f.
    EXPECT_EQ(keys_within(20ms), "");
    type("5~");
    EXPECT_EQ(keys_within(100ms), std::string("\0\x3f", 2));
}

TEST_F(LocalKeyboard, ALoneEscapeComesAfterTheShortWait) {
    type("\x1b");
    auto start = std::chrono::steady_clock::now();
    while (!keyboard->key_ready()) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, 1s);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    EXPECT_EQ(keyboard->read_key(), 27);
    EXPECT_FALSE(keyboard->key_ready());
}

TEST_F(LocalKeyboard, AHungUpTerminalIsNeitherReadNorWaitedOn) {
    close(master);
    // Keeps TearDown from closing the same number twice.
    master = -1;
    EXPECT_EQ(keys_within(20ms), "");
    EXPECT_EQ(keyboard->input_fd(), -1); // a wait on it would wake at once, for ever
}

} // namespace
