// The local keyboard on the sysop's terminal: its bytes read without
// blocking and turned into the PC's BIOS keys by the key decoder, a lone ESC
// given up after key_escape_timeout_ms on the coarse monotonic clock.
#pragma once

#include "platform/keyboard.h"

// The keyboard on the sysop's terminal input fd (sysop_terminal_input_fd()):
// non-blocking reads, input_fd = fd until the terminal hangs up, then -1.
// With fd -1 (no sysop terminal) it is no_keyboard: no local keys at all, and
// the caller's line is never read as the keyboard. The door hands the result
// to keyboard_use.
const Keyboard* local_keyboard_open(int fd);
