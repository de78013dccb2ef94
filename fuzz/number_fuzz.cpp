// The number rule on any text, against a second reading of the rule written
// here from its description: blanks, a sign, decimal digits or "$" and
// hexadecimal digits, nothing after them, within a signed 32-bit number;
// anything else is 0. A number read back from its decimal text is itself.
#include "door/setup/text_rules.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int64_t reference_number(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    std::string_view digits = text.substr(i);
    if (digits.empty()) return 0;
    for (char c : digits) {
        bool ok = (c >= '0' && c <= '9') ||
                  (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!ok) return 0;
    }
    // Leading zeros do not count against the room.
    std::size_t nonzero = digits.find_first_not_of('0');
    if (nonzero == std::string_view::npos) return 0;
    digits = digits.substr(nonzero);
    if (digits.size() > 12) return 0;
    int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc{} || end != digits.data() + digits.size()) std::abort();
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return 0;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int32_t value = number_of(text);
    if (value != reference_number(text)) std::abort();
    if (number_of(std::to_string(value)) != value) std::abort();
    // The same text inside a longer buffer: the rule stops at the text's end.
    std::string padded = std::string(text) + "7";
    if (number_of(std::string_view(padded).substr(0, size)) != value) std::abort();
    return 0;
}
