// The export: the door's own start-up up to its settings, the callers read
// as the door reads them, and the door's own drawing of its screen onto the
// local screen model, which is then written out in the format asked for.
#include "program/caller_export.h"

#include "program/caller_source.h"
#include "program/headless_start.h"
#include "program/local_switch.h"
#include "program/program_options.h"
#include "screens/caller_rows.h"
#include "screens/title_frame.h"
#include "callers/caller_log.h"
#include "rows/program_state.h"
#include "door/console/console_output.h"
#include "door/state/door_state.h"
#include "platform/clock.h"
#include "platform/door_log.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <utility>

namespace {

const char usage[] = "usage: varnel --export ans|json|html [--output FILE [--mode MODE]] [--board "
                     "BOARD] [/SL] [door options]";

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

bool board_of(std::string_view word, const CallerSource*& board) {
    board = caller_source_named(word);
    return board != nullptr;
}

// An octal mode of the file's permission bits, 0 to 0777.
bool mode_of(std::string_view word, unsigned& mode) {
    if (word.empty() || word.size() > 4) return false;
    mode = 0;
    for (char c : word) {
        if (c < '0' || c > '7') return false;
        mode = mode * 8 + static_cast<unsigned>(c - '0');
    }
    return mode <= 0777;
}

[[noreturn]] void write_failed(const FileReplaceResult& failed, const std::string& where) {
    std::string text = files_error_text(failed.dos_error);
    if (!failed.why.empty()) text += ": " + failed.why;
    files_fatal_report(failed.dos_error, text, where, "writing");
}

void write_standard_output(const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        const int error = errno == ENOSPC || errno == EDQUOT ? dos_disk_full : dos_write_fault;
        door_end_note("error " + std::to_string(error) + " (" + files_error_text(error) +
                      ") writing standard output");
        program_exit(error);
    }
}

} // namespace

bool caller_export_wanted(int argc, char** argv) {
    return argc >= 2 && std::string_view(argv[1]) == "--export";
}

// The export's own options, each with a value, each given at most once.
struct ExportOption {
    std::string_view name;
    const char* missing; // the message when its value is missing
    const char* twice;   // the message when it is given again
};
constexpr ExportOption export_options[] = {
    {"--output", "--output needs a file", "--output given twice"},
    {"--mode", "--mode needs a mode", "--mode given twice"},
    {"--board", "--board needs a board", "--board given twice"},
};

bool caller_export_parse(int argc, char** argv, ExportRequest& request, std::string& error) {
    request = ExportRequest{};
    if (argc < 3) {
        error = "--export needs a format: ans, json or html";
        return false;
    }
    if (!format_of(argv[2], request.format)) {
        error = "export format not ans, json or html: " + program_argument_text(argv[2]);
        return false;
    }
    bool given[std::size(export_options)] = {};
    for (int i = 3; i < argc; ++i) {
        const std::string_view word = argv[i];
        std::size_t option = std::size(export_options);
        for (std::size_t k = 0; k < std::size(export_options); ++k)
            if (word == export_options[k].name) option = k;
        if (option == std::size(export_options)) {
            if (word.starts_with("--")) {
                error = "unknown option " + program_argument_text(word);
                return false;
            }
            request.door_arguments.emplace_back(word);
            continue;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            error = export_options[option].missing;
            return false;
        }
        if (given[option]) {
            error = export_options[option].twice;
            return false;
        }
        given[option] = true;
        const std::string_view value = argv[++i];
        if (option == 0) {
            request.output = value;
        } else if (option == 1 && !mode_of(value, request.mode)) {
            error = "--mode not an octal mode of 0 to 777: " + program_argument_text(value);
            return false;
        } else if (option == 2 && !board_of(value, request.board)) {
            error = "board not lastcall, mystic, wwiv, synchronet or enigma: " +
                    program_argument_text(value);
            return false;
        }
    }
    request.board_given = given[2];
    if (given[1] && !given[0]) {
        error = "--mode is for the file of --output";
        return false;
    }
    return true;
}

void caller_export_board_facts(const CallerSource& board, bool low_glyphs, ExportFacts& facts) {
    const bool wwiv = std::string_view(board.name) == "WWIV";
    facts.low_glyphs = low_glyphs;
    facts.sauce = !wwiv;
    facts.row_moves = wwiv;
}

void caller_export_draw(bool show_local, bool board_safe, LocalScreen& screen,
                        std::vector<CallerRow>& shown) {
    // No caller on a line, and the picture in colour whatever MONO asks of
    // the sysop's screen: the picture is the caller's.
    door_output_local_picture();

    // The rows as read, for the lists; the screen may show them made safe.
    const ProgramState as_read = program_state;
    if (board_safe)
        for (CallerRow& row : program_state.caller_rows) {
            row.name = export_board_safe(row.name);
            row.location = export_board_safe(row.location);
            row.name_utf8 = export_board_safe_utf8(row.name_utf8);
            row.location_utf8 = export_board_safe_utf8(row.location_utf8);
        }
    program_state.show_local_calls = show_local;
    draw_title_frame();
    draw_caller_rows(program_state);
    screen = local_screen;

    // The rows the screen shows: every named slot but the local logons
    // that /SL did not ask for.
    shown.clear();
    for (int i = 0; i < caller_slot_count; ++i) {
        const CallerRow& drawn = program_state.caller_rows[i];
        if (drawn.name.empty()) continue;
        if (caller_row_is_local(drawn) && !show_local) continue;
        CallerRow row = as_read.caller_rows[i];
        row.speed_text = drawn.speed_text;
        shown.push_back(row);
    }
    program_state = as_read;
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
    ExportRequest request;
    if (!headless_start(argc, argv, caller_export_parse, usage, request)) return program_usage_exit;
    if (door_state.caller_source == "LASTCALL") concord_directory(1);
    CallerLog caller_log = read_callers(program_state.caller_rows);

    clock_use(export_clock());
    LocalScreen screen;
    std::vector<CallerRow> shown;
    // The page's picture shows the texts as the door does; a board's file
    // has no board code of a caller's.
    caller_export_draw(show_local_in(request.door_arguments), request.format == ExportFormat::ans,
                       screen, shown);
    close_caller_log(caller_log);

    ExportFacts facts;
    facts.board_name = door_state.bbs_name;
    facts.made_unix = clock_unix_now();
    facts.made_utc_offset = utc_offset_now(facts.made_unix);
    const CallerSource* board =
        request.board_given ? request.board : caller_source_named(door_state.caller_source);
    caller_export_board_facts(*board, door_state.low_glyphs, facts);
    const std::string bytes = caller_export_bytes(request.format, screen, shown, facts);

    if (request.output.empty()) {
        write_standard_output(bytes);
    } else if (const FileReplaceResult failed =
                   file_replace(request.output, bytes, static_cast<mode_t>(request.mode));
               failed.dos_error != 0) {
        write_failed(failed, request.output);
    }
    program_exit(0);
}
