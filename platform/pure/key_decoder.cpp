// The decoder's tables and states: each byte moves the state machine on, and
// a finished sequence is looked up in its normal form (modifiers dropped).
#include "platform/pure/key_decoder.h"

#include "platform/pure/cp437.h"

#include <string>
#include <string_view>

namespace {

// ---- Sequences ----------------------------------------------------------

// A sequence as it stands once its modifiers are dropped (see normal_form),
// and the key it gives.
struct KeySequence {
    std::string_view sequence;
    uint8_t scan;
};

constexpr KeySequence key_sequences[] = {
    // F1-F4: xterm, tmux and screen (SS3); rxvt and VT220 keyboards (CSI n ~);
    // xterm with a modifier (CSI 1;m P, normalised to CSI P).
    {"\x1bOP", 0x3B},
    {"\x1bOQ", 0x3C},
    {"\x1bOR", 0x3D},
    {"\x1bOS", 0x3E},
    {"\x1b[11~", 0x3B},
    {"\x1b[12~", 0x3C},
    {"\x1b[13~", 0x3D},
    {"\x1b[14~", 0x3E},
    {"\x1b[P", 0x3B},
    {"\x1b[Q", 0x3C},
    {"\x1b[R", 0x3D},
    {"\x1b[S", 0x3E},
    // F1-F5 of the Linux console.
    {"\x1b[[A", 0x3B},
    {"\x1b[[B", 0x3C},
    {"\x1b[[C", 0x3D},
    {"\x1b[[D", 0x3E},
    {"\x1b[[E", 0x3F},
    // F5-F12 everywhere.
    {"\x1b[15~", 0x3F},
    {"\x1b[17~", 0x40},
    {"\x1b[18~", 0x41},
    {"\x1b[19~", 0x42},
    {"\x1b[20~", 0x43},
    {"\x1b[21~", 0x44},
    {"\x1b[23~", scan_code_f11},
    {"\x1b[24~", scan_code_f12},
    // Cursor keys: normal and application mode; rxvt's shifted (CSI a-d) and
    // control (SS3 a-d) forms.
    {"\x1b[A", scan_code_up},
    {"\x1b[B", scan_code_down},
    {"\x1b[C", scan_code_right},
    {"\x1b[D", scan_code_left},
    {"\x1bOA", scan_code_up},
    {"\x1bOB", scan_code_down},
    {"\x1bOC", scan_code_right},
    {"\x1bOD", scan_code_left},
    {"\x1b[a", scan_code_up},
    {"\x1b[b", scan_code_down},
    {"\x1b[c", scan_code_right},
    {"\x1b[d", scan_code_left},
    {"\x1bOa", scan_code_up},
    {"\x1bOb", scan_code_down},
    {"\x1bOc", scan_code_right},
    {"\x1bOd", scan_code_left},
    // Home and End: xterm (CSI H, CSI F, SS3 H, SS3 F), the Linux console,
    // tmux and screen (CSI 1~, CSI 4~), rxvt (CSI 7~, CSI 8~).
    {"\x1b[H", scan_code_home},
    {"\x1b[F", scan_code_end},
    {"\x1bOH", scan_code_home},
    {"\x1bOF", scan_code_end},
    {"\x1b[1~", scan_code_home},
    {"\x1b[4~", scan_code_end},
    {"\x1b[7~", scan_code_home},
    {"\x1b[8~", scan_code_end},
    // Ins, Del, PgUp, PgDn: the same everywhere.
    {"\x1b[2~", scan_code_insert},
    {"\x1b[3~", scan_code_delete},
    {"\x1b[5~", scan_code_page_up},
    {"\x1b[6~", scan_code_page_down},
    // Shift-Tab.
    {"\x1b[Z", scan_code_back_tab},
};

void put(KeyBytes& out, uint8_t byte) {
    if (out.count < static_cast<int>(sizeof out.bytes)) out.bytes[out.count++] = byte;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The form a sequence is looked up in. Modifiers are dropped: CSI 15;5~ is
// CSI 15~, CSI 1;2P is CSI P, SS3 2P is SS3 P; rxvt's $, ^ and @ endings are
// ~. Anything else (private parameters, intermediates, a first parameter a
// key never sends) gives a form no key has, so the sequence is dropped.
std::string normal_form(const KeyDecoder& d, char final_byte) {
    std::string_view params(d.sequence, d.length);
    std::string_view first = params.substr(0, params.find(';'));
    for (char c : params)
        if (!is_digit(c) && c != ';') return {};
    if (d.state == KeyDecoderState::ss3) return std::string("\x1bO") + final_byte;
    if (d.state == KeyDecoderState::csi_bracket)
        return params.empty() ? std::string("\x1b[[") + final_byte : std::string();
    if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@')
        return first.empty() ? std::string() : "\x1b[" + std::string(first) + "~";
    // A letter key with a modifier has 1 as its first parameter; anything
    // else (a cursor position report, say) is no key.
    if (!first.empty() && first != "1") return {};
    return std::string("\x1b[") + final_byte;
}

void finish_sequence(KeyDecoder& d, uint8_t final_byte, KeyBytes& out) {
    std::string form = d.overlong ? std::string() : normal_form(d, static_cast<char>(final_byte));
    d.state = KeyDecoderState::ground;
    if (form.empty()) return;
    for (const KeySequence& k : key_sequences) {
        if (k.sequence == form) {
            put(out, 0);
            put(out, k.scan);
            return;
        }
    }
}

void start_sequence(KeyDecoder& d, KeyDecoderState state) {
    d.state = state;
    d.length = 0;
    d.overlong = false;
}

void collect(KeyDecoder& d, uint8_t byte) {
    if (d.length < sizeof d.sequence)
        d.sequence[d.length++] = static_cast<char>(byte);
    else
        d.overlong = true;
}

// ---- UTF-8 ---------------------------------------------------------------

// A byte of a UTF-8 character from the terminal: the character's CP437 byte
// once it is complete, nothing for a character CP437 lacks or a malformed one.
void feed_utf8(KeyDecoder& d, uint8_t byte, KeyBytes& out) {
    char32_t characters[2];
    int count = utf8_decoder_feed(d.utf8, byte, characters);
    for (int i = 0; i < count; ++i) {
        if (characters[i] == utf8_replacement) continue;
        int byte437 = cp437_from_unicode(characters[i]);
        // A 0 would read as the start of a key without a character.
        if (byte437 > 0) put(out, static_cast<uint8_t>(byte437));
    }
}

// ---- Between keys ---------------------------------------------------------

void feed_ground(KeyDecoder& d, uint8_t byte, KeyBytes& out) {
    if (d.utf8.pending > 0 && byte < 0x80)
        d.utf8 = Utf8Decoder{}; // broken off: the unfinished character is dropped
    if (byte == 0x1B) return start_sequence(d, KeyDecoderState::escape);
    if (byte == 0x7F) return put(out, 8);
    if (byte == 10) return put(out, 13); // Enter from a terminal that turns CR into LF
    if (byte == 0) return;               // would read as the start of a key without a character
    if (byte < 0x80) return put(out, byte);
    feed_utf8(d, byte, out);
}

// A byte that cannot belong to the sequence under way breaks it off: the
// sequence is dropped and the byte counts on its own.
void break_off(KeyDecoder& d, uint8_t byte, KeyBytes& out) {
    d.state = KeyDecoderState::ground;
    feed_ground(d, byte, out);
}

void feed_escape(KeyDecoder& d, uint8_t byte, KeyBytes& out) {
    if (byte == '[') return start_sequence(d, KeyDecoderState::csi);
    if (byte == 'O') return start_sequence(d, KeyDecoderState::ss3);
    if (byte == 0x1B) return put(out, 27); // the first ESC stood alone
    d.state = KeyDecoderState::ground;
    // ESC and a printable character is Alt and a key: no BIOS key, dropped.
    if (byte >= 0x20 && byte < 0x7F) return;
    put(out, 27);
    feed_ground(d, byte, out);
}

void feed_sequence(KeyDecoder& d, uint8_t byte, KeyBytes& out) {
    if (d.state == KeyDecoderState::csi && d.length == 0 && byte == '[')
        return start_sequence(d, KeyDecoderState::csi_bracket);
    // rxvt ends shifted keys with $ (an intermediate byte elsewhere).
    if (d.state == KeyDecoderState::csi && byte == '$') return finish_sequence(d, byte, out);
    if (byte >= 0x20 && byte <= 0x3F) return collect(d, byte);
    if (byte >= 0x40 && byte <= 0x7E) return finish_sequence(d, byte, out);
    if (byte == 0x1B) return start_sequence(d, KeyDecoderState::escape);
    break_off(d, byte, out);
}

} // namespace

void key_decoder_feed(KeyDecoder& d, uint8_t byte, KeyBytes& out) {
    switch (d.state) {
    case KeyDecoderState::ground:
        return feed_ground(d, byte, out);
    case KeyDecoderState::escape:
        return feed_escape(d, byte, out);
    case KeyDecoderState::csi:
    case KeyDecoderState::csi_bracket:
    case KeyDecoderState::ss3:
        return feed_sequence(d, byte, out);
    }
}

void key_decoder_timeout(KeyDecoder& d, KeyBytes& out) {
    if (d.state == KeyDecoderState::escape) put(out, 27);
    d.state = KeyDecoderState::ground;
    d.utf8 = Utf8Decoder{};
}

bool key_decoder_waiting(const KeyDecoder& d) {
    return d.state != KeyDecoderState::ground || d.utf8.pending > 0;
}

int key_decoder_wake_ms(const KeyDecoder& d, uint64_t last_byte_ms, uint64_t now_ms) {
    if (!key_decoder_waiting(d)) return -1;
    const uint64_t waited = now_ms - last_byte_ms;
    return waited >= key_escape_timeout_ms ? 0 : static_cast<int>(key_escape_timeout_ms - waited);
}

namespace {

void queue_keys(KeyQueue& q, const KeyBytes& keys) {
    for (int i = 0; i < keys.count; ++i) {
        q.keys[(q.head + q.count) % key_queue_room] = keys.bytes[i];
        ++q.count;
    }
}

} // namespace

std::size_t key_queue_bytes_room(const KeyQueue& q) {
    const std::size_t room = (key_queue_room - q.count) / 2;
    return room < 2 ? 0 : room - 1;
}

void key_queue_feed(KeyQueue& q, const uint8_t* bytes, std::size_t count, uint64_t now_ms) {
    if (count == 0) return;
    q.last_byte_ms = now_ms;
    for (std::size_t i = 0; i < count; ++i) {
        KeyBytes keys;
        key_decoder_feed(q.decoder, bytes[i], keys);
        queue_keys(q, keys);
    }
}

bool key_queue_timeout_due(const KeyQueue& q, uint64_t now_ms) {
    return key_decoder_waiting(q.decoder) && now_ms - q.last_byte_ms >= key_escape_timeout_ms;
}

void key_queue_check_timeout(KeyQueue& q, uint64_t now_ms) {
    if (!key_queue_timeout_due(q, now_ms)) return;
    KeyBytes keys;
    key_decoder_timeout(q.decoder, keys);
    queue_keys(q, keys);
}

uint8_t key_queue_take(KeyQueue& q) {
    if (q.count == 0) return 0;
    const uint8_t key = q.keys[q.head];
    q.head = (q.head + 1) % key_queue_room;
    --q.count;
    return key;
}

int key_queue_wake_ms(const KeyQueue& q, uint64_t now_ms) {
    return key_decoder_wake_ms(q.decoder, q.last_byte_ms, now_ms);
}
