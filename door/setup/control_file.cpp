#include "door/setup/control_file.h"

#include "door/setup/command_options.h"
#include "door/setup/door_state.h"
#include "door/setup/setup_error.h"
#include "door/setup/text_rules.h"
#include "platform/files.h"
#include "platform/process.h"

#include <unistd.h>

namespace {

std::string_view skip_blanks(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    return i == std::string_view::npos ? std::string_view{} : text.substr(i);
}

std::string_view skip_word(std::string_view text) {
    std::size_t i = text.find(' ');
    return i == std::string_view::npos ? std::string_view{} : text.substr(i);
}

std::string_view trim_trailing_blanks(std::string_view text) {
    std::size_t i = text.find_last_not_of(' ');
    return i == std::string_view::npos ? std::string_view{} : text.substr(0, i + 1);
}

std::string piece(std::string_view text) {
    return std::string(text.substr(0, control_piece_room));
}

[[noreturn]] void invalid_parameter() {
    report_setup_error("Invalid parameter");
    program_exit(0);
}

struct BbsType {
    const char* value;
    DropFileType type;
};

constexpr BbsType bbs_types[] = {
    {"LOCAL", DropFileType::local_logon}, {"QUICK", DropFileType::quick},
    {"PCB12", DropFileType::pcb12},       {"WWIV", DropFileType::wwiv},
    {"PCB15", DropFileType::pcb15},       {"RBBS", DropFileType::rbbs},
    {"PHOENIX", DropFileType::phoenix},   {"DORINFO1", DropFileType::dorinfo1},
    {"PCB14", DropFileType::pcb14},       {"DOORSYS", DropFileType::doorsys},
    {"SPITFIRE", DropFileType::spitfire}, {"2AM", DropFileType::two_am},
    {"TRIBBS", DropFileType::tribbs},     {"DOOR32", DropFileType::door32},
};

DropFileType bbs_type_of(const std::string& value) {
    for (const BbsType& t : bbs_types)
        if (value == t.value) return t.type;
    invalid_parameter();
}

bool on_off(const std::string& value) {
    if (value == "ON") return true;
    if (value == "OFF") return false;
    invalid_parameter();
}

struct CallerSourceName {
    const char* value;
    CallerSource source;
};

constexpr CallerSourceName caller_source_names[] = {
    {"LASTCALL", CallerSource::lastcall},
    {"ENIGMA", CallerSource::enigma},
    {"SYNCHRONET", CallerSource::synchronet},
};

// The directory after the source's name, as written and uncut: a path cut
// to a piece's room would name another directory.
std::string callers_dir_of(std::string_view line) {
    return std::string(trim_trailing_blanks(skip_blanks(skip_word(skip_blanks(skip_word(skip_blanks(line)))))));
}

void set_callers(DoorState& d, const std::string& value, std::string_view line) {
    for (const CallerSourceName& n : caller_source_names) {
        if (value != n.value) continue;
        d.caller_source = n.source;
        d.callers_dir = n.source == CallerSource::lastcall ? std::string() : callers_dir_of(line);
        // A board's history is always in a directory of its own.
        if (n.source != CallerSource::lastcall && d.callers_dir.empty()) invalid_parameter();
        return;
    }
    invalid_parameter();
}

void set_port(UartPort& port, const std::string& value, const std::string& value2) {
    port.base_address = static_cast<uint16_t>(number_of("$" + value));
    port.irq = static_cast<uint8_t>(number_of(value2));
}

void apply_line(DoorState& d, std::string_view line) {
    const std::string keyword = control_word(line, 1);
    const std::string value = control_word(line, 2);
    if (keyword == "SYSOPFIRST")
        d.sysop_first_name = text_cut(control_rest(line), name_room);
    else if (keyword == "SYSOPLAST")
        d.sysop_last_name = text_cut(control_rest(line), name_room);
    else if (keyword == "BBSNAME")
        d.bbs_name = text_cut(control_rest(line), bbs_name_room);
    else if (keyword == "BBSTYPE")
        d.drop_file_type = bbs_type_of(value);
    else if (keyword == "STATUS")
        d.status_line_on = on_off(value);
    else if (keyword == "DIGI")
        d.use_digi = true;
    else if (keyword == "FOSSIL")
        d.use_fossil = true;
    else if (keyword == "XFOSSIL")
        d.use_fossil = d.fossil_preset = true;
    else if (keyword == "LOCKBAUD")
        d.locked_speed = number_of(value);
    else if (keyword.size() == 5 && keyword.starts_with("PORT") && keyword[4] >= '1' &&
             keyword[4] <= '4')
        set_port(d.uart_ports[keyword[4] - '1'], value, control_word(line, 3));
    else if (keyword == "STATFORE")
        d.status_fore = static_cast<uint8_t>(number_of(value));
    else if (keyword == "STATBACK")
        d.status_back = static_cast<uint8_t>(number_of(value));
    else if (keyword == "MAXTIME")
        d.max_minutes = static_cast<uint16_t>(number_of(value));
    else if (keyword == "COLOR")
        d.local_colour = true;
    else if (keyword == "MONO")
        d.local_colour = false;
    else if (keyword == "COLOR1")
        d.dorinfo_one_is_ansi = true;
    else if (keyword == "COMPORT")
        d.com_port = static_cast<uint8_t>(number_of(value));
    else if (keyword == "PAUSECODE")
        d.pause_code = text_cut(control_rest(line), long_text_room);
    else if (keyword == "COMDEVICE")
        d.com_device = control_rest(line);
    else if (keyword == "TELNET")
        d.telnet = on_off(value);
    else if (keyword == "MONITOR")
        d.monitor_dir = control_rest(line);
    else if (keyword == "UTF8")
        d.utf8_caller = true;
    else if (keyword == "CALLERS")
        set_callers(d, value, line);
}

void set_defaults(DoorState& d) {
    d.max_minutes = 999;
    d.local_colour = true;
    d.sysop_first_name = "ORVAN";
    d.sysop_last_name = "KESTAB";
    d.bbs_name = "Zantor BBS";
    d.pause_code = "@PAUSE@";
    d.drop_file_type = DropFileType::local_logon;
    d.status_line_on = true;
    d.dorinfo_one_is_ansi = false;
    d.local_display_off = false;
    d.dos5_network = false;
    d.use_fossil = false;
    d.fossil_preset = false;
    d.use_digi = false;
    d.locked_speed = 0;
    d.start_override = StartOverride::none;
    d.ctl_name_suffix.clear();
    d.drop_file_dir.clear();
    d.com_device.clear();
    d.telnet = true;
    d.socket_fd = -1;
    d.connect_port = 0;
    d.utf8_caller = false;
    d.monitor_dir.clear();
    d.caller_source = CallerSource::lastcall;
    d.callers_dir.clear();
}

} // namespace

std::string control_word(std::string_view line, int n) {
    std::string_view text = skip_blanks(line);
    for (int skipped = 1; skipped < n; ++skipped)
        text = skip_blanks(skip_word(text));
    std::size_t end = text.find(' ');
    return text_upper(piece(text.substr(0, end)));
}

std::string control_rest(std::string_view line) {
    return piece(trim_trailing_blanks(skip_blanks(skip_word(skip_blanks(line)))));
}

bool control_is_comment(std::string_view line) {
    return (!line.empty() && line[0] == ';') || (line.size() >= 2 && line[1] == ';');
}

std::string control_file_name_with_suffix(std::string_view name, std::string_view suffix) {
    const std::size_t separator = name.find_last_of("\\/:");
    const std::size_t base_start = separator == std::string_view::npos ? 0 : separator + 1;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < base_start) dot = name.size();
    std::string made(name.substr(0, dot));
    made += suffix;
    made += name.substr(dot);
    return made;
}

void read_control_file(std::string_view control_file_name) {
    DoorState& d = door_state;
    set_defaults(d);
    read_command_options();

    const std::string name = control_file_name_with_suffix(control_file_name, d.ctl_name_suffix);
    OpenedFile opened = files_open(name, FileAccess::read_only);
    if (opened.fd < 0) opened = files_open(control_fallback_name, FileAccess::read_only);
    if (opened.fd < 0) {
        report_setup_error("Configuration file, " + name + ", is missing!");
        // No settings can be had: reading the file that did not open ends the
        // run as "file not open for input", never with a local logon nobody
        // asked for.
        files_fatal_error(dos_file_not_open, name, "reading");
    }

    {
        // Closes the file on every way out of the loop, a bad value included.
        struct Closer {
            int fd;
            ~Closer() { close(fd); }
        } closer{opened.fd};
        TextFile file;
        file.fd = opened.fd;
        std::string line;
        while (text_read_line(file, line)) {
            if (control_is_comment(line) || control_word(line, 1).empty()) continue;
            apply_line(d, line);
        }
        if (file.error != 0) files_fatal_error(file.error, opened.path, "reading");
    }

    if (d.start_override == StartOverride::maintenance)
        d.drop_file_type = DropFileType::maintenance;
    if (d.start_override == StartOverride::local_logon)
        d.drop_file_type = DropFileType::local_logon;
}
