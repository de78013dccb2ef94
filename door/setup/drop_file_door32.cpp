// DOOR32.SYS, the drop file of today's BBSes. Besides the caller it names the
// line: a local call, a serial line or a telnet socket, the last two as a
// descriptor the door inherits. A BBS that runs its doors on a pty writes
// the handle -1, or the telnet comm type with a handle that is that pty (or
// a pipe) rather than a socket: the caller is then on standard input and
// output, as with FOSSIL. A handle that names no descriptor the BBS passed
// is kept, so that opening the line fails and says so. (A local comm type while standard
// input and output are handed over is door start-up's to judge.)
#include "door/setup/drop_file_readers.h"
#include "door/setup/text_rules.h"
#include "platform/descriptors.h"
#include "platform/door_log.h"
#include "platform/line_stream.h"

#include <algorithm>
#include <fcntl.h>

namespace {

enum Door32CommType : int32_t { comm_local = 0, comm_serial = 1, comm_telnet = 2 };

// Only a descriptor the BBS passed can be the caller's: any other open one
// is a file of the door's own (the caller log, the door's log).
bool descriptor_open(int32_t fd) {
    return fd >= 0 && descriptor_passed(fd) && fcntl(fd, F_GETFD) != -1;
}

void door32_line(DropFileLines& read, const std::string& line) {
    DoorState& d = read.d;
    const int32_t comm_type = number_of(read.line(1));
    const int32_t handle = number_of(line);
    if (d.socket_fd >= 0 || d.connect_port != 0 || d.use_fossil) {
        // The line named on the command line (/D, /T) or in the control file
        // (FOSSIL) wins over the file's handle: a remote call on that line,
        // even when the file says local.
        d.local_mode = false;
        return;
    }
    if (comm_type != comm_serial && comm_type != comm_telnet) {
        // Door start-up looks at the handle: a BBS may fork its doors with
        // the caller's socket and say a local call all the same.
        d.local_mode = true;
        d.local_call_handle = handle;
        return;
    }
    d.local_mode = false;
    if (handle < 0) {
        d.use_fossil = true;
    } else if (comm_type == comm_serial) {
        d.tty_fd = handle;
    } else if (descriptor_open(handle) && !is_socket(handle)) {
        d.use_fossil = true;
        door_log_write(DoorLogEvent::note,
                       "DOOR32.SYS names descriptor " + std::to_string(handle) +
                           " for a telnet line, which is no socket but a pty, a pipe or a "
                           "terminal: the caller is taken on standard input and output");
    } else {
        d.socket_fd = handle;
    }
}

// WWIV writes the time left in seconds where the format has minutes.
void door32_minutes_left(DropFileLines& read, const std::string& line) {
    if (!read.line(4).starts_with("WWIV")) return drop_use_minutes_left(read, line);
    const int32_t seconds = number_of(line);
    const int32_t minutes = std::clamp<int32_t>(seconds / 60, 1, INT16_MAX);
    read.d.minutes_left = static_cast<int16_t>(minutes);
    door_log_write(DoorLogEvent::note, "DOOR32.SYS is WWIV's: its time left, " +
                                           std::to_string(seconds) + " seconds, is taken as " +
                                           std::to_string(minutes) + " minutes");
}

// Synchronet relays its socket doors' line itself: what it hands over is
// already telnet-decoded, no telnet line, unless the control file says so.
void door32_bbs_name(DropFileLines& read, const std::string& line) {
    DoorState& d = read.d;
    if (!text_upper(line).starts_with("SYNCHRONET") || d.telnet_given || !d.telnet) return;
    d.telnet = false;
    if (d.socket_fd >= 0)
        door_log_write(DoorLogEvent::note,
                       "DOOR32.SYS is Synchronet's, whose socket is no telnet line: telnet off "
                       "(a TELNET line in the control file decides)");
}

void door32_real_name(DropFileLines& read, const std::string& line) {
    drop_use_user_name(read, line);
}

// The alias names the caller only when the real name is missing; otherwise it
// is the caller's other name.
void door32_alias(DropFileLines& read, const std::string& line) {
    if (read.line(6).empty())
        drop_use_user_name(read, line);
    else
        drop_use_user_other_name(read, line);
}

void door32_emulation(DropFileLines& read, const std::string& line) {
    // 2 (Avatar) and 4 (the most the terminal can do) are shown as ANSI.
    switch (number_of(line)) {
    case 1:
    case 2:
    case 4:
        read.d.graphics_mode = 3;
        break;
    case 3:
        read.d.graphics_mode = 5;
        break;
    default:
        read.d.graphics_mode = 1;
        break;
    }
}

constexpr DropLine door32_sys_layout[] = {
    {1, "comm type: 0 local, 1 serial, 2 telnet (see line 2)", nullptr},
    {2, "comm or socket handle", door32_line},
    {3, "speed", drop_use_speed},
    {4, "BBS name and version; WWIV's writes line 9 in seconds", door32_bbs_name},
    {6, "user's real name", door32_real_name},
    {7, "user's alias, used when line 6 is empty", door32_alias},
    {8, "security level", drop_use_security_level},
    {9, "minutes left (seconds from WWIV)", door32_minutes_left},
    {10, "emulation: 0 plain, 1 ANSI, 2 Avatar, 3 RIP, 4 max graphics", door32_emulation},
    {11, "node", drop_use_node},
};

const TextFormat door32_sys_format = {"DOOR32.SYS", "Opening \"DOOR32.SYS\".",
                                      "Cannot open DOOR32.SYS", nullptr, door32_sys_layout};

} // namespace

void drop_file_read_door32_sys(DoorState& d) {
    drop_file_read_text(d, door32_sys_format);
}
