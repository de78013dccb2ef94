// CP437 and Unicode. Every byte 0-255 has a glyph: the low bytes are the PC's
// symbols (0x01 the smiling face, 0x1B the left arrow, 0x1E and 0x1F the
// triangles), 0x7F the house, 0x80-0xFF the accented letters, box drawing and
// maths signs; 0x00 shows as a blank. A terminal is never sent a byte of the
// picture as a control character: it gets the glyph's UTF-8 instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The UTF-8 bytes of the glyph of a CP437 byte.
std::string_view cp437_to_utf8(uint8_t byte);

// BEL, BS, LF, CR and ESC: the bytes of the door's text that stay the
// controls they are on every terminal (its bells, line ends and sequences)
// rather than being drawn as their glyphs.
bool cp437_is_door_control(uint8_t byte);

// A text for a caller whose line cannot carry the glyphs of the bytes below
// 0x20 (a BBS that takes them for controls): each such glyph as one
// look-alike byte from 0x20 up (the triangles 0x1E and 0x1F as "^" and "v",
// 0x10 and 0x11 as ">" and "<", the faces as "o", 0x00 as a blank), one byte
// for one, so that nothing moves; the door's controls stay as they are.
std::string cp437_text_low_glyphs_replaced(std::string_view text);

// A text for a caller's UTF-8 terminal: every byte as its glyph's UTF-8,
// except BEL, BS, LF, CR and ESC, which stay the controls they are (the
// door's own bells, line ends and sequences).
std::string cp437_text_to_utf8(std::string_view text);

// The CP437 byte of a Unicode code point, or -1 when CP437 has none. Code
// points 0-0x7F are their own bytes (controls included); the glyphs of the
// low bytes and 0x7F map back to them, and a few look-alikes (Greek beta for
// sharp s, micro sign for mu, ohm for omega) map to the glyph they resemble.
int cp437_from_unicode(char32_t code_point);

// A UTF-8 text from outside (a BBS's database, a caller's own alias) as CP437,
// glyph for glyph, cut to room columns. A letter CP437 has no glyph for is
// shown as its look-alike (look_alikes.h: Ł as L, œ as oe, which takes two
// columns and is cut whole or not at all); one with no look-alike, a
// malformed sequence and every control character (C0, DEL, C1) become "?";
// so does a glyph whose byte a terminal would take for a control (the left
// arrow is ESC's byte): the text holds no byte below 0x20 and no 0x7F.
std::string cp437_from_utf8_text(std::string_view utf8, std::size_t room);

// Such a text in two forms of the same characters, for two kinds of screen:
// cp437 as cp437_from_utf8_text makes it, and utf8 for a UTF-8 terminal,
// which keeps each character a terminal draws in one column as it came
// (letters CP437 lacks, such as the L with stroke, too), has the ASCII
// look-alike or "?" where the CP437 form has one for anything else
// (controls, malformed bytes, wide, combining and right-to-left characters),
// and ends in blanks where the CP437 form spells a letter out in more
// columns than the letter takes: both take the same columns.
struct Cp437TextForms {
    std::string cp437;
    std::string utf8;
};
Cp437TextForms cp437_forms_from_utf8_text(std::string_view utf8, std::size_t room);

// Appends the UTF-8 form of a code point (U+FFFD for one that has none).
void utf8_append(std::string& out, char32_t code_point);

constexpr char32_t utf8_replacement = 0xFFFD;

// An incremental UTF-8 decoder: bytes go in one at a time (as they arrive from
// a terminal), code points come out when complete. A malformed sequence
// (a stray continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF, a sequence broken off by a new start) comes out as U+FFFD.
struct Utf8Decoder {
    char32_t code_point = 0; // the bits gathered so far
    int pending = 0;         // continuation bytes still expected
    int length = 0;          // bytes of the sequence under way
};

// Feeds one byte; puts 0, 1 or 2 code points into out and returns how many
// (2 when a byte breaks off a sequence and is a character itself).
int utf8_decoder_feed(Utf8Decoder& decoder, uint8_t byte, char32_t out[2]);
// Ends a sequence left unfinished (the input has paused or ended): true and
// U+FFFD in out when one was under way.
bool utf8_decoder_flush(Utf8Decoder& decoder, char32_t& out);
// A whole text; an unfinished sequence at its end comes out as U+FFFD.
std::u32string utf8_decode(std::string_view text);
// The first count code points of a text, decoded as utf8_decode does; the
// bytes after them are not looked at.
std::u32string utf8_decode_first(std::string_view text, std::size_t count);
