// Filling a row from a board's own files.
#include "program/caller_row_fill.h"

#include "program/caller_log.h"
#include "model/field_format.h"
#include "platform/pure/cp437.h"
#include "platform/files.h"

#include <chrono>
#include <utility>

int32_t caller_row_time(int64_t board_seconds) {
    if (board_seconds >= INT32_MIN && board_seconds <= INT32_MAX)
        return static_cast<int32_t>(board_seconds);
    int64_t in_day = board_seconds % 86400;
    return static_cast<int32_t>(in_day < 0 ? in_day + 86400 : in_day);
}

void caller_row_set_texts(CallerRow& row, std::string_view name_utf8,
                          std::string_view location_utf8) {
    Cp437TextForms name = cp437_forms_from_utf8_text(name_utf8, caller_name_max);
    Cp437TextForms location = cp437_forms_from_utf8_text(location_utf8, caller_location_max);
    row.name = std::move(name.cp437);
    row.name_utf8 = std::move(name.utf8);
    row.location = std::move(location.cp437);
    row.location_utf8 = std::move(location.utf8);
    row.name_whole_utf8 = std::string(name_utf8);
    row.location_whole_utf8 = std::string(location_utf8);
}

std::string caller_source_path(const std::string& dir, std::string_view file) {
    std::string path = dir;
    if (!file.empty()) path += "/" + std::string(file);
    // Absolute, so that a report names the place whatever the reader's directory.
    return path.empty() ? path : files_full_path(files_linux_path(path));
}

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
        if (n != 1 || (out[0] == utf8_replacement && text.substr(start, i + 1 - start) != "\xEF\xBF\xBD"))
            return std::string_view::npos;
        if (out[0] >= 0x80) high = true;
    }
    return decoder.pending == 0 ? text.size() : start;
}

} // namespace

bool caller_text_is_utf8(std::string_view text) {
    bool high = false;
    return utf8_whole_length(text, high) != std::string_view::npos && high;
}

std::string caller_board_text_utf8(std::string_view text) {
    bool high = false;
    const std::size_t whole = utf8_whole_length(text, high);
    if (whole != std::string_view::npos && high) return std::string(text.substr(0, whole));
    return cp437_text_to_utf8(text);
}

uint32_t caller_u32_le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t caller_speed_of_rate(int64_t bits_per_second) {
    if (bits_per_second <= 0 || bits_per_second % 100 != 0 || bits_per_second / 100 > 0xFFFF)
        return caller_speed_unknown;
    const auto speed = static_cast<uint16_t>(bits_per_second / 100);
    return speed_text_of(speed).empty() ? caller_speed_unknown : speed;
}

bool caller_board_seconds_of(int year, int month, int day, int hour, int minute, int second,
                             int64_t& seconds) {
    using namespace std::chrono;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return false;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return false;
    seconds = sys_days{date}.time_since_epoch().count() * int64_t{86400} + hour * 3600 + minute * 60 +
              second;
    return true;
}
