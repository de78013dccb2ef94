// Keys from the caller's line and the sysop's local keyboard. The local
// keyboard is also the sysop's control panel: its function keys are carried
// out as sysop commands, never returned as keys; F2's chat reads its keys
// here, nested inside the wait that took F2. While door_read_key waits it
// watches over the call: the carrier on every pass, the status line and the
// time limit, and the idle release of the processor. A write stuck on a full
// line asks the supervision instead (supervision_line_stalled), which takes
// the few sysop keys that can be carried out then through take_local_key and
// sysop_command. The key wait's state is the console context's input record.
#pragma once

#include <cstdint>

// Whether a key waits on either side; waits for and checks nothing. A 0 from
// the line is no key (the NUL of telnet's CR NUL): it is dropped here, as
// door_read_key would drop it.
bool door_key_ready();
// The program's own wait (the banner, which pauses and paints and reads no
// key) keeps the call as the key wait does: it calls this between its steps.
// The carrier is tested, the status line drawn and refreshed as its clock's
// second changes (which ends the door when the time is up), and the sysop's
// function keys are carried out at once; a local key with a character is
// left waiting for door_key_ready and door_read_key. After a chat (F2) the
// byte 3 waits as the key, as door_read_key returns it.
void door_watch_call();
// Waits for one key and returns it: never 0, 1 or 14. May end the program.
uint8_t door_read_key();

// One wait: passes until a key (never 0); the queued output is sent before
// the wait first waits (and at its start when output_flush_overdue).
// Function keys are carried out on the way.
uint8_t wait_for_key();
// A key from the local keyboard as it comes: its character code, or 0 and
// the number 1-10 of the function key F1-F10 (0 for any other key without a
// character).
struct LocalKey {
    uint8_t character = 0;
    int function_key = 0;
};
LocalKey take_local_key();
// A key from the local keyboard; 0 when it was a key without a character code
// (a function key is carried out, any other such key is dropped).
uint8_t read_local_key();
// Carries out the sysop's F-key command 1-10: 3 after a chat, else 0.
uint8_t sysop_command(int command);
// F2: the chat with the caller on rows 19-24, until either side types ESC.
void sysop_chat();
