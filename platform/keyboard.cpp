#include "platform/keyboard.h"

namespace {

bool none_ready() { return false; }
uint8_t none_read() { return 0; }
int none_fd() { return -1; }

const Keyboard* current = &no_keyboard;

} // namespace

const Keyboard no_keyboard = {none_ready, none_read, none_fd};

void keyboard_use(const Keyboard* keyboard) { current = keyboard ? keyboard : &no_keyboard; }
bool keyboard_key_ready() { return current->key_ready(); }
uint8_t keyboard_read_key() { return current->read_key(); }
int keyboard_input_fd() { return current->input_fd(); }
int keyboard_wake_ms() { return current->wake_ms ? current->wake_ms() : -1; }
