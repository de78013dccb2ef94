// The sysop terminal's bytes to BIOS keys: the sequences of each terminal, the
// lone ESC, UTF-8 letters, and unknown sequences dropped whole.
#include "platform/pure/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The key bytes a run of terminal bytes gives, with a timeout at the end when
// `pause` (no further byte comes).
std::string decode(const std::string& bytes, bool pause = true) {
    // A decoder made anew for each call, so no case inherits a sequence that an earlier one left
    // unfinished.
    KeyDecoder decoder;
    std::string keys;
    // The length comes from `count`, not from a terminator: an extended key starts with a zero
    // byte, and an append that took the bytes as a C string would lose it.
    auto take = [&](const KeyBytes& out) {
        keys.append(reinterpret_cast<const char*>(out.bytes), static_cast<std::size_t>(out.count));
    };
    for (char c : bytes) {
        // Empty for each byte, so what is taken after the call is only what this byte completed.
        KeyBytes out;
        // `char` may be signed, so a UTF-8 byte such as 0xC3 can be negative here; the cast hands
        // it over as 195.
        key_decoder_feed(decoder, static_cast<uint8_t>(c), out);
        take(out);
    }
    // Bytes the decoder still holds go away with it unless the timeout runs: a lone ESC comes out
    // as a key only through this branch.
    if (pause) {
        KeyBytes out;
        key_decoder_timeout(decoder, out);
        take(out);
    }
    return keys;
}

// An extended key is two bytes, zero and then the scan code. The braces build the string from a
// list of characters, so the leading zero counts: scan(0x48) has length 2.
std::string scan(uint8_t code) {
    return std::string{'\0', static_cast<char>(code)};
}
// Good for F1 to F10 only: f(1) is 0x3B and f(10) is 0x44. F11 does not continue the row, which is
// why the table spells it scan(0x85).
std::string f(int n) {
    return scan(static_cast<uint8_t>(0x3A + n));
}

// Shared by the tables of this file; `terminal` is only the label in the failure trace, and in the
// later tables it names the situation instead.
struct Case {
    const char* terminal;
    std::string bytes;
    std::string keys;
};

// Modifiers are expected to vanish: shift-F1 gives the same two bytes as F1, and ctrl-up the same
// as up.
TEST(KeyDecoder, TheSequencesOfEachTerminal) {
    // Near twins need care when the decoder changes. ESC [ A is up but ESC [ [ A is F1, so a
    // second bracket must not end the sequence. The numbers have gaps as well: F5 is 15 and F6 is
    // 17, so no single offset turns them into keys.
    const Case cases[] = {
        {"xterm F1", "\x1bOP", f(1)},
        {"xterm F2", "\x1bOQ", f(2)},
        {"xterm F3", "\x1bOR", f(3)},
        {"xterm F4", "\x1bOS", f(4)},
        {"xterm F5", "\x1b[15~", f(5)},
        {"xterm F6", "\x1b[17~", f(6)},
        {"xterm F7", "\x1b[18~", f(7)},
        {"xterm F8", "\x1b[19~", f(8)},
        {"xterm F9", "\x1b[20~", f(9)},
        {"xterm F10", "\x1b[21~", f(10)},
        {"xterm F11", "\x1b[23~", scan(0x85)},
        {"xterm shift-F1", "\x1b[1;2P", f(1)},
        {"xterm ctrl-F7", "\x1b[18;5~", f(7)},
        {"old xterm shift-F2", "\x1bO2Q", f(2)},
        {"xterm up", "\x1b[A", scan(0x48)},
        {"xterm down", "\x1b[B", scan(0x50)},
        {"xterm right", "\x1b[C", scan(0x4D)},
        {"xterm left", "\x1b[D", scan(0x4B)},
        {"xterm up, application mode", "\x1bOA", scan(0x48)},
        {"xterm left, application mode", "\x1bOD", scan(0x4B)},
        {"xterm ctrl-up", "\x1b[1;5A", scan(0x48)},
        {"xterm home", "\x1b[H", scan(0x47)},
        {"xterm end", "\x1b[F", scan(0x4F)},
        {"xterm home, application mode", "\x1bOH", scan(0x47)},
        {"xterm end, application mode", "\x1bOF", scan(0x4F)},
        {"xterm insert", "\x1b[2~", scan(0x52)},
        {"xterm delete", "\x1b[3~", scan(0x53)},
        {"xterm page up", "\x1b[5~", scan(0x49)},
        {"xterm page down", "\x1b[6~", scan(0x51)},
        {"xterm shift-tab", "\x1b[Z", scan(0x0F)},
        {"rxvt F1", "\x1b[11~", f(1)},
        {"rxvt F2", "\x1b[12~", f(2)},
        {"rxvt F3", "\x1b[13~", f(3)},
        {"rxvt F4", "\x1b[14~", f(4)},
        {"rxvt F10", "\x1b[21~", f(10)},
        {"rxvt ctrl-F1", "\x1b[11^", f(1)},
        {"rxvt home", "\x1b[7~", scan(0x47)},
        {"rxvt end", "\x1b[8~", scan(0x4F)},
        {"rxvt shift-insert", "\x1b[2$", scan(0x52)},
        {"rxvt shift-up", "\x1b[a", scan(0x48)},
        {"rxvt ctrl-right", "\x1bOc", scan(0x4D)},
        {"tmux/screen home", "\x1b[1~", scan(0x47)},
        {"tmux/screen end", "\x1b[4~", scan(0x4F)},
        {"tmux/screen F1", "\x1bOP", f(1)},
        {"Linux console F1", "\x1b[[A", f(1)},
        {"Linux console F2", "\x1b[[B", f(2)},
        {"Linux console F3", "\x1b[[C", f(3)},
        {"Linux console F4", "\x1b[[D", f(4)},
        {"Linux console F5", "\x1b[[E", f(5)},
        {"Linux console F6", "\x1b[17~", f(6)},
        {"Linux console home", "\x1b[1~", scan(0x47)},
        {"Linux console delete", "\x1b[3~", scan(0x53)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        EXPECT_EQ(decode(c.bytes), c.keys);
        // Without the timeout the key must come with the last byte itself. A decoder that held a
        // finished sequence until the pause would pass the line above and fail here.
        EXPECT_EQ(decode(c.bytes, false), c.keys); // complete without waiting
    }
}

// UTF-8 letters become their single CP437 byte, and those without one give nothing. The overlong
// form E0 83 A9 would work out to U+00E9, the e acute, so the empty result shows that the form is
// refused, not merely unmapped.
TEST(KeyDecoder, CharactersEnterBackspaceAndTheLoneEscape) {
    // The NUL case gives its length because the literal would otherwise end at the zero. Some
    // literals are split before the letter a because it is a hex digit and would be read as part
    // of the escape.
    const Case cases[] = {
        {"letters", "Ab1", "Ab1"},
        {"DEL is backspace", "\x7f", "\b"},
        {"backspace", "\b", "\b"},
        {"Enter", "\r", "\r"},
        {"Enter as LF", "\n", "\r"},
        {"control bytes pass", "\x01\x0e\x03", "\x01\x0e\x03"},
        {"NUL is no key", std::string("\0a", 2), "a"},
        {"lone ESC after the pause", "\x1b", "\x1b"},
        {"ESC ESC", "\x1b\x1b", "\x1b\x1b"},
        {"ESC then Enter", "\x1b\r", "\x1b\r"},
        {"keys around a sequence", "ab\x1b[Acd", "ab" + scan(0x48) + "cd"},
        {"two sequences back to back", "\x1bOP\x1b[21~", f(1) + f(10)},
        {"UTF-8 e acute", "\xc3\xa9", "\x82"},
        {"UTF-8 u diaeresis", "\xc3\xbc", "\x81"},
        {"UTF-8 box line", "\xe2\x94\x80", "\xc4"},
        {"UTF-8 beside letters", "a\xc3\xa9z", "a\x82z"},
        {"UTF-8 without a CP437 byte",
         "\xe2\x82\xac"
         "a",
         "a"},
        {"UTF-8 overlong form", "\xe0\x83\xa9", ""},
        {"UTF-8 surrogate", "\xed\xa0\x80", ""},
        {"UTF-8 broken off",
         "\xc3"
         "a",
         "a"},
        {"UTF-8 stray continuation",
         "\xa9"
         "a",
         "a"},
        {"UTF-8 unfinished at the pause", "\xe2\x94", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        // The pause is always included, since a lone ESC and an unfinished character are settled
        // only by it.
        EXPECT_EQ(decode(c.bytes), c.keys);
    }
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
    // The x behind most sequences marks where the drop must end: stop too early and parts of the
    // sequence show up as letters, too late and the x is gone. A byte that breaks a sequence off
    // is still handled itself, so ESC [ 1 2 and then Enter gives Enter alone.
    const Case cases[] = {
        {"unknown function number", "\x1b[99~x", "x"},
        {"cursor position report", "\x1b[24;80Rx", "x"},
        {"private parameters", "\x1b[?1;2cx", "x"},
        {"mouse report in SGR form", "\x1b[<0;10;20Mx", "x"},
        {"focus in", "\x1b[Ix", "x"},
        {"unknown SS3 key", "\x1bOzx", "x"},
        {"unknown Linux console key", "\x1b[[Zx", "x"},
        {"Alt and a letter", "\x1bxy", "y"},
        {"a sequence too long for its room", "\x1b[" + std::string(40, '1') + "~x", "x"},
        {"unfinished at the pause", "\x1b[1", ""},
        {"ESC [ alone at the pause", "\x1b[", ""},
        {"broken off by a new sequence", "\x1b[1\x1bOP", f(1)},
        {"broken off by Enter", "\x1b[12\r", "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        EXPECT_EQ(decode(c.bytes), c.keys);
    }
}

TEST(KeyDecoder, WaitsOnlyWhileASequenceOrCharacterIsUnderWay) {
    KeyDecoder decoder;
    KeyBytes out;
    // At rest the decoder waits for nothing, so a caller needs no timeout between keys.
    EXPECT_FALSE(key_decoder_waiting(decoder));
    for (char c : std::string("\x1b[1"))
        key_decoder_feed(decoder, static_cast<uint8_t>(c), out);
    EXPECT_TRUE(key_decoder_waiting(decoder));
    EXPECT_EQ(out.count, 0);
    // The rest arrives in a later read.
    for (char c : std::string("5~"))
        key_decoder_feed(decoder, static_cast<uint8_t>(c), out);
    EXPECT_FALSE(key_decoder_waiting(decoder));
    // Nothing was stored before the tilde arrived, so the pair for F5 starts at the first byte
    // although `out` served all five calls.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.bytes), 2), f(5));

    KeyBytes half;
    // 0xC3 opens a two-byte character, which counts as waiting just as an unfinished escape
    // sequence does.
    key_decoder_feed(decoder, 0xC3, half);
    EXPECT_TRUE(key_decoder_waiting(decoder));
    key_decoder_feed(decoder, 0xA9, half);
    EXPECT_FALSE(key_decoder_waiting(decoder));
    EXPECT_EQ(half.count, 1);
    EXPECT_EQ(half.bytes[0], 0x82);
}

} // namespace
