// The renderer and the UTF-8 decoder on any bytes. The input, repeated as
// needed, makes two pictures (cells, attributes, cursor, bells); the
// renderer's bytes never hold a control byte of a cell or a broken glyph, and
// an unchanged picture sends nothing. The decoder turns any input into code
// points that encode back to valid UTF-8.
#include "platform/pure/cp437.h"
#include "platform/pure/terminal_render.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void fill(LocalScreen& s, const uint8_t* data, std::size_t size, std::size_t offset) {
    for (int i = 0; i < screen_rows * screen_columns; ++i) {
        std::size_t at = (offset + static_cast<std::size_t>(i) * 2) % size;
        s.cells[i / screen_columns][i % screen_columns] = {data[at], data[(at + 1) % size]};
    }
    s.cursor_x = 1 + data[offset % size] % 100; // out of range too: the renderer clamps
    s.cursor_y = 1 + data[(offset + 1) % size] % 30;
    s.cursor_shape = data[(offset + 2) % size] & 1 ? CursorShape::hidden : CursorShape::underline;
    s.bells = data[(offset + 3) % size] % 3;
}

void check_render(const std::string& bytes) {
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        if ((b < 0x20 && b != 0x1B && b != '\a') || b == 0x7F) std::abort();
    }
    for (char32_t cp : utf8_decode(bytes))
        if (cp == utf8_replacement || (cp >= 0x80 && cp <= 0x9F)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string again;
    for (char32_t cp : utf8_decode(text)) {
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) std::abort();
        utf8_append(again, cp);
    }
    for (char32_t cp : utf8_decode(again))
        if (cp > 0x10FFFF) std::abort();
    if (size == 0) return 0;

    static LocalScreen a, b;
    fill(a, data, size, 0);
    fill(b, data, size, size / 2);
    check_render(terminal_render(nullptr, a));
    check_render(terminal_render(&a, b));
    if (!terminal_render(&b, b).empty()) std::abort();
    return 0;
}
