// What the drop-file readers share: the layout tables of the text formats and
// the one reader that walks them, and each format's reader. Only the
// drop_file*.cpp files use this header; door start-up calls read_drop_file.
#pragma once

#include "door/state/door_state.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// A text drop file as read: lines numbered from 1; a line past the end of
// the file is empty.
struct DropFileLines {
    DoorState& d;
    std::vector<std::string> lines;
    std::string file_name; // as the door names it, for a setup error
    int line_number = 0;   // the line the layout's use is given now
    const std::string& line(int number) const;
};

// The number of the line being used, for a field whose range is min..max (a
// line that is no number gives 0). A number outside the range ends the
// program with a setup error naming the file, the line and what it holds.
int64_t drop_number(const DropFileLines& read, std::string_view text, const char* what, int64_t min,
                    int64_t max);

// One row of a format's layout: the line, what the BBS writes there, and how
// the door uses it (null: read and not used). Lines not listed are skipped.
struct DropLine {
    int number;
    const char* content;
    void (*use)(DropFileLines& read, const std::string& line);
};

struct TextFormat {
    const char* file_name;            // as the format names it; found in any letter case
    const char* opening_line;         // on the local screen before opening; null for none
    const char* failure;              // the setup error when the file cannot be opened
    void (*before)(DoorState& d);     // fields set before the file is read; may be null
    std::span<const DropLine> layout; // in line order
};

// The most of a text drop file that is read: far more than the longest
// format's lines can fill. A larger file is read that far, and the rest is
// ignored with a note in the door's log.
constexpr uint64_t drop_file_read_max = 64 * 1024;

// Writes the opening line, opens drop_file_dir + the format's name (or
// file_name when it is given), reads the lines the layout names from its
// first drop_file_read_max bytes, closes the file and applies the layout.
// Ends the program when the file cannot be opened or read.
void drop_file_read_text(DoorState& d, const TextFormat& format, std::string_view file_name = {},
                         std::string_view failure = {});

// Field uses shared by several layouts. A number outside its field's range
// is a setup error (drop_number), never kept in its low bits.
void drop_use_speed(DropFileLines& read, const std::string& line);
void drop_use_com_port(DropFileLines& read, const std::string& line);
void drop_use_security_level(DropFileLines& read, const std::string& line);
void drop_use_minutes_left(DropFileLines& read, const std::string& line);
void drop_use_node(DropFileLines& read, const std::string& line);
// split_name with the blank, after the line is turned to upper case.
void drop_use_upper_user_name(DropFileLines& read, const std::string& line);
void drop_use_user_name(DropFileLines& read, const std::string& line);
void drop_use_user_first_name(DropFileLines& read, const std::string& line);
void drop_use_user_last_name(DropFileLines& read, const std::string& line);
// The texts the door only passes on (to the caller log's recorder), as written.
void drop_use_user_other_name(DropFileLines& read, const std::string& line);
void drop_use_user_location(DropFileLines& read, const std::string& line);

// The names split; drop_file_read cuts them to their room once they are CP437.
void drop_set_user_name(DoorState& d, std::string_view text, std::string_view separators);

// The readers.
void drop_file_read_dorinfo(DoorState& d, DropFileType type);
void drop_file_read_pcboard_old(DoorState& d);
void drop_file_read_pcboard_new(DoorState& d, DropFileType type);
void drop_file_read_chain_txt(DoorState& d);
void drop_file_read_info_bbs(DoorState& d);
void drop_file_read_door_sys(DoorState& d);
void drop_file_read_sfdoors_dat(DoorState& d);
void drop_file_read_jumper_dat(DoorState& d);
void drop_file_read_tribbs_sys(DoorState& d);
void drop_file_read_door32_sys(DoorState& d);
