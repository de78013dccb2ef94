// The boards' rule for the texts their callers typed.
#include "platform/pure/board_text.h"

#include "platform/pure/cp437.h"

namespace {

// The length of the text without an incomplete character at its end, or
// npos when the text is no UTF-8 (a stray or broken sequence, an overlong
// form, a surrogate); high := a whole character from U+0080 up was seen.
std::size_t utf8_whole_length(std::string_view text, bool& high) {
    high = false;
    Utf8Decoder decoder;
    std::size_t start = 0; // of the character under way
    char32_t out[2];
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (decoder.pending == 0) start = i;
        const int n = utf8_decoder_feed(decoder, static_cast<uint8_t>(text[i]), out);
        if (n == 0) continue;
        // U+FFFD is also what a malformed sequence gives: only its own three
        // bytes make it a character.
        if (n != 1 ||
            (out[0] == utf8_replacement && text.substr(start, i + 1 - start) != "\xEF\xBF\xBD"))
            return std::string_view::npos;
        if (out[0] >= 0x80) high = true;
    }
    return decoder.pending == 0 ? text.size() : start;
}

} // namespace

bool board_text_is_utf8(std::string_view text) {
    bool high = false;
    return utf8_whole_length(text, high) != std::string_view::npos && high;
}

std::string board_text_utf8(std::string_view text) {
    bool high = false;
    const std::size_t whole = utf8_whole_length(text, high);
    if (whole != std::string_view::npos && high) return std::string(text.substr(0, whole));
    return cp437_text_to_utf8(text);
}

std::string board_text_cp437(std::string_view text, std::size_t room) {
    bool high = false;
    const std::size_t whole = utf8_whole_length(text, high);
    if (whole != std::string_view::npos && high)
        return cp437_from_utf8_text(text.substr(0, whole), room);
    return std::string(text.substr(0, room));
}
