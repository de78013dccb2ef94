// Filling a row from a board's own files.
#include "callers/caller_row_fill.h"

#include "callers/caller_log.h"
#include "rows/field_format.h"
#include "platform/files.h"
#include "platform/pure/board_text.h"
#include "platform/pure/cp437.h"

#include <algorithm>
#include <chrono>
#include <utility>

int32_t caller_row_time(int64_t board_seconds) {
    // A time that fits passes through unchanged, date and all; only one outside the 32 bits loses
    // its date.
    if (board_seconds >= INT32_MIN && board_seconds <= INT32_MAX)
        return static_cast<int32_t>(board_seconds);
    int64_t in_day = board_seconds % 86400;
    // The remainder takes the sign of the dividend, so a time before 1970 needs a day added to
    // land in 0 to 86399: 2147483648 gives 11648 (03:14:08), and -2147483649 gives -11649, then
    // 74751 (20:45:51).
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
    // Taken from the arguments, not from the forms above, which are limited to the field's
    // characters.
    row.name_whole_utf8 = std::string(name_utf8);
    row.location_whole_utf8 = std::string(location_utf8);
}

std::string caller_source_path(const std::string& dir, std::string_view file) {
    std::string path = dir;
    if (!file.empty()) path += "/" + std::string(file);
    // Absolute, so that a report names the place whatever the reader's directory.
    return path.empty() ? path : files_full_path(files_linux_path(path));
}

bool caller_text_is_utf8(std::string_view text) {
    return board_text_is_utf8(text);
}

std::string caller_board_text_utf8(std::string_view text) {
    return board_text_utf8(text);
}

uint16_t caller_speed_of_rate(int64_t bits_per_second) {
    // Zero must not pass as a speed, since 0 in a row means a local logon. 28800 becomes 288;
    // 33650 is no whole number of units and turns blank.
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
    const year_month_day date{std::chrono::year{year},
                              std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // The ranges above let 31 April and 29 February of a common year through; this refuses them.
    // On every false return seconds keeps its old value.
    if (!date.ok()) return false;
    // The 64-bit factor keeps the day product from overflowing an int. 1970-01-02 01:00:00 gives
    // 86400 + 3600 = 90000.
    seconds = sys_days{date}.time_since_epoch().count() * int64_t{86400} + hour * 3600 +
              minute * 60 + second;
    return true;
}

void caller_rows_fill(std::span<CallerRow> newest_first, CallerRow (&rows)[caller_slot_count]) {
    const std::size_t count = std::min<std::size_t>(newest_first.size(), caller_slot_count);
    for (std::size_t slot = 0; slot < count; ++slot) {
        // Reverses the order while moving the rows out of the source: of twelve calls, slot 0
        // takes index 8, slot 8 takes index 0, and 9 to 11 are dropped. Slots past count are not
        // touched.
        rows[slot] = std::move(newest_first[count - 1 - slot]);
        make_row_texts(rows[slot]);
    }
}
