// Whose standard input and output are, stage by stage, and what follows from
// it for the terminal, the monitor and the log.
#include "door/setup/sysop_channels.h"

#include "platform/door_log.h"
#include "platform/keyboard.h"
#include "platform/local_keyboard.h"
#include "platform/monitor.h"
#include "platform/sysop_terminal.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum class StdioOwner : uint8_t { undecided, sysop, caller };

struct SysopChannels {
    bool armed = false;
    StdioOwner owner = StdioOwner::undecided;
    bool terminal_tried = false;
    const Keyboard* terminal_keys = nullptr; // the terminal's keyboard once it is taken
};

SysopChannels channels;

// A sysop who typed the command in a shell: both are a terminal of that job.
bool stdio_in_shell_job() {
    return sysop_terminal_is_shell_job(STDIN_FILENO) && sysop_terminal_is_shell_job(STDOUT_FILENO);
}

// What may be the caller's line while the door cannot tell: standard input
// and output (and a /D socket), unless they are plainly the sysop's.
std::vector<int> undecided_caller_fds(int socket_fd) {
    std::vector<int> fds;
    if (!stdio_in_shell_job()) fds = {STDIN_FILENO, STDOUT_FILENO};
    if (socket_fd >= 0) fds.push_back(socket_fd);
    return fds;
}

// What a BBS hands a caller over on: a pty, a pipe or a socket.
bool is_handed_over(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return true;
    // The slaves of Unix 98 ptys have the majors 136 to 143.
    return S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

void note_fossil_missing(const DoorState& d, const std::string& device) {
    door_log_write(DoorLogEvent::note,
                   "the line is " + device + ", COM" + std::to_string(d.com_port) +
                       " of the drop file, while standard input is a pty, a pipe or a socket: "
                       "if the BBS hands the caller over on standard input and output, FOSSIL "
                       "is missing from the control file");
}

// Tells the log what may be the caller's line. Unarmed (tests on the fakes),
// the test's own standard error is never one.
void set_caller_line(std::vector<int> fds, std::string device = {}) {
    if (!channels.armed) {
        fds.clear();
        device.clear();
    }
    door_log_set_caller_line(std::move(fds), std::move(device));
}

void take_terminal() {
    if (!channels.armed || channels.terminal_tried) return;
    channels.terminal_tried = true;
    if (!sysop_terminal_open(STDIN_FILENO, STDOUT_FILENO)) return;
    channels.terminal_keys = local_keyboard_open(sysop_terminal_input_fd());
    keyboard_use(channels.terminal_keys);
}

bool is_local_call(DropFileType type) {
    return type == DropFileType::local_logon || type == DropFileType::maintenance;
}

} // namespace

void sysop_channels_reset(bool armed) {
    channels = SysopChannels{};
    channels.armed = armed;
    set_caller_line(undecided_caller_fds(-1));
}

void sysop_channels_settings_read(const DoorState& d, bool rest_names_stdio) {
    door_log_set_node(d.node);
    if (channels.armed && !d.log_file.empty()) door_log_open_file(d.log_file);
    // /D and /T put the caller on a socket whatever else is set; a bad line
    // leaves the call type in doubt (its BBSTYPE may be what failed).
    const bool on_a_socket = d.socket_fd >= 0 || d.connect_port != 0;
    if (on_a_socket || (is_local_call(d.drop_file_type) && !rest_names_stdio))
        channels.owner = StdioOwner::sysop;
    else if (d.use_fossil || rest_names_stdio)
        channels.owner = StdioOwner::caller;
    else if (d.drop_file_type == DropFileType::door32)
        channels.owner = StdioOwner::undecided; // the file's handle tells
    else
        channels.owner = StdioOwner::sysop;

    if (channels.owner == StdioOwner::sysop) {
        std::vector<int> fds;
        if (d.socket_fd >= 0) fds.push_back(d.socket_fd);
        set_caller_line(std::move(fds));
        take_terminal();
    } else {
        set_caller_line(channels.owner == StdioOwner::caller
                            ? std::vector<int>{STDIN_FILENO, STDOUT_FILENO}
                            : undecided_caller_fds(d.socket_fd));
    }
}

void sysop_channels_line_chosen(const DoorState& d, const LineChoice& choice) {
    door_log_set_node(d.node);
    std::vector<int> fds;
    std::string device;
    bool caller_on_stdio = false;
    bool fossil_may_be_missing = false;
    if (!d.local_mode) {
        switch (choice.kind) {
        case LineKind::stdio:
            fds = {STDIN_FILENO, STDOUT_FILENO};
            caller_on_stdio = true;
            break;
        case LineKind::socket:
        case LineKind::tty_fd:
            fds = {choice.fd};
            break;
        case LineKind::connect_back:
            break; // a socket of the door's own making
        case LineKind::tty:
            device = choice.device;
            if (d.com_device.empty() && is_handed_over(STDIN_FILENO)) {
                fossil_may_be_missing = true;
                caller_on_stdio = !stdio_in_shell_job();
                if (caller_on_stdio) fds = {STDIN_FILENO, STDOUT_FILENO};
            }
            break;
        }
    }
    set_caller_line(std::move(fds), device);
    channels.owner = caller_on_stdio ? StdioOwner::caller : StdioOwner::sysop;
    if (!caller_on_stdio) take_terminal();
    // After the terminal is taken: a sysop who tried the door in a shell
    // reads the note there once the door has given the terminal back.
    if (fossil_may_be_missing) note_fossil_missing(d, device);
}

bool sysop_channels_stdio_handed_over() {
    // Either of them on the sysop's terminal (a pipe into the door typed in
    // a shell) rules the BBS out.
    return channels.armed && is_handed_over(STDIN_FILENO) && is_handed_over(STDOUT_FILENO) &&
           !sysop_terminal_is_shell_job(STDIN_FILENO) &&
           !sysop_terminal_is_shell_job(STDOUT_FILENO);
}

bool sysop_channels_armed() {
    return channels.armed;
}

bool sysop_channels_stdio_terminal() {
    return channels.armed && (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO));
}

bool sysop_channels_stdio_board_console() {
    // A terminal the door leads, or is a foreground job of, is its own: a pty
    // that a BBS made for the door, or the terminal of a local logon.
    const auto foreign = [](int fd) {
        return isatty(fd) && !(tcgetsid(fd) == getsid(0) && tcgetpgrp(fd) == getpgrp());
    };
    return channels.armed && (foreign(STDIN_FILENO) || foreign(STDOUT_FILENO));
}

void sysop_channels_before_setup_error() {
    if (channels.owner == StdioOwner::undecided && stdio_in_shell_job()) take_terminal();
}

void sysop_channels_take_monitor(const DoorState& d) {
    if (!channels.armed || d.monitor_dir.empty() || !monitor_start(d.monitor_dir, d.node)) return;
    keyboard_use(channels.terminal_keys != nullptr && sysop_terminal_present()
                     ? keyboard_pair(channels.terminal_keys, monitor_keyboard())
                     : monitor_keyboard());
}
