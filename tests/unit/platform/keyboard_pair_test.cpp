// Two keyboards as one (the sysop's terminal and the monitor): keys from
// either, a function key's two bytes never split by the other's key, and one
// descriptor that wakes a wait for either.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

struct ScriptedKeys {
    std::deque<uint8_t> keys;
    int fd = -1;
};
ScriptedKeys terminal_keys, monitor_keys;

const Keyboard terminal_keyboard = {[] { return !terminal_keys.keys.empty(); },
                                    [] {
                                        const uint8_t key = terminal_keys.keys.front();
                                        terminal_keys.keys.pop_front();
                                        return key;
                                    },
                                    [] { return terminal_keys.fd; }};
const Keyboard monitor_keyboard_double = {[] { return !monitor_keys.keys.empty(); },
                                          [] {
                                              const uint8_t key = monitor_keys.keys.front();
                                              monitor_keys.keys.pop_front();
                                              return key;
                                          },
                                          [] { return monitor_keys.fd; }};

std::string read_all(const Keyboard* k) {
    std::string got;
    while (k->key_ready())
        got += static_cast<char>(k->read_key());
    return got;
}

bool wakes(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(KeyboardPair, KeysFromBothAndEachKeyWhole) {
    terminal_keys = {{0, 0x41, 'a'}, -1}; // F7, then a
    monitor_keys = {{'m', 0, 0x44}, -1};  // m, then F10
    const Keyboard* pair = keyboard_pair(&terminal_keyboard, &monitor_keyboard_double);
    // The terminal's keys come first while it has some; a scan code always
    // follows its 0 from the same keyboard.
    EXPECT_EQ(read_all(pair), std::string("\0\x41"
                                          "am\0\x44",
                                          6));

    // A 0 read from the monitor while the terminal also has a key waiting.
    terminal_keys.keys = {};
    monitor_keys.keys = {0};
    EXPECT_EQ(pair->read_key(), 0);
    terminal_keys.keys = {'t'};
    monitor_keys.keys = {0x3B};
    EXPECT_EQ(pair->read_key(), 0x3B) << "the scan code of the monitor's F1";
    EXPECT_EQ(pair->read_key(), 't');
}

TEST(KeyboardPair, OneDescriptorWakesForEither) {
    int a[2], b[2];
    ASSERT_EQ(pipe2(a, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(pipe2(b, O_CLOEXEC | O_NONBLOCK), 0);
    terminal_keys = {{}, a[0]};
    monitor_keys = {{}, b[0]};
    const Keyboard* pair = keyboard_pair(&terminal_keyboard, &monitor_keyboard_double);
    const int fd = pair->input_fd();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(wakes(fd));
    ASSERT_EQ(write(b[1], "x", 1), 1);
    EXPECT_TRUE(wakes(pair->input_fd())) << "the monitor's input";
    char byte;
    ASSERT_EQ(read(b[0], &byte, 1), 1);
    EXPECT_FALSE(wakes(pair->input_fd()));
    ASSERT_EQ(write(a[1], "y", 1), 1);
    EXPECT_TRUE(wakes(pair->input_fd())) << "the terminal's input";

    // The terminal has gone: the monitor's own descriptor is the one to wait on.
    terminal_keys.fd = -1;
    EXPECT_EQ(pair->input_fd(), b[0]);
    for (int fd_ : {a[0], a[1], b[0], b[1]})
        close(fd_);
}

} // namespace
