// The key decoder: a terminal's bytes turned into the PC's BIOS keys, a plain
// state machine with no I/O that the sysop's terminal and the monitor both
// feed. A key with a character comes as its CP437 byte (UTF-8 input as the
// CP437 byte of its character where there is one, DEL 0x7F as backspace 8,
// Enter as 13); a key without one as 0 and its PC scan code. The escape
// sequences of xterm, rxvt, tmux/screen and the Linux console are decoded; a
// lone ESC is 27 once no further byte has come for key_escape_timeout_ms.
// Sequences the decoder does not know are dropped whole, never passed on as
// stray letters.
#pragma once

#include "platform/pure/cp437.h"

#include <cstddef>
#include <cstdint>

// PC scan codes of the keys without a character.
constexpr uint8_t scan_code_f1 = 0x3B; // F1-F10 are 0x3B-0x44
constexpr uint8_t scan_code_f10 = 0x44;
constexpr uint8_t scan_code_f11 = 0x85;
constexpr uint8_t scan_code_f12 = 0x86;
constexpr uint8_t scan_code_home = 0x47;
constexpr uint8_t scan_code_up = 0x48;
constexpr uint8_t scan_code_page_up = 0x49;
constexpr uint8_t scan_code_left = 0x4B;
constexpr uint8_t scan_code_right = 0x4D;
constexpr uint8_t scan_code_end = 0x4F;
constexpr uint8_t scan_code_down = 0x50;
constexpr uint8_t scan_code_page_down = 0x51;
constexpr uint8_t scan_code_insert = 0x52;
constexpr uint8_t scan_code_delete = 0x53;
constexpr uint8_t scan_code_back_tab = 0x0F;

// The number 1-10 of the function key F1-F10 whose scan code scan is; 0 for
// any other key.
constexpr int function_key_number(uint8_t scan) {
    return scan >= scan_code_f1 && scan <= scan_code_f10 ? scan - scan_code_f1 + 1 : 0;
}

// How long a lone ESC waits for the rest of a sequence.
constexpr unsigned key_escape_timeout_ms = 50;

enum class KeyDecoderState : uint8_t {
    ground,      // between keys
    escape,      // after ESC
    csi,         // after ESC [
    csi_bracket, // after ESC [ [ (the Linux console's F1-F5)
    ss3,         // after ESC O
};

// The decoder: a plain state machine, bytes in, BIOS key bytes out, no I/O.
struct KeyDecoder {
    KeyDecoderState state = KeyDecoderState::ground;
    char sequence[16] = {}; // parameter and intermediate bytes of the sequence under way
    uint8_t length = 0;     // bytes in sequence
    bool overlong = false;  // the sequence outgrew its room: it will be dropped
    Utf8Decoder utf8;       // the UTF-8 character under way
};

// The key bytes one call gives: at most two (0 and a scan code, or an ESC
// given up and the byte that followed it).
struct KeyBytes {
    uint8_t bytes[4] = {};
    int count = 0;
};

// Feeds one byte from the terminal; the keys it completes go into out.
void key_decoder_feed(KeyDecoder& decoder, uint8_t byte, KeyBytes& out);
// No byte has come for key_escape_timeout_ms: a lone ESC becomes 27, a
// sequence or character left unfinished is dropped.
void key_decoder_timeout(KeyDecoder& decoder, KeyBytes& out);
// A sequence or character is under way: the reader owes a timeout call.
bool key_decoder_waiting(const KeyDecoder& decoder);
// Milliseconds until that timeout call is due, the last byte having come at
// last_byte_ms (monotonic); -1 when none is owed.
int key_decoder_wake_ms(const KeyDecoder& decoder, uint64_t last_byte_ms, uint64_t now_ms);

// The keys a reader of a terminal (the sysop's, or the monitor's) has decoded
// and not yet handed out, with the decoder that makes them and the time the
// last byte came, which the lone-ESC timeout counts from.
constexpr std::size_t key_queue_room = 128;
struct KeyQueue {
    KeyDecoder decoder;
    uint8_t keys[key_queue_room] = {}; // decoded key bytes, a function key's two always together
    std::size_t head = 0, count = 0;
    uint64_t last_byte_ms = 0; // monotonic
};

// How many terminal bytes may be fed now, each giving at most two key bytes;
// 0 when the queue has no room for a byte's keys.
std::size_t key_queue_bytes_room(const KeyQueue& queue);
// Feeds bytes that came at now_ms (no more than key_queue_bytes_room).
void key_queue_feed(KeyQueue& queue, const uint8_t* bytes, std::size_t count, uint64_t now_ms);
// True when a timeout of the decoder is due at now_ms.
bool key_queue_timeout_due(const KeyQueue& queue, uint64_t now_ms);
// Carries out the decoder's timeout when it is due (a lone ESC becomes 27).
void key_queue_check_timeout(KeyQueue& queue, uint64_t now_ms);
// The next key byte; 0 when none is queued.
uint8_t key_queue_take(KeyQueue& queue);
// Milliseconds until the decoder's timeout is due; -1 when none is owed.
int key_queue_wake_ms(const KeyQueue& queue, uint64_t now_ms);
