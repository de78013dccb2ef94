// Start-up in its fixed order of steps, and the shutdown that undoes it. From
// the moment door_shutdown is installed every end of the program runs it once.
#include "door/setup/door_start.h"

#include "door/setup/command_line.h"
#include "door/setup/control_file.h"
#include "door/setup/drop_files.h"
#include "door/setup/setup_error.h"
#include "door/setup/sysop_channels.h"
#include "door/setup/text_rules.h"
#include "door/console/caller_charset.h"
#include "door/console/console_context.h"
#include "door/console/console_output.h"
#include "door/console/console_pause.h"
#include "door/console/supervision.h"
#include "door/state/multitasker.h"
#include "platform/callbacks.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/door_log.h"
#include "platform/line_connect.h"
#include "platform/line_drivers.h"
#include "platform/line_stream.h"
#include "platform/monitor.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/sysop_terminal.h"
#include "platform/pure/local_screen.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

const LineDriver* door_test_line = nullptr;

namespace {

// The status line stands on this row; the door window is the rows above it.
constexpr int status_row = 25;

ExitHandler previous_exit_handler = nullptr;
bool shutdown_pending = false;
std::string driver_text;

void set_door_window() {
    local_screen_set_window(local_screen, 1, screen_rows);
    local_screen_clear_window(local_screen);
    local_screen_set_window(local_screen, 1, status_row - 1);
}

// A SIGHUP is the caller hanging up: the door's lost-carrier exit.
[[noreturn]] void door_hang_up() {
    carrier_lost();
}

void install_shutdown() {
    previous_exit_handler = platform_callbacks.exit_handler;
    platform_callbacks.exit_handler = door_shutdown;
    shutdown_pending = true;
    platform_callbacks.hang_up = door_hang_up;
}

void local_line(std::string_view text) {
    local_screen_write(local_screen, text);
    local_screen_line_end(local_screen);
}

// Where the line is, as the log and the port-failure note name it.
std::string line_place(const LineChoice& choice) {
    switch (choice.kind) {
    case LineKind::socket:
        return "the socket on descriptor " + std::to_string(choice.fd);
    case LineKind::tty_fd:
        return "the tty on descriptor " + std::to_string(choice.fd);
    case LineKind::connect_back:
        return "127.0.0.1 port " + std::to_string(choice.port);
    case LineKind::stdio:
        return "standard input and output";
    case LineKind::tty:
        break;
    }
    return choice.device.empty() ? "no port configured" : choice.device;
}

// The start's line of the log: the caller, the time and the line.
void log_start(const DoorState& d) {
    const std::string name = d.user_name_utf8.empty()
                                 ? door_log_cp437(d.user_first_name + " " + d.user_last_name)
                                 : door_log_escaped(d.user_name_utf8);
    std::string text = "caller " + name + ", " + std::to_string(d.minutes_left) + " minutes left, ";
    if (d.local_mode) {
        text += "local call";
    } else {
        const LineChoice choice = door_line_choice(d);
        text += "line " + line_place(choice);
        if (choice.kind == LineKind::socket) text += choice.telnet ? ", telnet on" : ", telnet off";
        if (choice.kind == LineKind::tty || choice.kind == LineKind::tty_fd)
            text += choice.keep_speed ? ", its speed left alone"
                                      : " at " +
                                            std::to_string(d.locked_speed != 0 ? d.locked_speed
                                                                               : d.connect_speed) +
                                            " bit/s";
        text += caller_charset_note();
    }
    door_log_write(DoorLogEvent::start, text);
}

// The first descriptor of the line that the BBS did not pass (it was closed
// when the door started, or is a file of the door's own now), else -1.
int line_descriptor_not_passed(const LineChoice& choice) {
    switch (choice.kind) {
    case LineKind::stdio:
        for (int fd : {STDIN_FILENO, STDOUT_FILENO})
            if (!descriptor_passed(fd)) return fd;
        return -1;
    case LineKind::socket:
    case LineKind::tty_fd:
        return descriptor_passed(choice.fd) ? -1 : choice.fd;
    case LineKind::connect_back:
    case LineKind::tty:
        break;
    }
    return -1;
}

[[noreturn]] void port_failure(const LineChoice& choice, int not_passed) {
    local_screen_line_end(local_screen);
    if (choice.driver == LinePortDriver::fossil) {
        local_line("Fossil was not initialized properly! You should change to INTERNAL");
        local_line("communications routines.");
    } else if (choice.driver == LinePortDriver::digi) {
        local_line("DigiDriver was not initialized properly!");
    }
    const std::string where = line_place(choice);
    std::string why = choice.kind == LineKind::connect_back ? "no answer on " + where : where;
    if (not_passed >= 0)
        why += ": descriptor " + std::to_string(not_passed) +
               " was not open when the door started, so the BBS passed no line there";
    door_end_note("the caller's line could not be opened (" + why + ")");
    delay_ms(3000);
    program_exit(0);
}

// A connected socket the BBS passed above standard input, output and error.
bool passed_caller_socket(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    return fd > STDERR_FILENO && descriptor_passed(fd) && is_socket(fd) &&
           getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

void take_stdio_caller(DoorState& d) {
    d.local_mode = false;
    d.use_fossil = true;
    door_log_write(DoorLogEvent::note,
                   "DOOR32.SYS says a local call, but standard input and output are a pty, "
                   "a pipe or a socket outside the sysop's shell: the caller is taken there");
}

// DOOR32.SYS says a local call. BBSes say so of calls that are not: one that
// runs its doors on a pty or pipes of its own has the caller there, and one
// that forks its doors with the caller's socket inherited names that socket
// as the handle while standard input and output stay its own console. Pipes
// and sockets as standard input and output are a BBS's relay; then comes the
// handle's socket; then a pty the door has for its own (a BBS's relay pty).
// A console the door does not own, with no socket, has nobody on it: the
// door ends at once rather than show its screen there. What is left is the
// sysop's terminal (or none): a real local call.
void door32_local_call(DoorState& d) {
    const bool handed_over = sysop_channels_stdio_handed_over();
    if (handed_over && !sysop_channels_stdio_terminal()) return take_stdio_caller(d);
    if (sysop_channels_armed() && passed_caller_socket(d.local_call_handle)) {
        d.local_mode = false;
        d.socket_fd = d.local_call_handle;
        door_log_write(DoorLogEvent::note,
                       "DOOR32.SYS says a local call, but its handle is the socket on descriptor " +
                           std::to_string(d.socket_fd) +
                           " that the BBS passed: the caller is taken there");
        return;
    }
    const bool board_console = sysop_channels_stdio_board_console();
    if (handed_over && !board_console) return take_stdio_caller(d);
    if (board_console)
        fail_setup("No caller here: DOOR32.SYS says a local call on the BBS's own console",
                   "standard input and output are a terminal of the BBS, not the door's, and "
                   "the handle names no socket the BBS passed: give the door the caller's "
                   "socket (/D with its handle) or run it on standard input and output");
}

} // namespace

void door_open_line() {
    DoorState& d = door_state;
    const LineChoice choice = door_line_choice(d);
    line_use_driver(door_test_line != nullptr ? door_test_line : door_line_driver(choice));
    line_set_utf8_input(d.utf8_caller);
    driver_text = d.use_fossil || d.use_digi ? line_driver_info() : std::string();
    // A descriptor the BBS never passed is a file of the door's own (or
    // /dev/null in place of a closed standard stream): never the caller.
    const int not_passed = door_test_line != nullptr ? -1 : line_descriptor_not_passed(choice);
    const bool opened = not_passed < 0 && line_open_port(d.com_port);
    // The speed is set whether or not the port opened.
    line_set_speed(d.locked_speed != 0 ? d.locked_speed : d.connect_speed);
    d.line_open = true;
    if (!opened) port_failure(choice, not_passed);
}

void door_configure(std::string_view control_file_name) {
    DoorState& d = door_state;
    driver_text.clear();
    door_log_begin();
    // A program that shows no screen (the recorder) takes no terminal and
    // no monitor: its setup errors end it at once with their line.
    sysop_channels_reset(door_test_line == nullptr && !setup_errors_end_at_once);

    // The machine's state, a fresh console for the call, and the settings that
    // come before the control file.
    d.use_fossil = d.use_digi = false;
    console_context_fresh();
    supervision_reset();
    set_door_window();
    d.node = 1;
    d.status_fore = 7;
    d.status_back = 1;
    d.local_rip = false;
    d.com_port = 0;
    d.line_open = false;
    // From here on every end of the program runs door_shutdown.
    install_shutdown();
    // The control file and the options.
    read_control_file(control_file_name);
}

void door_configure_headless(const std::vector<std::string>& door_arguments,
                             std::string_view control_file_name) {
    command_line.parameters = door_arguments;
    setup_errors_end_at_once = true;
    door_configure(control_file_name);
}

void door_start_call() {
    DoorState& d = door_state;
    // A fresh door window, the start time, the caller.
    set_door_window();
    local_set_fore(7);
    local_set_back(0);
    const TimeOfDay now = clock_time_of_day();
    d.start_time = {now.hour, now.minute, now.second};
    supervision_reset(); // the time is counted from start_time on
    door_read_caller();
    sysop_channels_line_chosen(d, door_line_choice(d));
    sysop_channels_take_monitor(d);

    // The caller's line.
    if (!d.local_mode) door_open_line();
    // RIP on a local call; the caller's first line end.
    if (d.local_rip && d.local_mode) d.graphics_mode = 5;
    if (d.graphics_mode != 5 && !d.local_mode) door_write_line("");
    // DESQview's interface; the status colours on an ANSI line, from a
    // terminal taken to be at its defaults.
    check_desqview_api();
    door_assume_default_colours();
    if (d.graphics_mode == 3) {
        door_set_foreground(d.status_fore);
        door_set_background(d.status_back);
    }
    // The caller's names in their form, the DOS 5 class, the environment.
    d.user_first_name = text_cut(text_upper(d.user_first_name), name_room);
    d.user_last_name = text_cut(text_upper(d.user_last_name), name_room);
    if (!d.dos5_network && d.multitasker == multitasker_dos5_network)
        d.multitasker = multitasker_dos5;
    show_environment();
    // Before anything is drawn that differs between CP437 and UTF-8.
    door_find_caller_charset();
    log_start(d);
}

void door_read_caller() {
    DoorState& d = door_state;
    read_drop_file(d.drop_file_type);
    // A caller on the /D socket or the /T connection is a remote call
    // whatever port the drop file gives.
    if ((d.socket_fd >= 0 || d.connect_port != 0) && !door_is_local_call(d.drop_file_type))
        d.local_mode = false;
    if (d.drop_file_type == DropFileType::door32 && d.local_mode) door32_local_call(d);
}

bool door_is_local_call(DropFileType type) {
    return type == DropFileType::local_logon || type == DropFileType::maintenance;
}

void door_start(std::string_view control_file_name) {
    door_configure(control_file_name);
    door_start_call();
}

void show_environment() {
    const DoorState& d = door_state;
    door_set_colours(2, 0);
    local_line(multitasker_line(d.multitasker));
    if (d.use_fossil || d.use_digi) {
        door_set_foreground(10);
        // In local mode no driver was asked: the line stays empty.
        local_line(d.local_mode ? std::string() : driver_text);
    }
    door_set_colours(7, 0);
    // The slice is given back without an idle wait: on Linux nobody else
    // needs it, and the caller's first byte would wait for it.
    release_time_slice(0);
}

void door_reset() {
    door_state = DoorState{};
    command_line = CommandLine{};
    console_context_fresh();
    previous_exit_handler = nullptr;
    shutdown_pending = false;
    driver_text.clear();
    setup_errors_end_at_once = false;
    sysop_channels_reset(false);
    door_log_begin();
    local_screen_reset(local_screen);
    program_exit_code = -1;
    platform_callbacks = PlatformCallbacks{};
}

void door_shutdown() {
    if (shutdown_pending) {
        shutdown_pending = false;
        DoorState& d = door_state;
        if (pending_signal() == SIGTERM || pending_signal() == SIGINT)
            door_end_note(pending_signal() == SIGTERM ? "ended by SIGTERM" : "ended by SIGINT");
        else if (!door_log_ended() && program_exit_code >= 0)
            door_log_write(DoorLogEvent::finish, "exit code " + std::to_string(program_exit_code));
        else if (!door_log_ended()) {
            char name[16];
            signals_name(pending_signal(), name);
            door_end_note(std::string("ended by signal ") + name);
        }
        if (!d.local_mode && d.line_open) {
            line_flush_output();
            if (!d.fossil_preset) line_close_port();
            d.line_open = false;
        }
        line_restore_all();
        // The text mode cannot have changed; the normal underline cursor comes back.
        local_screen_set_cursor_shape(local_screen, CursorShape::underline);
        sysop_terminal_refresh();
        sysop_terminal_restore();
        door_log_release();
        monitor_close();
    }
    platform_callbacks.exit_handler = previous_exit_handler;
}
