// The two PCBoard drop files: one 128-byte record each, read by byte offset.
// PCBOARD.SYS is the older layout (minutes as interpreter floating-point
// numbers), PCBoard.Sys the newer one. Both are opened for reading and
// writing (nothing is written), so a file marked read-only counts as missing;
// a record shorter than 128 bytes is a read past the end (error 100).
//
// PCBOARD.SYS record, older layout, 128 bytes:
//
//   OFFSET  SIZE  DESCRIPTION
//        0    10  Not read
//       10     1  Speed, first character: '1', '2', '4', '9'; 'L' local
//       11     1  Speed, second character: "12" 1200, "19" 19200
//       12     2  Not read
//       14    25  User name: first and last, blank or NUL between them
//       39    18  Not read
//       57     1  Graphics: '0' plain text, any other ANSI
//       58    14  Not read
//       72     4  Time X: seconds, MBF single precision
//       76     4  Time Z: seconds, MBF single precision
//       80     4  Time Y: seconds, MBF single precision; the minutes left
//                 are (X - Y + Z) / 60
//       84    44  Not read
//
// PCBoard.Sys record, newer layout, 128 bytes:
//
//   OFFSET  SIZE  DESCRIPTION
//        0    11  Not read
//       11     1  Graphics: 'Y' ANSI; 'N', '7' and any other plain text
//       12     1  Not read
//       13     5  Speed: bit/s as text, blanks after it
//       18     5  Local: "Local" for a local call
//       23     2  Not read
//       25    15  First name
//       40    44  Not read
//       84    25  Full name: the last name after its first blank
//      109     2  Minutes left: 16-bit little-endian
//      111    14  Not read
//      125     1  COM port: one digit, 0 for none
//      126     1  Not read
//      127     1  Flags: bit 1 RIP (counted for PCB15 only)
#include "door/setup/drop_file_readers.h"
#include "door/setup/drop_files.h"
#include "door/setup/text_rules.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/pure/byte_order.h"

#include <cmath>

namespace {

constexpr std::size_t pcboard_record_size = 128;

struct PcboardRecord {
    uint8_t bytes[pcboard_record_size];
    std::string_view text(std::size_t offset, std::size_t size) const {
        return {reinterpret_cast<const char*>(bytes) + offset, size};
    }
};

PcboardRecord read_pcboard_record(const DoorState& d, const char* file_name, const char* failure) {
    const std::string dos_name = d.drop_file_dir + file_name;
    const OpenedFile opened = files_open(dos_name, FileAccess::read_write);
    if (opened.fd < 0) fail_drop_file(failure, opened);
    PcboardRecord record{};
    const int error = files_read_record(opened.fd, record.bytes, sizeof record.bytes);
    const int close_error = files_close(opened.fd);
    if (error != 0) files_fatal_error(error, dos_name, "reading");
    if (close_error != 0) files_fatal_error(close_error, dos_name, "closing");
    return record;
}

// PCBOARD.SYS, the older layout (the table above).
struct OldLayout {
    static constexpr std::size_t speed_first = 10, speed_second = 11;
    static constexpr std::size_t user_name = 14, user_name_size = 25;
    static constexpr std::size_t graphics = 57;
    static constexpr std::size_t seconds_x = 72, seconds_z = 76, seconds_y = 80;
};

int32_t old_layout_speed(const PcboardRecord& r) {
    const char first = static_cast<char>(r.bytes[OldLayout::speed_first]);
    const char second = static_cast<char>(r.bytes[OldLayout::speed_second]);
    int32_t speed = 300;
    if (first == '1' && second == '2') speed = 1200;
    if (first == '2') speed = 2400;
    if (first == '4') speed = 4800;
    if (first == '9') speed = 9600;
    if (first == '1' && second == '9') speed = 19200;
    return speed;
}

int16_t old_layout_minutes(const PcboardRecord& r) {
    const double x = std::trunc(mbf_value(r.bytes + OldLayout::seconds_x));
    const double z = std::trunc(mbf_value(r.bytes + OldLayout::seconds_z));
    const double y = std::trunc(mbf_value(r.bytes + OldLayout::seconds_y));
    const double minutes = std::round((x - y + z) / 60.0);
    // More than the field can say is 255; less than nothing is no time at all.
    if (minutes > 255) return 255;
    if (minutes < 0) return 0;
    return static_cast<int16_t>(minutes);
}

// PCBoard.Sys, the newer layout (the table above).
struct NewLayout {
    static constexpr std::size_t graphics = 11;
    static constexpr std::size_t speed = 13, speed_size = 5;
    static constexpr std::size_t local = 18, local_size = 5;
    static constexpr std::size_t first_name = 25, first_name_size = 15;
    static constexpr std::size_t full_name = 84, full_name_size = 25;
    static constexpr std::size_t minutes = 109;
    static constexpr std::size_t com_port = 125;
    static constexpr std::size_t flags = 127;
    static constexpr uint8_t rip_flag = 0x02;
};

// Blanks and NUL bytes go from both ends, as long as more than one character remains.
std::string pcboard_name(std::string_view field) {
    auto padding = [](char c) { return c == ' ' || c == '\0'; };
    while (field.size() > 1 && padding(field.front()))
        field.remove_prefix(1);
    while (field.size() > 1 && padding(field.back()))
        field.remove_suffix(1);
    return text_upper(field);
}

// The graphics level before the + 1: Y is ANSI; N, 7 and any other
// character are plain text.
int new_layout_graphics_level(char graphics) {
    return graphics == 'Y' ? 2 : 0;
}

} // namespace

double mbf_value(const uint8_t bytes[4]) {
    const int exponent = bytes[3];
    if (exponent == 0) return 0.0;
    const uint32_t mantissa = static_cast<uint32_t>(bytes[2] | 0x80) << 16 |
                              static_cast<uint32_t>(bytes[1]) << 8 | bytes[0];
    // The mantissa is 1.xxx with its point after the implied top bit (bit 23).
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 129 - 23);
    return bytes[2] & 0x80 ? -value : value;
}

void drop_file_read_pcboard_old(DoorState& d) {
    d.security_level = 0;
    d.local_mode = false;
    const PcboardRecord r =
        read_pcboard_record(d, "PCBOARD.SYS", "Can't read system file PCBOARD.SYS");
    d.connect_speed = old_layout_speed(r);
    if (r.bytes[OldLayout::speed_first] == 'L') d.local_mode = true;
    drop_set_user_name(d, r.text(OldLayout::user_name, OldLayout::user_name_size),
                       std::string_view(" \0", 2));
    d.graphics_mode = r.bytes[OldLayout::graphics] == '0' ? 1 : 3;
    d.minutes_left = old_layout_minutes(r);
}

void drop_file_read_pcboard_new(DoorState& d, DropFileType type) {
    const PcboardRecord r =
        read_pcboard_record(d, "PCBoard.Sys", "... Unable to open pcboard.sys file...");
    int level = new_layout_graphics_level(static_cast<char>(r.bytes[NewLayout::graphics]));

    std::string_view speed = r.text(NewLayout::speed, NewLayout::speed_size);
    while (!speed.empty() && speed.back() == ' ')
        speed.remove_suffix(1);
    d.connect_speed = number_of(speed);
    if (r.text(NewLayout::local, NewLayout::local_size) == "Local") d.connect_speed = 0;

    d.user_first_name = text_cut(
        pcboard_name(r.text(NewLayout::first_name, NewLayout::first_name_size)), name_room);
    const std::string_view full = r.text(NewLayout::full_name, NewLayout::full_name_size);
    const std::size_t blank = full.find(' ');
    d.user_last_name = text_cut(
        pcboard_name(blank == std::string_view::npos ? full : full.substr(blank + 1)), name_room);

    d.minutes_left = static_cast<int16_t>(le_u16(r.bytes + NewLayout::minutes));
    d.com_port = static_cast<uint8_t>(number_of(r.text(NewLayout::com_port, 1)));
    if (type == DropFileType::pcb15 && (r.bytes[NewLayout::flags] & NewLayout::rip_flag)) level = 4;

    if (d.connect_speed == 0) d.com_port = 0;
    d.graphics_mode = static_cast<uint8_t>(level + 1);
    d.security_level = 50;
    d.local_mode = d.connect_speed == 0 || d.com_port == 0;
}
