// CP437 glyphs as Unicode, both ways, and a small UTF-8 decoder.
#include "platform/pure/cp437.h"

#include "platform/pure/look_alikes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The glyph of every CP437 byte; 0x00 is a blank, 0xFF the no-break space.
constexpr char32_t glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Look-alikes that terminals and keyboards send for some of the glyphs.
constexpr std::pair<char32_t, uint8_t> look_alikes[] = {
    {0x03B2, 0xE1}, // Greek small beta for sharp s
    {0x03BC, 0xE6}, // Greek small mu for the micro sign
    {0x2126, 0xEA}, // ohm sign for capital omega
    {0x2205, 0xED}, // empty set for phi
    {0x03D5, 0xED}, // phi symbol
    {0x2208, 0xEE}, // element of for epsilon
    {0x220A, 0xEE}, // small element of
    {0x2211, 0xE4}, // n-ary sum for capital sigma
};

// The look-alike from 0x20 up of the glyph of each byte below 0x20, for a
// line that would take the byte for a control. The door's own controls (BEL,
// BS, LF, CR, ESC) never reach the table; theirs are shown for completeness.
constexpr char low_look_alikes[0x20] = {
    ' ', 'o', 'o', '*', '*', '*', '*', '.', // blank, faces, the suits, bullet
    '#', 'o', '#', 'o', '+', '*', '*', '*', // inverse bullet, circles, male, female, notes, sun
    '>', '<', '|', '!', 'P', 'S', '_', '|', // pointers, arrows, pilcrow, section, bar
    '^', 'v', '>', '<', 'L', '-', '^', 'v', // arrows, right angle, two-way arrow, triangles
};

struct Utf8Glyph {
    char bytes[4];
    uint8_t length;
};

constexpr Utf8Glyph encode(char32_t c) {
    Utf8Glyph g{};
    if (c < 0x80) {
        g.bytes[0] = static_cast<char>(c);
        g.length = 1;
    } else if (c < 0x800) {
        g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        g.length = 2;
    } else {
        g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        g.length = 3;
    }
    return g;
}

constexpr std::array<Utf8Glyph, 256> make_utf8_glyphs() {
    std::array<Utf8Glyph, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = encode(glyphs[i]);
    return table;
}

constexpr std::array<Utf8Glyph, 256> utf8_glyphs = make_utf8_glyphs();

// Code points above 0x7F with their bytes, sorted for a binary search.
struct ReverseEntry {
    char32_t code_point;
    uint8_t byte;
};

struct ReverseTable {
    std::array<ReverseEntry, 256 + std::size(look_alikes)> entries{};
    std::size_t count = 0;
};

ReverseTable make_reverse_table() {
    ReverseTable t;
    for (int i = 0; i < 256; ++i)
        if (glyphs[i] >= 0x80) t.entries[t.count++] = {glyphs[i], static_cast<uint8_t>(i)};
    for (auto [code_point, byte] : look_alikes)
        t.entries[t.count++] = {code_point, byte};
    std::sort(
        t.entries.begin(), t.entries.begin() + static_cast<std::ptrdiff_t>(t.count),
        [](const ReverseEntry& a, const ReverseEntry& b) { return a.code_point < b.code_point; });
    return t;
}

} // namespace

std::string_view cp437_to_utf8(uint8_t byte) {
    const Utf8Glyph& g = utf8_glyphs[byte];
    return {g.bytes, g.length};
}

bool cp437_is_door_control(uint8_t byte) {
    return byte == 7 || byte == 8 || byte == 10 || byte == 13 || byte == 27;
}

std::string cp437_text_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (cp437_is_door_control(byte))
            out += c;
        else
            out += cp437_to_utf8(byte);
    }
    return out;
}

std::string cp437_text_low_glyphs_replaced(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 && !cp437_is_door_control(byte)) c = low_look_alikes[byte];
    }
    return out;
}

int cp437_from_unicode(char32_t code_point) {
    if (code_point < 0x80) return static_cast<int>(code_point);
    static const ReverseTable table = make_reverse_table();
    auto begin = table.entries.begin();
    auto end = begin + static_cast<std::ptrdiff_t>(table.count);
    auto it = std::lower_bound(begin, end, code_point,
                               [](const ReverseEntry& e, char32_t c) { return e.code_point < c; });
    if (it == end || it->code_point != code_point) return -1;
    return it->byte;
}

namespace {

// The CP437 form of a code point: its byte (also put in byte_room); for one
// CP437 lacks, its look-alike, else "?"; "?" for every control and glyph of
// a control byte.
std::string_view cp437_text_of(char32_t c, char& byte_room) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return "?";
    const int byte = cp437_from_unicode(c);
    if (byte < 0) {
        const std::string_view look_alike = cp437_look_alike(c);
        return look_alike.empty() ? "?" : look_alike;
    }
    if (byte < 0x20 || byte == 0x7F) return "?";
    byte_room = static_cast<char>(byte);
    return {&byte_room, 1};
}

// Code points that a terminal draws in one column, left to right, as
// themselves, beyond those CP437 has: Latin, Greek and Cyrillic letters
// (their combining marks and the soft hyphen left out), the dashes and
// quotation marks, the currency signs.
bool one_column_letter(char32_t c) {
    return (c >= 0x00A0 && c <= 0x02FF && c != 0x00AD) || (c >= 0x0370 && c <= 0x0482) ||
           (c >= 0x048A && c <= 0x052F) || (c >= 0x1E00 && c <= 0x1FFF) ||
           (c >= 0x2010 && c <= 0x2027) || (c >= 0x20A0 && c <= 0x20BF);
}

} // namespace

std::string cp437_from_utf8_text(std::string_view utf8, std::size_t room) {
    return cp437_forms_from_utf8_text(utf8, room).cp437;
}

Cp437TextForms cp437_forms_from_utf8_text(std::string_view utf8, std::size_t room) {
    Cp437TextForms forms;
    std::size_t columns = 0;                           // of the UTF-8 form
    for (char32_t c : utf8_decode_first(utf8, room)) { // each takes a column at least
        char byte = 0;
        const std::string_view shown = cp437_text_of(c, byte);
        // A look-alike spelled out takes its columns whole or not at all.
        if (forms.cp437.size() + shown.size() > room) break;
        forms.cp437 += shown;
        if (byte != 0 || one_column_letter(c)) {
            utf8_append(forms.utf8, c);
        } else {
            forms.utf8 += shown; // "?", or a look-alike in ASCII
            columns += shown.size() - 1;
        }
        ++columns;
    }
    // The UTF-8 form ends in the column where the CP437 form ends.
    forms.utf8.append(forms.cp437.size() - columns, ' ');
    return forms;
}

void utf8_append(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = utf8_replacement;
    if (c < 0x10000) {
        Utf8Glyph g = encode(c);
        out.append(g.bytes, g.length);
        return;
    }
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

namespace {

// The smallest code point a sequence of each length may hold; less is an
// overlong form.
constexpr char32_t utf8_minimum[5] = {0, 0, 0x80, 0x800, 0x10000};

bool utf8_valid(char32_t c, int length) {
    return c >= utf8_minimum[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// A byte that begins something: a character, or a sequence of 2-4 bytes.
int utf8_start(Utf8Decoder& d, uint8_t byte, char32_t* out) {
    if (byte < 0x80) {
        out[0] = byte;
        return 1;
    }
    int length = byte >= 0xF0 && byte <= 0xF4  ? 4
                 : byte >= 0xE0 && byte < 0xF0 ? 3
                 : byte >= 0xC2 && byte < 0xE0 ? 2
                                               : 0;
    if (length == 0) { // a stray continuation byte, or one that never starts a sequence
        out[0] = utf8_replacement;
        return 1;
    }
    d.length = length;
    d.pending = length - 1;
    d.code_point = byte & (0x7F >> length);
    return 0;
}

} // namespace

int utf8_decoder_feed(Utf8Decoder& d, uint8_t byte, char32_t out[2]) {
    if (d.pending == 0) return utf8_start(d, byte, out);
    if ((byte & 0xC0) != 0x80) { // broken off: the byte starts afresh
        d = Utf8Decoder{};
        out[0] = utf8_replacement;
        return 1 + utf8_start(d, byte, out + 1);
    }
    d.code_point = (d.code_point << 6) | (byte & 0x3F);
    if (--d.pending > 0) return 0;
    out[0] = utf8_valid(d.code_point, d.length) ? d.code_point : utf8_replacement;
    d = Utf8Decoder{};
    return 1;
}

bool utf8_decoder_flush(Utf8Decoder& d, char32_t& out) {
    if (d.pending == 0) return false;
    d = Utf8Decoder{};
    out = utf8_replacement;
    return true;
}

std::u32string utf8_decode(std::string_view text) {
    return utf8_decode_first(text, std::u32string::npos);
}

std::u32string utf8_decode_first(std::string_view text, std::size_t count) {
    std::u32string result;
    Utf8Decoder d;
    char32_t out[2];
    for (std::size_t i = 0; i < text.size() && result.size() < count; ++i) {
        const int n = utf8_decoder_feed(d, static_cast<uint8_t>(text[i]), out);
        result.append(out, std::min(static_cast<std::size_t>(n), count - result.size()));
    }
    char32_t last;
    if (result.size() < count && utf8_decoder_flush(d, last)) result += last;
    return result;
}
