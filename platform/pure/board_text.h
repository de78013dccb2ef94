// Texts that a board wrote as its caller typed them: UTF-8 from a UTF-8
// terminal, CP437 from a BBS terminal, side by side in the same files. The
// boards' own rule tells them apart: a text that is valid UTF-8 with at
// least one whole character from U+0080 up is UTF-8 (a character left
// incomplete at its end, where a field's room cut it, does not count against
// it); any other is CP437.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

bool board_text_is_utf8(std::string_view text);

// The text as UTF-8: a UTF-8 one without its incomplete last character, a
// CP437 one glyph for glyph.
std::string board_text_utf8(std::string_view text);

// The text as CP437 within room columns: a UTF-8 one as cp437_from_utf8_text
// makes it (look-alikes for the letters CP437 lacks), a CP437 one cut to room.
std::string board_text_cp437(std::string_view text, std::size_t room);
