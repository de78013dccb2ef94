// The recorder: the door's own start-up up to the caller (control file,
// options, drop file), then one change to the caller log. Setup errors end it
// at once with their line on standard error, since nobody watches a screen.
#include "program/recorder.h"

#include "program/headless_start.h"
#include "program/program_options.h"

#include "callers/caller_log.h"
#include "callers/caller_log_write.h"
#include "rows/field_format.h"
#include "door/setup/door_start.h"
#include "platform/clock.h"
#include "platform/door_log.h"
#include "platform/file_records.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/process.h"

#include <algorithm>

namespace {

const char usage[] = "usage: varnel --record logon|logoff [--flags DURWPNQH] [door options]";

// A text the caller chose, as it may go to the BBS's log: control bytes as "?".
std::string loggable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

[[noreturn]] void recorder_fail(const std::string& why) {
    door_end_note(why);
    program_exit(1);
}

void close_log(const OpenedFile& log) {
    if (int error = files_close(log.fd)) files_fatal_error(error, log.path, "closing");
}

void record_logon(const std::string& log_name, const uint8_t* record) {
    const OpenedFile log = file_open_or_create(log_name);
    if (log.fd < 0) files_fatal_open_error(log);
    // A call still open on the node was hung up: its logoff event never ran.
    if (int error = caller_log_append_logon(log.fd, record))
        files_fatal_error(error, log.path, "writing");
    close_log(log);
}

void record_logoff(const std::string& log_name, const DoorState& d, uint8_t flags) {
    const OpenedFile log = files_open(log_name, FileAccess::update);
    if (log.fd < 0) files_fatal_open_error(log);
    const std::string name = recorder_caller_name(d);
    const auto now = static_cast<int32_t>(clock_board_seconds());
    const int error = caller_log_end_call(log.fd, name, d.node, now, flags);
    if (error == caller_log_no_such_call)
        recorder_fail("no call of " + door_log_cp437(name) + " on node " + std::to_string(d.node) +
                      " to end in " + loggable(log.path));
    if (error != 0) files_fatal_error(error, log.path, "writing");
    close_log(log);
}

} // namespace

bool recorder_wanted(int argc, char** argv) {
    return argc >= 2 && std::string_view(argv[1]) == "--record";
}

bool recorder_flags_of(std::string_view letters, uint8_t& flags) {
    flags = 0;
    for (char c : letters) {
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        const std::size_t bit = std::string_view(flag_letters).find(upper);
        if (bit == std::string_view::npos) return false;
        flags = static_cast<uint8_t>(flags | 1u << bit);
    }
    return true;
}

bool recorder_parse(int argc, char** argv, RecorderRequest& request, std::string& error) {
    request = RecorderRequest{};
    if (argc < 3) {
        error = "--record needs an event: logon or logoff";
        return false;
    }
    const std::string_view event = argv[2];
    if (event == "logon") {
        request.event = RecorderEvent::logon;
    } else if (event == "logoff") {
        request.event = RecorderEvent::logoff;
    } else {
        error = "--record event not logon or logoff: " + program_argument_text(event);
        return false;
    }
    bool flags_given = false;
    for (int i = 3; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option != "--flags" && option.starts_with("--")) {
            error = "unknown option " + program_argument_text(option);
            return false;
        }
        if (option != "--flags") {
            request.door_arguments.emplace_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc) {
            error = "--flags needs its letters, of DURWPNQH";
            return false;
        }
        if (flags_given) {
            error = "--flags given twice";
            return false;
        }
        flags_given = true;
        if (!recorder_flags_of(argv[++i], request.flags)) {
            error = "--flags takes only the letters DURWPNQH, not " + loggable(argv[i]);
            return false;
        }
    }
    return true;
}

std::string recorder_caller_name(const DoorState& d) {
    if (d.user_last_name.empty()) return d.user_first_name;
    return d.user_first_name + " " + d.user_last_name;
}

uint16_t recorder_speed_of(const DoorState& d) {
    if (d.local_mode) return 0;
    const int32_t units = d.connect_speed / 100;
    if (units <= 0 || units > caller_speed_unknown) return caller_speed_unknown;
    return static_cast<uint16_t>(units);
}

void recorder_logon_record(const DoorState& d, int32_t now, uint8_t flags, uint8_t* record) {
    CallerRow row;
    row.name = recorder_caller_name(d);
    row.location = d.user_location;
    row.speed = recorder_speed_of(d);
    row.line = d.node;
    row.login_time = now;
    row.logoff_time = now;
    row.flags = flags;
    caller_record_encode(row, record);
    caller_record_put_second_name(record, d.user_other_name);
    // Open until its logoff, or the node's next logon, ends it: a call that
    // ends within the second it began is told from a hang-up by this mark.
    record[caller_record_call_state] = caller_call_open;
}

int recorder_main(int argc, char** argv) {
    RecorderRequest request;
    if (!headless_start(argc, argv, recorder_parse, usage, request)) return program_usage_exit;
    const std::string log_name = std::string(concord_directory(1)) + "\\LASTCALL.DAT";
    const DoorState& d = door_state;
    // A local logon would ask the sysop for a name on a terminal that a
    // logon event does not have, and would record every caller as the sysop.
    if (door_is_local_call(d.drop_file_type))
        recorder_fail("a local logon has no caller to record: BBSTYPE must name the drop file");
    door_read_caller();
    if (recorder_caller_name(d).empty()) recorder_fail("the drop file names no caller");

    if (request.event == RecorderEvent::logon) {
        uint8_t record[caller_record_size];
        recorder_logon_record(d, static_cast<int32_t>(clock_board_seconds()), request.flags,
                              record);
        record_logon(log_name, record);
    } else {
        record_logoff(log_name, d, request.flags);
    }
    program_exit(0);
}
