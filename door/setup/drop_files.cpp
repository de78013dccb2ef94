// The choice of reader, the common form every reader's results are brought
// into, and the one walker of the text formats' layout tables.
#include "door/setup/drop_files.h"

#include "door/setup/command_line.h"
#include "door/setup/drop_file_readers.h"
#include "door/setup/setup_error.h"
#include "door/setup/text_rules.h"
#include "platform/door_log.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "platform/pure/board_text.h"
#include "platform/pure/local_screen.h"

#include <algorithm>

// Hands every type the first command-line parameter, although only the local logon looks at it.
void read_drop_file(DropFileType type) {
    drop_file_read(door_state, type, command_line_parameter(command_line, 1));
}

namespace {

// Each listed type returns from inside the switch, so the call at the end is reached only by a
// value without a case.
void run_reader(DoorState& d, DropFileType type, std::string_view first_parameter) {
    switch (type) {
    case DropFileType::maintenance:
        return maintenance_call(d);
    case DropFileType::local_logon:
        return local_logon(d, first_parameter);
    case DropFileType::quick:
    case DropFileType::rbbs:
    case DropFileType::dorinfo1:
        return drop_file_read_dorinfo(d, type);
    case DropFileType::pcb12:
        return drop_file_read_pcboard_old(d);
    case DropFileType::pcb15:
    case DropFileType::pcb14:
        return drop_file_read_pcboard_new(d, type);
    case DropFileType::wwiv:
        return drop_file_read_chain_txt(d);
    case DropFileType::phoenix:
        return drop_file_read_info_bbs(d);
    case DropFileType::doorsys:
        return drop_file_read_door_sys(d);
    case DropFileType::spitfire:
        return drop_file_read_sfdoors_dat(d);
    case DropFileType::two_am:
        return drop_file_read_jumper_dat(d);
    case DropFileType::tribbs:
        return drop_file_read_tribbs_sys(d);
    case DropFileType::door32:
        return drop_file_read_door32_sys(d);
    }
    // The control file admits no other value; a record set by hand that holds
    // one is a local logon, as with no BBSTYPE at all.
    local_logon(d, first_parameter);
}

} // namespace

void drop_file_read(DoorState& d, DropFileType type, std::string_view first_parameter) {
    // Cleared before the reader runs: a reader leaves alone what its format lacks, and a speed
    // from before must not pass for this caller's.
    d.connect_speed = 0;
    run_reader(d, type, first_parameter);
    // The common form. Names and places are CP437 from here on, whether the
    // board wrote them in CP437 or in UTF-8; the log keeps a UTF-8 name whole.
    const std::string first = text_upper(d.user_first_name), last = text_upper(d.user_last_name);
    // Emptied first, so that a name without UTF-8 in it leaves no earlier caller's name here.
    d.user_name_utf8.clear();
    // One UTF-8 part is enough to keep the whole name. It is built from the local copies, which
    // are not yet cut to name_room; text_upper changes only the bytes a to z, so UTF-8 sequences
    // come through it intact.
    if (board_text_is_utf8(first) || board_text_is_utf8(last))
        d.user_name_utf8 =
            board_text_utf8(first) + (last.empty() ? "" : " " + board_text_utf8(last));
    d.user_first_name = text_upper(board_text_cp437(first, name_room));
    d.user_last_name = text_upper(board_text_cp437(last, name_room));
    // Derived here for every type, so readers set only graphics_mode; the 3 of a local logon or
    // maintenance call turns it on.
    d.ansi_graphics = d.graphics_mode >= 3;
    // Only ever lowers the time: with max_minutes at 60, the 120 of a maintenance call becomes 60,
    // while 45 or a negative value stays.
    if (d.minutes_left > d.max_minutes) d.minutes_left = static_cast<int16_t>(d.max_minutes);
}

// Keeps the suffix to one character up to node 35: 12 gives 'A' + 2, "C", while 36 is two digits
// again.
std::string node_suffix(int n) {
    if (n >= 10 && n <= 35) return std::string(1, static_cast<char>('A' + n - 10));
    return std::to_string(n);
}

std::string dorinfo_file_name(DropFileType type, uint8_t node) {
    return "DORINFO" + node_suffix(type == DropFileType::dorinfo1 ? 1 : node) + ".DEF";
}

// Traced on " JOHN  VAN DOE ": first is 1 and end 5, the second skip moves on to 7, and the loop
// at the end trims the last space, leaving "JOHN" and "VAN DOE". Empty text, or separators alone,
// gives two empty names.
SplitName split_name(std::string_view text, std::string_view separators) {
    auto is_separator = [&](char c) { return separators.find(c) != std::string_view::npos; };
    // Stops at text.size() at the latest, which substr still accepts as a start and answers with
    // an empty view.
    auto skip = [&](std::size_t from) {
        while (from < text.size() && is_separator(text[from]))
            ++from;
        return from;
    };
    SplitName name;
    const std::size_t first = skip(0);
    std::size_t end = first;
    while (end < text.size() && !is_separator(text[end]))
        ++end;
    name.first = text.substr(first, end - first);
    // The rest keeps its inner separators: "VAN DOE" is one last name.
    std::string_view last = text.substr(skip(end));
    while (!last.empty() && is_separator(last.back()))
        last.remove_suffix(1);
    name.last = last;
    return name;
}

// The exit code 0 applies only when report_setup_error returns; with setup_errors_end_at_once set,
// that call has already ended the program with code 1.
void fail_setup(std::string_view text, std::string_view where) {
    report_setup_error(text, where);
    program_exit(0);
}

// The path and the system's reason travel as where, so they reach the log and not the local
// screen.
void fail_drop_file(std::string_view text, const OpenedFile& opened) {
    fail_setup(text, "looked for " + files_full_path(opened.path) + ": " +
                         files_error_text(opened.dos_error));
}

void maintenance_call(DoorState& d) {
    d.local_mode = true;
    d.user_first_name = "SYSTEM";
    d.user_last_name = "MAINTENANCE";
    d.minutes_left = 120;
    d.graphics_mode = 3;
}

// The text formats.

const std::string& DropFileLines::line(int number) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string past_the_end;
    // Lines count from 1. A file shorter than its layout is no error: the missing lines read as
    // empty, which drop_number takes as 0.
    if (number < 1 || static_cast<std::size_t>(number) > lines.size()) return past_the_end;
    return lines[static_cast<std::size_t>(number - 1)];
}

// Reads as many lines as the layout needs, closes the file, and only then lets the rows store
// their values. An empty file_name or failure stands for the format's own.
void drop_file_read_text(DoorState& d, const TextFormat& format, std::string_view file_name,
                         std::string_view failure) {
    if (file_name.empty()) file_name = format.file_name;
    if (failure.empty()) failure = format.failure;
    if (format.before) format.before(d);
    if (format.opening_line) {
        local_screen_write(local_screen, format.opening_line);
        local_screen_line_end(local_screen);
    }
    const std::string dos_name = d.drop_file_dir + std::string(file_name);
    const OpenedFile opened = files_open(dos_name, FileAccess::read_only);
    if (opened.fd < 0) fail_drop_file(failure, opened);

    int last_line = 0;
    for (const DropLine& row : format.layout)
        last_line = std::max(last_line, row.number);
    DropFileLines read{d, {}, std::string(file_name), 0};
    TextFile file;
    file.fd = opened.fd;
    file.limit = drop_file_read_max;
    // The size serves the log note alone. A file over the limit is still used, and a size that
    // cannot be had just drops the note.
    int64_t size = 0;
    if (files_size(opened.fd, size) == 0 && size > static_cast<int64_t>(drop_file_read_max))
        door_log_write(DoorLogEvent::note, "the drop file " + files_full_path(opened.path) +
                                               " holds " + std::to_string(size) +
                                               " bytes; only its first " +
                                               std::to_string(drop_file_read_max) + " are read");
    std::string line;
    // The count is tested first, so nothing past the last needed line is read.
    while (static_cast<int>(read.lines.size()) < last_line && text_read_line(file, line))
        read.lines.push_back(line);
    // Kept until the file is closed, so that the descriptor is released before either error is
    // reported; a read error goes ahead of a close error.
    const int read_error = file.error;
    const int close_error = files_close(opened.fd);
    if (read_error != 0) files_fatal_error(read_error, dos_name, "reading");
    if (close_error != 0) files_fatal_error(close_error, dos_name, "closing");

    for (const DropLine& row : format.layout) {
        // Set before the row's function runs, since drop_number names this line in its message.
        read.line_number = row.number;
        // Rows run in layout order, not file order, so where two set the same field the later row
        // wins. A row without a function still counts towards the lines read.
        if (row.use) row.use(read, read.line(row.number));
    }
}

// Text that is no number counts as 0 and passes when the range includes 0: for a COM port "abc"
// gives 0, while "256" ends the program through fail_setup.
int64_t drop_number(const DropFileLines& read, std::string_view text, const char* what, int64_t min,
                    int64_t max) {
    int64_t value = 0;
    if (!number_in_range(text, min, max, value))
        fail_setup(read.file_name + " line " + std::to_string(read.line_number) + ": the " + what +
                       " " + std::string(text) + " is out of its range, " + std::to_string(min) +
                       " to " + std::to_string(max),
                   door_log_cp437(std::string(text)));
    return value;
}

// A single word leaves the last name empty, overwriting any earlier one; local_logon takes that as
// its cue to ask for it.
void drop_set_user_name(DoorState& d, std::string_view text, std::string_view separators) {
    // Cut to their room once they are CP437 (drop_file_read).
    SplitName name = split_name(text, separators);
    d.user_first_name = std::move(name.first);
    d.user_last_name = std::move(name.last);
}

// The limits here and in the numeric functions below are those of the field's type, so the cast
// loses nothing; change a field's type and its limits together.
void drop_use_speed(DropFileLines& read, const std::string& line) {
    read.d.connect_speed =
        static_cast<int32_t>(drop_number(read, line, "speed", INT32_MIN, INT32_MAX));
}
void drop_use_com_port(DropFileLines& read, const std::string& line) {
    read.d.com_port = static_cast<uint8_t>(drop_number(read, line, "COM port", 0, 255));
}
void drop_use_security_level(DropFileLines& read, const std::string& line) {
    read.d.security_level =
        static_cast<uint16_t>(drop_number(read, line, "security level", 0, UINT16_MAX));
}
void drop_use_minutes_left(DropFileLines& read, const std::string& line) {
    read.d.minutes_left =
        static_cast<int16_t>(drop_number(read, line, "minutes left", INT16_MIN, INT16_MAX));
}
void drop_use_node(DropFileLines& read, const std::string& line) {
    read.d.node = static_cast<uint8_t>(drop_number(read, line, "node", 0, 255));
}
void drop_use_user_name(DropFileLines& read, const std::string& line) {
    drop_set_user_name(read.d, line, " ");
}
void drop_use_upper_user_name(DropFileLines& read, const std::string& line) {
    drop_set_user_name(read.d, text_upper(line), " ");
}
// Stored whole, inner spaces included; drop_file_read later brings it to upper case and cuts it.
void drop_use_user_first_name(DropFileLines& read, const std::string& line) {
    read.d.user_first_name = line;
}
void drop_use_user_last_name(DropFileLines& read, const std::string& line) {
    read.d.user_last_name = line;
}
// Converted and cut here, as is the location below, because the common form in drop_file_read
// touches only the first and last names.
void drop_use_user_other_name(DropFileLines& read, const std::string& line) {
    read.d.user_other_name = board_text_cp437(line, other_name_room);
}
void drop_use_user_location(DropFileLines& read, const std::string& line) {
    read.d.user_location = board_text_cp437(line, location_room);
}
