// The line-by-line drop files: DORINFOn.DEF, chain.txt, info.bbs, DOOR.SYS,
// SFDOORS.DAT, JUMPER.DAT and TRIBBS.SYS. Each layout table lists the lines a
// format's reader uses, in file order; every other line is skipped.
#include "door/setup/drop_file_readers.h"
#include "door/setup/drop_files.h"
#include "door/setup/text_rules.h"
#include "platform/pure/board_text.h"

#include <algorithm>

namespace {

// Only ever turns local_mode on: a non-zero value leaves it as it stands. A port or speed of 0
// thus makes the call local whichever comes first, and local_mode has to be cleared before the
// layout is applied.
void set_local_when_zero(DoorState& d, int32_t value) {
    if (value == 0) d.local_mode = true;
}

// The "before" step of JUMPER.DAT and TRIBBS.SYS. Their rows can set local_mode but not clear it,
// so a value left from earlier would stick. Neither layout has a security row, so no row replaces
// the level of 0.
void reset_local_and_security(DoorState& d) {
    d.local_mode = false;
    d.security_level = 0;
}

// DORINFOn.DEF

// One leading blank and every trailing blank go before the number is read.
std::string dorinfo_trimmed(const std::string& line) {
    std::string text = line;
    // Just one blank goes from the front; with two, the second stays in the text handed on.
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// COM1 gives port 1. COM0, or a line under four characters, gives port 0 and so a local call.
void dorinfo_port(DropFileLines& read, const std::string& line) {
    // The port digit is the fourth character, as in COM1; a shorter line has none.
    read.d.com_port = line.size() >= 4 ? static_cast<uint8_t>(number_of(line.substr(3, 1))) : 0;
    set_local_when_zero(read.d, read.d.com_port);
}

// In "2400 BAUD,N,8,1" BAUD stands at 5, so the first 4 characters, "2400", are the word. The test
// for baud >= 1 matters: at position 0, baud - 1 would wrap round and substr would take the whole
// line. A line without BAUD leaves the word empty, even if it reads LOCAL.
void dorinfo_speed(DropFileLines& read, const std::string& line) {
    const std::string upper = text_upper(line);
    const std::size_t baud = upper.find("BAUD");
    // The speed word stands before the blank that precedes BAUD.
    std::string word = baud != std::string::npos && baud >= 1 ? upper.substr(0, baud - 1) : "";
    if (!word.empty() && word[0] == ' ') word.erase(0, 1);
    read.d.connect_speed = number_of(word);
    if (word == "LOCA" || word == "LOCAL") read.d.local_mode = true;
    set_local_when_zero(read.d, read.d.connect_speed);
}

void dorinfo_graphics(DropFileLines& read, const std::string& line) {
    // The level, one or two higher than the number, must fit its 8 bits.
    const int one_more = read.d.dorinfo_one_is_ansi ? 1 : 0;
    const int64_t number =
        drop_number(read, dorinfo_trimmed(line), "graphics number", 0, 254 - one_more);
    // With dorinfo_one_is_ansi a 1 in the file becomes 3, the value the other formats here store
    // for ANSI; without it a 1 becomes 2 and it takes a 2 to reach 3. The largest number accepted,
    // 253 or 254, ends at 255 either way.
    read.d.graphics_mode = static_cast<uint8_t>(number + 1 + one_more);
}

void dorinfo_security(DropFileLines& read, const std::string& line) {
    drop_use_security_level(read, dorinfo_trimmed(line));
}

void dorinfo_minutes(DropFileLines& read, const std::string& line) {
    drop_use_minutes_left(read, dorinfo_trimmed(line));
}

constexpr DropLine dorinfo_layout[] = {
    {1, "board name", nullptr},
    {2, "sysop first name", nullptr},
    {3, "sysop last name", nullptr},
    {4, "COM port, as COM1", dorinfo_port},
    {5, "speed, as 2400 BAUD,N,8,1", dorinfo_speed},
    {7, "user's first name", drop_use_user_first_name},
    {8, "user's last name", drop_use_user_last_name},
    {9, "caller's location", drop_use_user_location},
    {10, "graphics number", dorinfo_graphics},
    {11, "security level", dorinfo_security},
    {12, "minutes left", dorinfo_minutes},
};

// chain.txt

void chain_ansi(DropFileLines& read, const std::string& line) {
    // Exactly "0" is plain text; anything else, an empty line included, counts as ANSI. Both
    // graphics fields are set from the same test so that they agree.
    read.d.graphics_mode = line == "0" ? 1 : 3;
    read.d.ansi_graphics = line != "0";
}

void chain_remote(DropFileLines& read, const std::string& line) {
    // Assigns both ways, so an earlier local_mode doesn't survive this row. Only an exact "0" is
    // local.
    read.d.local_mode = line == "0";
}

void chain_seconds(DropFileLines& read, const std::string& line) {
    // Seconds with a decimal fraction, as 1800.00: the whole seconds are what
    // stands before the point, whatever the width of the fraction.
    const int64_t seconds =
        drop_number(read, std::string_view(line).substr(0, line.find('.')), "seconds left",
                    int64_t{INT16_MIN} * 60, int64_t{INT16_MAX} * 60 + 59);
    // 1800.00 is read as 1800 and gives 30 minutes; 119 seconds give 1, as the division drops the
    // rest. The bounds above make the cast exact: the highest, 32767 * 60 + 59, still divides to
    // 32767, and the lowest to -32768.
    read.d.minutes_left = static_cast<int16_t>(seconds / 60);
}

void chain_board_name(DropFileLines& read, const std::string& line) {
    read.d.bbs_name = board_text_cp437(line, bbs_name_room);
}

// The sysop's names are converted and given their room here, while the user's names are left for
// drop_file_read to cut.
void chain_sysop_name(DropFileLines& read, const std::string& line) {
    SplitName name = split_name(line, " ");
    read.d.sysop_first_name = board_text_cp437(name.first, name_room);
    read.d.sysop_last_name = board_text_cp437(name.last, name_room);
}

constexpr DropLine chain_txt_layout[] = {
    {2, "user name (the alias)", drop_use_user_name},
    {3, "user's real name", drop_use_user_other_name},
    {11, "security level", drop_use_security_level},
    {14, "ANSI flag", chain_ansi},
    {15, "remote flag", chain_remote},
    {16, "seconds left, with a decimal fraction", chain_seconds},
    {20, "speed", drop_use_speed},
    {21, "COM port", drop_use_com_port},
    {22, "board name", chain_board_name},
    {23, "sysop name", chain_sysop_name},
};

// info.bbs

void info_user_name(DropFileLines& read, const std::string& line) {
    // The name comes from a 25-character field whose padding may be NUL bytes.
    drop_set_user_name(read.d, std::string_view(line).substr(0, 25), std::string_view(" \0", 2));
}

void info_local(DropFileLines& read, const std::string& line) {
    // TRUE in any letter case is a local call, and every other text is a remote one.
    read.d.local_mode = text_upper(line) == "TRUE";
}

void info_ansi(DropFileLines& read, const std::string& line) {
    // The comparison is exact: only TRUE in capitals selects ANSI.
    read.d.graphics_mode = line == "TRUE" ? 3 : 1;
    read.d.ansi_graphics = line == "TRUE";
}

constexpr DropLine info_bbs_layout[] = {
    {1, "user name", info_user_name},   {2, "speed", drop_use_speed},
    {3, "COM port", drop_use_com_port}, {4, "security level", drop_use_security_level},
    {5, "local flag", info_local},      {7, "minutes left", drop_use_minutes_left},
    {8, "ANSI flag", info_ansi},        {9, "unused", nullptr},
};

// DOOR.SYS

void door_sys_port(DropFileLines& read, const std::string& line) {
    // COM1: leaves 1 once the first three characters and the fifth are gone.
    std::string port = line;
    // The fifth character goes first, while positions still count from the start of the line:
    // "COM1:" becomes "COM1", then "1". A line of three characters or fewer leaves nothing, which
    // counts as port 0.
    if (port.size() >= 5) port.erase(4, 1);
    port.erase(0, std::min<std::size_t>(3, port.size()));
    read.d.com_port = static_cast<uint8_t>(drop_number(read, port, "COM port", 0, 255));
    // Port 0 is a local call and any other a remote one, so this format needs no clearing of
    // local_mode beforehand.
    read.d.local_mode = read.d.com_port == 0;
}

void door_sys_graphics(DropFileLines& read, const std::string& line) {
    read.d.graphics_mode = line == "GR" ? 3 : line == "RIP" ? 5 : 1;
}

constexpr DropLine door_sys_layout[] = {
    {1, "port, as COM1:", door_sys_port},
    {5, "speed", drop_use_speed},
    {10, "user name", drop_use_upper_user_name},
    {11, "calling from", drop_use_user_location},
    {15, "security level", drop_use_security_level},
    {19, "minutes left", drop_use_minutes_left},
    {20, "graphics", door_sys_graphics},
    {36, "user's alias", drop_use_user_other_name},
};

// SFDOORS.DAT

void sfdoors_port(DropFileLines& read, const std::string& line) {
    // The port must be stored first, because the next line derives local_mode from com_port, in
    // both directions.
    drop_use_com_port(read, line);
    read.d.local_mode = read.d.com_port == 0;
}

void sfdoors_ansi(DropFileLines& read, const std::string& line) {
    read.d.graphics_mode = text_upper(line) == "TRUE" ? 3 : 1;
}

constexpr DropLine sfdoors_dat_layout[] = {
    {2, "user name", drop_use_upper_user_name},
    {5, "speed", drop_use_speed},
    {6, "COM port", sfdoors_port},
    {7, "minutes left", drop_use_minutes_left},
    {10, "ANSI flag", sfdoors_ansi},
    {11, "security level", drop_use_security_level},
};

// JUMPER.DAT

void port_local_when_zero(DropFileLines& read, const std::string& line) {
    drop_use_com_port(read, line);
    set_local_when_zero(read.d, read.d.com_port);
}

// Shared by JUMPER.DAT and TRIBBS.SYS. Like port_local_when_zero it can only add a reason for a
// local call: a good speed doesn't undo a port of 0.
void speed_local_when_zero(DropFileLines& read, const std::string& line) {
    drop_use_speed(read, line);
    set_local_when_zero(read.d, read.d.connect_speed);
}

void jumper_graphics(DropFileLines& read, const std::string& line) {
    const bool colour = read.line(15) == "TRUE";
    read.d.graphics_mode = line == "TRUE" ? 3 : colour && line == "FALSE" ? 2 : 1;
}

constexpr DropLine jumper_dat_layout[] = {
    {5, "user's first name", drop_use_user_first_name},
    {6, "user's last name", drop_use_user_last_name},
    {8, "minutes left", drop_use_minutes_left},
    {9, "COM port", port_local_when_zero},
    {10, "speed", speed_local_when_zero},
    {15, "colour flag (see line 16)", nullptr},
    {16, "ANSI flag", jumper_graphics},
};

// TRIBBS.SYS

void tribbs_ansi(DropFileLines& read, const std::string& line) {
    read.d.graphics_mode = line == "Y" ? 3 : 1;
}

void tribbs_port_speed(DropFileLines& read, const std::string& line) {
    speed_local_when_zero(read, line);
    read.d.locked_speed = read.d.connect_speed;
}

constexpr DropLine tribbs_sys_layout[] = {
    {2, "user name", drop_use_upper_user_name},
    {6, "ANSI flag", tribbs_ansi},
    {7, "minutes left", drop_use_minutes_left},
    {9, "city and state", drop_use_user_location},
    {11, "node", drop_use_node},
    {12, "COM port", port_local_when_zero},
    {13, "connection speed", speed_local_when_zero},
    {14, "port speed", tribbs_port_speed},
    {19, "user's alias", drop_use_user_other_name},
};

// The file name depends on the type and node, so the name and the failure text are null here and
// drop_file_read_dorinfo passes them with each call. The null opening line means nothing is
// announced on the local screen.
const TextFormat dorinfo_format = {nullptr, nullptr, nullptr, nullptr, dorinfo_layout};
const TextFormat chain_txt_format = {"chain.txt", "Opening file \"Chain.txt\"",
                                     "Error in opening \"Chain.txt\"", nullptr, chain_txt_layout};
const TextFormat info_bbs_format = {"info.bbs", "Opening file \"info.bbs\"",
                                    "Error in opening \"info.bbs\"", nullptr, info_bbs_layout};
const TextFormat door_sys_format = {"DOOR.SYS", "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS",
                                    nullptr, door_sys_layout};
const TextFormat sfdoors_dat_format = {"SFDOORS.DAT", "Opening \"SFDOORS.DAT\".",
                                       "Cannot load SFDOORS.DAT", nullptr, sfdoors_dat_layout};
const TextFormat jumper_dat_format = {"JUMPER.DAT", "Opening JUMPER.DAT", "Cannot open JUMPER.DAT",
                                      reset_local_and_security, jumper_dat_layout};
const TextFormat tribbs_sys_format = {"TRIBBS.SYS", "Opening TRIBBS.SYS", "Cannot open TRIBBS.SYS",
                                      reset_local_and_security, tribbs_sys_layout};

} // namespace

// Both fields must be set before the file is read: dorinfo_graphics consults dorinfo_one_is_ansi,
// and the port and speed rows can only turn local_mode on. For other types dorinfo_one_is_ansi
// keeps the value it had. d.node must be settled by now, as the file name is made from it.
void drop_file_read_dorinfo(DoorState& d, DropFileType type) {
    if (type == DropFileType::quick || type == DropFileType::dorinfo1) d.dorinfo_one_is_ansi = true;
    d.local_mode = false;
    const std::string name = dorinfo_file_name(type, d.node);
    drop_file_read_text(d, dorinfo_format, name, "Can't open " + name);
}

// No clearing of local_mode is needed here, nor for info.bbs, DOOR.SYS and SFDOORS.DAT: each of
// these layouts has a row that assigns it either way.
void drop_file_read_chain_txt(DoorState& d) {
    drop_file_read_text(d, chain_txt_format);
}
void drop_file_read_info_bbs(DoorState& d) {
    drop_file_read_text(d, info_bbs_format);
}
void drop_file_read_door_sys(DoorState& d) {
    drop_file_read_text(d, door_sys_format);
}
void drop_file_read_sfdoors_dat(DoorState& d) {
    drop_file_read_text(d, sfdoors_dat_format);
}
void drop_file_read_jumper_dat(DoorState& d) {
    drop_file_read_text(d, jumper_dat_format);
}
void drop_file_read_tribbs_sys(DoorState& d) {
    drop_file_read_text(d, tribbs_sys_format);
}
