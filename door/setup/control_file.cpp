#include "door/setup/control_file.h"

#include "door/setup/command_options.h"
#include "door/setup/setup_error.h"
#include "door/setup/sysop_channels.h"
#include "door/setup/text_rules.h"
#include "door/state/door_state.h"
#include "platform/door_log.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/process.h"
#include "platform/text_file.h"

#include <vector>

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

// False for a value the door cannot take; the field is left alone then.
bool set_bbs_type(DropFileType& type, const std::string& value) {
    for (const BbsType& t : bbs_types)
        if (value == t.value) {
            type = t.type;
            return true;
        }
    return false;
}

// CHARSET: /U wins over what the file says, as the board's own word.
bool set_charset(DoorState& d, const std::string& value) {
    if (value == "AUTO")
        d.caller_charset = CallerCharset::auto_detect;
    else if (value == "CP437")
        d.caller_charset = CallerCharset::cp437;
    else if (value == "UTF8")
        d.caller_charset = CallerCharset::utf8;
    else
        return false;
    d.utf8_caller = d.utf8_option || d.caller_charset == CallerCharset::utf8;
    return true;
}

bool set_on_off(bool& field, const std::string& value) {
    if (value != "ON" && value != "OFF") return false;
    field = value == "ON";
    return true;
}

// After a value the door cannot take, the rest of the file is only looked
// at for the keywords that may put the caller on standard input and output,
// so that the sysop's terminal is never taken where the caller may be, and
// for LOGFILE.

bool names_stdio(std::string_view line) {
    const std::string keyword = control_word(line, 1);
    if (keyword == "BBSTYPE") return control_word(line, 2) != "LOCAL";
    return keyword == "FOSSIL" || keyword == "XFOSSIL";
}

// /L, /F and /H make the call local whatever the file says; /D and /T put the
// caller on a socket. Either way standard input and output are not the
// caller's, and the sysop's terminal may show the setup errors.
bool options_rule_out_stdio(const DoorState& d) {
    return d.start_override != StartOverride::none || d.socket_fd >= 0 || d.connect_port != 0;
}

void apply_start_override(DoorState& d) {
    if (d.start_override == StartOverride::maintenance)
        d.drop_file_type = DropFileType::maintenance;
    if (d.start_override == StartOverride::local_logon)
        d.drop_file_type = DropFileType::local_logon;
}

// The names of the callers' sources that CALLERS takes: the door keeps the
// name, and the program reads the source of it (the table of the callers
// layer, whose names these are).
constexpr const char* caller_source_names[] = {"LASTCALL", "ENIGMA", "SYNCHRONET", "MYSTIC",
                                               "WWIV"};

// The directory after the source's name, as written and uncut: a path cut
// to a piece's room would name another directory.
std::string callers_dir_of(std::string_view line) {
    return std::string(
        trim_trailing_blanks(skip_blanks(skip_word(skip_blanks(skip_word(skip_blanks(line)))))));
}

// False for a value the door cannot take.
bool set_callers(DoorState& d, const std::string& value, std::string_view line) {
    for (const char* name : caller_source_names) {
        if (value != name) continue;
        const bool lastcall = value == "LASTCALL";
        d.caller_source = value;
        d.callers_dir = lastcall ? std::string() : callers_dir_of(line);
        // A board's history is always in a directory of its own.
        return lastcall || !d.callers_dir.empty();
    }
    return false;
}

// Keywords of a DOS board's control file that mean nothing on Linux: the
// built-in UART driver's port table and the pause code. They are taken
// without a word so that such a file reads the same, and nothing keeps them.
bool ignored_keyword(const std::string& keyword) {
    return keyword == "PAUSECODE" || (keyword.size() == 5 && keyword.starts_with("PORT") &&
                                      keyword[4] >= '1' && keyword[4] <= '4');
}

// What is wrong with the first line the door could not take, when it is a
// number out of its field's range or a value too long to keep; empty for a
// value that is no choice of its keyword ("Invalid parameter").
std::string line_fault;

// Notes on values the door took otherwise than written, for the log once it
// is open.
std::vector<std::string> value_notes;

// A number of the keyword's value into a field whose range is min..max
// (a value that is no number gives 0); false, with the fault, outside it.
template <typename Field>
bool set_number(Field& field, const std::string& keyword, const std::string& value, int64_t min,
                int64_t max) {
    int64_t number = 0;
    if (!number_in_range(value, min, max, number)) {
        line_fault = keyword + " " + value + " is out of its range, " + std::to_string(min) +
                     " to " + std::to_string(max);
        return false;
    }
    field = static_cast<Field>(number);
    return true;
}

// The cap on the minutes: a number above the field's 65535 caps nothing
// that a drop file can give (at most 32767 minutes), so it counts as 65535.
bool set_max_minutes(DoorState& d, const std::string& value) {
    int64_t number = 0;
    if (!number_in_range(value, 0, INT64_MAX, number))
        return set_number(d.max_minutes, "MAXTIME", value, 0, 65535);
    if (number > UINT16_MAX) {
        value_notes.push_back("MAXTIME " + value +
                              " is more than 65535 minutes: taken as 65535, "
                              "which caps no caller's time");
        number = UINT16_MAX;
    }
    d.max_minutes = static_cast<uint16_t>(number);
    return true;
}

// Values that name files and devices are kept whole, however long: a cut
// path would name another file.
std::string whole_rest(std::string_view line) {
    return std::string(trim_trailing_blanks(skip_blanks(skip_word(skip_blanks(line)))));
}

bool names_a_path(const std::string& keyword) {
    return keyword == "COMDEVICE" || keyword == "MONITOR" || keyword == "LOGFILE" ||
           keyword == "CALLERS";
}

// False when the line has a value the door cannot take.
bool apply_line(DoorState& d, std::string_view line) {
    const std::string keyword = control_word(line, 1);
    const std::string value = control_word(line, 2);
    if (ignored_keyword(keyword)) return true;
    if (keyword == "SYSOPFIRST")
        d.sysop_first_name = text_cut(control_rest(line), name_room);
    else if (keyword == "SYSOPLAST")
        d.sysop_last_name = text_cut(control_rest(line), name_room);
    else if (keyword == "BBSNAME")
        d.bbs_name = text_cut(control_rest(line), bbs_name_room);
    else if (keyword == "BBSTYPE")
        return set_bbs_type(d.drop_file_type, value);
    else if (keyword == "STATUS")
        return set_on_off(d.status_line_on, value);
    else if (keyword == "DIGI")
        d.use_digi = true;
    else if (keyword == "FOSSIL")
        d.use_fossil = true;
    else if (keyword == "XFOSSIL")
        d.use_fossil = d.fossil_preset = true;
    else if (keyword == "LOCKBAUD")
        return set_number(d.locked_speed, keyword, value, 0, INT32_MAX);
    else if (keyword == "STATFORE")
        return set_number(d.status_fore, keyword, value, 0, 31);
    else if (keyword == "STATBACK")
        return set_number(d.status_back, keyword, value, 0, 7);
    else if (keyword == "MAXTIME")
        return set_max_minutes(d, value);
    else if (keyword == "COLOR")
        d.local_colour = true;
    else if (keyword == "MONO")
        d.local_colour = false;
    else if (keyword == "COLOR1")
        d.dorinfo_one_is_ansi = true;
    else if (keyword == "COMPORT")
        return set_number(d.com_port, keyword, value, 0, 255);
    else if (keyword == "COMDEVICE")
        d.com_device = whole_rest(line);
    else if (keyword == "TELNET")
        return d.telnet_given = set_on_off(d.telnet, value);
    else if (keyword == "MONITOR")
        d.monitor_dir = whole_rest(line);
    else if (keyword == "UTF8")
        return set_charset(d, "UTF8");
    else if (keyword == "CHARSET")
        return set_charset(d, value);
    else if (keyword == "LOWGLYPHS")
        return set_on_off(d.low_glyphs, value);
    else if (keyword == "CALLERS")
        return set_callers(d, value, line);
    else if (keyword == "LOGFILE")
        d.log_file = whole_rest(line);
    return true;
}

void set_defaults(DoorState& d) {
    d.max_minutes = 999;
    d.local_colour = true;
    d.sysop_first_name = "ORVAN";
    d.sysop_last_name = "KESTAB";
    d.bbs_name = "Zantor BBS";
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
    d.telnet_given = false;
    d.socket_fd = -1;
    d.connect_port = 0;
    d.utf8_caller = false;
    d.utf8_option = false;
    d.caller_charset = CallerCharset::unset;
    d.charset_answered = false;
    d.low_glyphs = true;
    d.monitor_dir.clear();
    d.caller_source = "LASTCALL";
    d.callers_dir.clear();
    d.log_file.clear();
}

// Where the door looked for its control file, for the sysop.
std::string looked_for(const std::string& name, const OpenedFile& named,
                       const OpenedFile& fallback) {
    const auto tried = [](const std::string& file, const OpenedFile& opened) {
        return files_full_path(files_linux_path(file)) + " (" + files_error_text(opened.dos_error) +
               ")";
    };
    return "looked for " + tried(name, named) + " and " + tried(control_fallback_name, fallback);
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
    line_fault.clear();
    value_notes.clear();
    // An option out of its range is reported once the log has opened.
    const std::string bad_option = read_command_options();

    const std::string name = control_file_name_with_suffix(control_file_name, d.ctl_name_suffix);
    OpenedFile opened = files_open(name, FileAccess::read_only);
    if (opened.fd < 0) {
        const OpenedFile named = opened;
        opened = files_open(control_fallback_name, FileAccess::read_only);
        if (opened.fd < 0) {
            // Without the file only the options can tell where the caller is.
            if (options_rule_out_stdio(d)) {
                apply_start_override(d);
                sysop_channels_settings_read(d, false);
            }
            report_setup_error("Configuration file, " + name + ", is missing!",
                               looked_for(name, named, opened));
            // No settings can be had: reading the file that did not open ends
            // the run as "file not open for input", never with a local logon
            // nobody asked for.
            files_fatal_error(dos_file_not_open, name, "reading");
        }
    }

    int line_number = 0;
    std::string bad_line; // the first line with a value the door cannot take
    int bad_line_number = 0;
    bool rest_names_stdio = false; // the lines not applied may name standard input and output
    {
        // Closes the file on every way out of the loop.
        const FileCloser closer{opened.fd};
        TextFile file;
        file.fd = opened.fd;
        std::string line;
        while (text_read_line(file, line)) {
            ++line_number;
            if (control_is_comment(line) || control_word(line, 1).empty()) continue;
            // A path cut with its line would name another file.
            const bool path_cut = file.cut && names_a_path(control_word(line, 1));
            if (path_cut && bad_line_number == 0) {
                bad_line_number = line_number;
                bad_line = trim_trailing_blanks(skip_blanks(line));
                line_fault = control_word(line, 1) + "'s value is longer than a line of " +
                             std::to_string(text_line_room) + " characters holds";
                continue;
            }
            if (bad_line_number != 0) {
                // The log that is to hold the reason is opened wherever it stands.
                if (control_word(line, 1) == "LOGFILE" && !path_cut) apply_line(d, line);
                rest_names_stdio = rest_names_stdio || names_stdio(line);
                continue;
            }
            if (!apply_line(d, line)) {
                bad_line_number = line_number;
                bad_line = trim_trailing_blanks(skip_blanks(line));
                // A BBS type that could not be read may have been meant to
                // put the caller on standard input and output.
                rest_names_stdio = names_stdio(line);
            }
        }
        if (file.error != 0) files_fatal_error(file.error, opened.path, "reading");
    }

    apply_start_override(d);
    // A local call by option takes no BBS type or FOSSIL from the lines that
    // were not applied.
    if (d.start_override != StartOverride::none) rest_names_stdio = false;
    sysop_channels_settings_read(d, rest_names_stdio);
    for (const std::string& note : value_notes)
        door_log_write(DoorLogEvent::note, door_log_cp437(note));
    if (!bad_option.empty()) {
        report_setup_error("Number out of range: option " + bad_option);
        program_exit(0);
    }
    if (bad_line_number != 0) {
        const std::string where = "line " + std::to_string(bad_line_number) + " of " +
                                  files_full_path(opened.path) + ": " + door_log_cp437(bad_line);
        if (line_fault.empty())
            report_setup_error("Invalid parameter", where);
        else
            report_setup_error(line_fault + ", line " + std::to_string(bad_line_number) + " of " +
                                   opened.path,
                               where);
        program_exit(0);
    }
}
