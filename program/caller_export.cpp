// The export: the door's own start-up up to its settings, the callers read
// as the door reads them, and the door's own drawing of its screen onto the
// local screen model, which is then written out in the format asked for.
#include "program/caller_export.h"

#include "program/caller_log.h"
#include "program/caller_source.h"
#include "program/local_switch.h"
#include "door/console/console_context.h"
#include "door/console/console_output.h"
#include "door/setup/command_line.h"
#include "door/setup/door_start.h"
#include "door/setup/setup_error.h"
#include "door/state/door_state.h"
#include "model/program_state.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/door_log.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/process.h"
#include "screens/caller_rows.h"
#include "screens/title_frame.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

namespace {

const char usage[] = "usage: varnel --export ans|json|html [--output FILE] [door options]";

// The door's pauses, which only time its animation, take no time here.
void no_pause(unsigned) {}

const Clock* export_clock() {
    static const Clock clock = {linux_clock.time_of_day, no_pause, linux_clock.monotonic_ms};
    return &clock;
}

bool format_of(std::string_view word, ExportFormat& format) {
    constexpr std::pair<std::string_view, ExportFormat> formats[] = {
        {"ans", ExportFormat::ans}, {"json", ExportFormat::json}, {"html", ExportFormat::html}};
    for (const auto& [name, value] : formats)
        if (word == name) {
            format = value;
            return true;
        }
    return false;
}

int utc_offset_now(int64_t unix_seconds) {
    const auto t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<int>(tm.tm_gmtoff);
}

// /SL among the door's options, as the door looks for it among its parameters.
bool show_local_in(const std::vector<std::string>& door_arguments) {
    std::vector<char*> argv{const_cast<char*>("varnel")};
    for (const std::string& argument : door_arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    return scan_local_switch(static_cast<int>(argv.size()), argv.data());
}

[[noreturn]] void write_failed(int error, const std::string& where) {
    files_fatal_report(error, files_error_text(error), where, "writing");
}

void write_standard_output(const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        const int error = errno != 0 ? errno : EIO;
        door_end_note("standard output could not be written: " + files_error_text(error));
        program_exit(1);
    }
}

} // namespace

bool caller_export_wanted(int argc, char** argv) {
    return argc >= 2 && std::string_view(argv[1]) == "--export";
}

bool caller_export_parse(int argc, char** argv, ExportRequest& request, std::string& error) {
    request = ExportRequest{};
    error = usage;
    if (argc < 3 || !format_of(argv[2], request.format)) return false;
    bool output_given = false;
    for (int i = 3; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--output") {
            request.door_arguments.emplace_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc || output_given || argv[i + 1][0] == '\0') return false;
        output_given = true;
        request.output = argv[++i];
    }
    return true;
}

void caller_export_draw(bool show_local, LocalScreen& screen, std::vector<CallerRow>& shown) {
    // No caller on a line, and the picture in colour whatever MONO asks of
    // the sysop's screen: the picture is the caller's.
    door_state.local_mode = true;
    door_state.local_display_off = false;
    door_state.local_colour = true;
    console_context().output = ConsoleState{};
    local_screen_reset(local_screen);
    local_set_fore(7);
    local_set_back(0);

    program_state.show_local_calls = show_local;
    draw_title_frame();
    draw_caller_rows(program_state);
    screen = local_screen;

    // The rows the screen shows: every named slot but the local logons
    // that /SL did not ask for.
    shown.clear();
    for (const CallerRow& row : program_state.caller_rows) {
        if (row.name.empty()) continue;
        if (row.speed_text == "Loc." && !show_local) continue;
        shown.push_back(row);
    }
}

std::string caller_export_bytes(ExportFormat format, const LocalScreen& screen,
                                const std::vector<CallerRow>& shown, const ExportFacts& facts) {
    switch (format) {
    case ExportFormat::json:
        return export_json(shown, facts);
    case ExportFormat::html:
        return export_html(screen, shown, facts);
    case ExportFormat::ans:
        break;
    }
    return export_ans(screen, facts);
}

int caller_export_main(int argc, char** argv) {
    // Before any file is opened: none of them may land on a closed 0, 1 or 2.
    descriptors_survey();
    ExportRequest request;
    std::string error;
    if (!caller_export_parse(argc, argv, request, error)) {
        door_end_note(error);
        return 1;
    }
    // The door's options come from the arguments left over, as the door
    // reads them from its own command line; nobody watches a screen, so a
    // setup error ends the export at once with its line.
    command_line.parameters = request.door_arguments;
    setup_errors_end_at_once = true;
    door_configure("VARNEL.CTL");
    if (door_state.caller_source == CallerSource::lastcall) concord_directory(1);
    CallerLog caller_log = read_callers(program_state.caller_rows);

    clock_use(export_clock());
    LocalScreen screen;
    std::vector<CallerRow> shown;
    caller_export_draw(show_local_in(request.door_arguments), screen, shown);
    close_caller_log(caller_log);

    ExportFacts facts;
    facts.board_name = door_state.bbs_name;
    facts.made_unix = clock_unix_now();
    facts.made_utc_offset = utc_offset_now(facts.made_unix);
    const std::string bytes = caller_export_bytes(request.format, screen, shown, facts);

    if (request.output.empty()) {
        write_standard_output(bytes);
    } else if (const int failed = file_replace(request.output, bytes)) {
        write_failed(failed, request.output);
    }
    program_exit(0);
}
