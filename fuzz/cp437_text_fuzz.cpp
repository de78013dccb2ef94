// UTF-8 texts from a board's database into CP437, on any bytes: the result
// stays within its room, holds no control byte (below 20h, 7Fh), and is the
// decoded text character for character: each code point its CP437 byte, its
// look-alike, or "?". The form for UTF-8 terminals takes as many columns,
// each character the code point as it came or the CP437 form's ASCII, and
// holds no control character.
#include "platform/pure/cp437.h"
#include "platform/pure/look_alikes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string expected_text(char32_t c) {
    const int glyph = c < 0x20 || (c >= 0x7F && c <= 0x9F) ? -1 : cp437_from_unicode(c);
    if (glyph >= 0x20 && glyph != 0x7F) return std::string(1, static_cast<char>(glyph));
    if (glyph < 0 && c >= 0x20 && !(c >= 0x7F && c <= 0x9F)) {
        const std::string_view look_alike = cp437_look_alike(c);
        if (!look_alike.empty()) return std::string(look_alike);
    }
    return "?";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t room = data[0] % 40;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string out = cp437_from_utf8_text(text, room);
    const std::u32string decoded = utf8_decode(text);
    if (out.size() > room) std::abort();
    std::string made;
    std::size_t taken = 0;
    for (; taken < decoded.size(); ++taken) {
        const std::string piece = expected_text(decoded[taken]);
        if (made.size() + piece.size() > room) break;
        made += piece;
    }
    if (out != made) std::abort();
    for (char c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) std::abort();
    }
    const Cp437TextForms forms = cp437_forms_from_utf8_text(text, room);
    const std::u32string shown = utf8_decode(forms.utf8);
    if (forms.cp437 != out || shown.size() != out.size()) std::abort();
    for (char32_t c : shown)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) std::abort();
    return 0;
}
