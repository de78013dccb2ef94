// UTF-8 texts from a board's database into CP437, on any bytes: the result
// stays within its room, holds no control byte (below 20h, 7Fh), and is the
// decoded text glyph for glyph: each code point its CP437 byte, or "?". The
// form for UTF-8 terminals has as many characters, each the code point as it
// came or "?" where the CP437 form has one, and no control character.
#include "platform/pure/cp437.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t room = data[0] % 40;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string out = cp437_from_utf8_text(text, room);
    const std::u32string decoded = utf8_decode(text);
    if (out.size() != std::min(room, decoded.size())) std::abort();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte < 0x20 || byte == 0x7F) std::abort();
        const char32_t c = decoded[i];
        const int glyph = c < 0x20 || (c >= 0x7F && c <= 0x9F) ? -1 : cp437_from_unicode(c);
        if (byte != (glyph < 0x20 || glyph == 0x7F ? '?' : glyph)) std::abort();
    }
    const Cp437TextForms forms = cp437_forms_from_utf8_text(text, room);
    const std::u32string shown = utf8_decode(forms.utf8);
    if (forms.cp437 != out || shown.size() != out.size()) std::abort();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] < 0x20 || (shown[i] >= 0x7F && shown[i] <= 0x9F)) std::abort();
        if (shown[i] != decoded[i] && (shown[i] != '?' || out[i] != '?')) std::abort();
    }
    return 0;
}
