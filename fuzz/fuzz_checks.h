// What the fuzz targets check of the rows that a reader makes.
#pragma once

#include <cstddef>
#include <string>

// A row's text within its room, with no control byte (nor DEL) left in it.
inline bool fuzz_text_clean(const std::string& text, std::size_t room) {
    if (text.size() > room) return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}
