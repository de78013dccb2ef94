// One of the nine caller slots: the fields copied from a caller-log record
// and the display texts made from them. A slot whose name is empty is free
// and is never shown.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t row_offset_unknown = INT32_MIN;

// A network call's speed: no entry of the speed table, so its column is blank
// and the row is never taken for a local logon.
constexpr uint16_t caller_speed_unknown = 0xFFFF;

struct CallerRow {
    std::string name;     // at most 35 characters
    std::string location; // at most 25 characters
    // The same texts for a UTF-8 terminal, character for character, when the
    // board wrote them in UTF-8 (letters CP437 lacks kept); empty when the
    // CP437 text is all there is.
    std::string name_utf8;
    std::string location_utf8;
    // The board's own texts whole, in UTF-8, for the lists made for a web
    // site: not cut to a field's room; empty when the row came from CP437
    // texts only.
    std::string name_whole_utf8;
    std::string location_whole_utf8;
    uint16_t speed = 0;     // units of 100 bit/s; 0 = a local logon
    uint8_t line = 0;       // the BBS line (node)
    int32_t login_time = 0; // seconds since 1970-01-01 on the BBS's clock
    int32_t logoff_time = 0;
    uint8_t flags = 0; // bit 0 download ... bit 7 hung up
    // Seconds east of UTC of the board's clock at the call, where the
    // board's data says it; else row_offset_unknown.
    int32_t utc_offset = row_offset_unknown;

    std::string line_text;         // " 1" ... "27", or empty
    std::string speed_text;        // five characters, "Loc.", or empty
    std::string login_hour_text;   // " 0" ... "23"
    std::string login_minute_text; // "00" ... "59"
    std::string logoff_hour_text;
    std::string logoff_minute_text;

    bool operator==(const CallerRow&) const = default;
};

constexpr int caller_slot_count = 9;

// The bits of a row's flags, bit 0 first: what the caller did during the
// call (their letters are field_format.h's flag_letters).
constexpr uint8_t flag_download = 0x01;       // D
constexpr uint8_t flag_upload = 0x02;         // U
constexpr uint8_t flag_read_messages = 0x04;  // R
constexpr uint8_t flag_wrote_messages = 0x08; // W
constexpr uint8_t flag_paged_sysop = 0x10;    // P
constexpr uint8_t flag_new_user = 0x20;       // N
constexpr uint8_t flag_used_qwk = 0x40;       // Q
constexpr uint8_t flag_hung_up = 0x80;        // H

// The row's call was a local logon: its speed shows as "Loc.".
inline bool caller_row_is_local(const CallerRow& row) {
    return row.speed_text == "Loc.";
}
