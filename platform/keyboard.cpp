#include "platform/keyboard.h"

#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

namespace {

bool none_ready() {
    return false;
}
uint8_t none_read() {
    return 0;
}
int none_fd() {
    return -1;
}

const Keyboard* current = &no_keyboard;

// The pair's state. A poll on the epoll descriptor reports input when one of
// the two descriptors registered there has some.
struct KeyboardPair {
    const Keyboard* keyboards[2] = {&no_keyboard, &no_keyboard};
    const Keyboard* scan_code_from = nullptr; // gave a key's 0; its scan code comes next
    int epoll_fd = -1;
    int registered[2] = {-1, -1};
};

KeyboardPair pair;

bool pair_key_ready() {
    if (pair.scan_code_from != nullptr && pair.scan_code_from->key_ready()) return true;
    pair.scan_code_from = nullptr;
    return pair.keyboards[0]->key_ready() || pair.keyboards[1]->key_ready();
}

uint8_t pair_read_key() {
    const Keyboard* from = pair.scan_code_from;
    const bool scan_code = from != nullptr && from->key_ready();
    if (!scan_code) from = pair.keyboards[0]->key_ready() ? pair.keyboards[0] : pair.keyboards[1];
    const uint8_t key = from->read_key();
    pair.scan_code_from = !scan_code && key == 0 ? from : nullptr;
    return key;
}

// Keeps the epoll set equal to the two descriptors as they are now: the
// monitor's changes as it attaches and detaches, a terminal's goes at a hang-up.
void sync_registered(const int (&wanted)[2]) {
    for (int i = 0; i < 2; ++i) {
        if (pair.registered[i] == wanted[i]) continue;
        if (pair.registered[i] >= 0 && pair.registered[i] != wanted[1 - i])
            epoll_ctl(pair.epoll_fd, EPOLL_CTL_DEL, pair.registered[i], nullptr);
        pair.registered[i] = -1;
    }
    for (int i = 0; i < 2; ++i) {
        if (wanted[i] < 0 || pair.registered[i] == wanted[i]) continue;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = wanted[i];
        // A descriptor closed and opened again under the same number has left
        // the set by itself; one still in it is kept.
        if (epoll_ctl(pair.epoll_fd, EPOLL_CTL_ADD, wanted[i], &event) == 0 || errno == EEXIST)
            pair.registered[i] = wanted[i];
    }
}

int pair_input_fd() {
    const int wanted[2] = {pair.keyboards[0]->input_fd(), pair.keyboards[1]->input_fd()};
    if (wanted[0] < 0 || wanted[1] < 0) return wanted[0] >= 0 ? wanted[0] : wanted[1];
    if (pair.epoll_fd < 0) pair.epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    if (pair.epoll_fd < 0) return wanted[0];
    sync_registered(wanted);
    return pair.epoll_fd;
}

int wake_ms_of(const Keyboard* keyboard) {
    return keyboard->wake_ms ? keyboard->wake_ms() : -1;
}

// The sooner of the two keyboards' wake-ups, or -1 when neither has one.
int pair_wake_ms() {
    const int first = wake_ms_of(pair.keyboards[0]);
    const int second = wake_ms_of(pair.keyboards[1]);
    if (first < 0 || second < 0) return first < 0 ? second : first;
    return first < second ? first : second;
}

const Keyboard pair_keyboard = {pair_key_ready, pair_read_key, pair_input_fd, pair_wake_ms};

} // namespace

const Keyboard no_keyboard = {none_ready, none_read, none_fd};

void keyboard_use(const Keyboard* keyboard) {
    current = keyboard ? keyboard : &no_keyboard;
}
bool keyboard_key_ready() {
    return current->key_ready();
}
uint8_t keyboard_read_key() {
    return current->read_key();
}
int keyboard_input_fd() {
    return current->input_fd();
}

const Keyboard* keyboard_pair(const Keyboard* first, const Keyboard* second) {
    pair.keyboards[0] = first != nullptr ? first : &no_keyboard;
    pair.keyboards[1] = second != nullptr ? second : &no_keyboard;
    pair.scan_code_from = nullptr;
    return &pair_keyboard;
}

int keyboard_wake_ms() {
    return wake_ms_of(current);
}
