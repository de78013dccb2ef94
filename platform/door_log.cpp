// The door's log. The place is chosen again for every line: standard error
// may be a file a test has put there, and the caller's line becomes known
// only during start-up.
#include "platform/door_log.h"

#include "platform/descriptors.h"
#include "platform/files.h"
#include "platform/process_divert.h"
#include "platform/signal_end_line.h"
#include "platform/signals.h"
#include "platform/sysop_terminal.h"
#include "platform/write_out.h"
#include "platform/pure/cp437.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

struct DoorLog {
    bool begun = false; // a door began: before, a program with no caller (a tool, a fuzz target)
    int fd = -1;        // the LOGFILE, open for appending
    std::string path;   // its Linux path, for the note when it fails
    int node = 1;
    std::vector<int> caller_fds{0, 1}; // what may be the caller's line
    std::string caller_device;
    std::vector<std::pair<DoorLogEvent, std::string>> held; // waiting for the terminal
    bool ended = false;
    bool syslog_open = false;
};

DoorLog door_log;

const char* label_of(DoorLogEvent event) {
    switch (event) {
    case DoorLogEvent::start:
        return "start";
    case DoorLogEvent::finish:
    case DoorLogEvent::end:
        return "end";
    case DoorLogEvent::error:
        return "error";
    case DoorLogEvent::note:
        break;
    }
    return "note";
}

int priority_of(DoorLogEvent event) {
    switch (event) {
    case DoorLogEvent::start:
    case DoorLogEvent::finish:
        return LOG_INFO;
    case DoorLogEvent::end:
        return LOG_NOTICE;
    case DoorLogEvent::error:
        return LOG_ERR;
    case DoorLogEvent::note:
        break;
    }
    return LOG_WARNING;
}

// The events a sysop reads on standard error: what went wrong, why it ended.
bool for_standard_error(DoorLogEvent event) {
    return event != DoorLogEvent::start && event != DoorLogEvent::finish;
}

bool same_file(const struct stat& a, const struct stat& b) {
    // A terminal is the same whichever name or descriptor it was opened by.
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Standard error is closed, or is (or may be) the caller's line.
bool standard_error_unusable() {
    struct stat err {};
    // Closed at the start, it is /dev/null now: the lines would go nowhere.
    if (!descriptor_passed(STDERR_FILENO) || fstat(STDERR_FILENO, &err) != 0) return true;
    struct stat other {};
    for (int fd : door_log.caller_fds)
        if (fd >= 0 && fstat(fd, &other) == 0 && same_file(err, other)) return true;
    return !door_log.caller_device.empty() && stat(door_log.caller_device.c_str(), &other) == 0 &&
           same_file(err, other);
}

// Where a line goes when there is no file.
DoorLogPlace place_without_file() {
    if (!door_log.begun) return DoorLogPlace::standard_error;
    return standard_error_unusable() ? DoorLogPlace::syslog : DoorLogPlace::standard_error;
}

bool write_all(int fd, std::string_view bytes) {
    return write_out(fd, bytes, false, nullptr) == 0;
}

void write_syslog(DoorLogEvent event, const std::string& text) {
    if (!door_log.syslog_open) {
        openlog("varnel", LOG_PID, LOG_USER);
        door_log.syslog_open = true;
    }
    syslog(priority_of(event), "node %d: %s: %s", door_log.node, label_of(event), text.c_str());
}

void write_without_file(DoorLogEvent event, const std::string& text) {
    if (place_without_file() == DoorLogPlace::syslog) return write_syslog(event, text);
    if (!for_standard_error(event)) return;
    if (sysop_terminal_present()) {
        door_log.held.emplace_back(event, text);
        return;
    }
    std::fflush(stderr); // after anything the standard streams still hold
    write_all(STDERR_FILENO, "varnel: " + text + "\n");
}

std::string file_line(DoorLogEvent event, const std::string& text) {
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(stamp) + " node " + std::to_string(door_log.node) + " pid " +
           std::to_string(getpid()) + ": " + label_of(event) + ": " + text + "\n";
}

// The place, the descriptor and the node of the line a signal that ends
// the door at once writes, made again each time one of them changes.
void prepare_signal_line() {
    signal_end_line_prepare(door_log_place(), door_log.fd, door_log.node);
}

// The file is given up for good: its descriptor closed, the failure noted
// where the lines go from now on.
void give_up_file(const std::string& why) {
    signal_end_line_hold();
    close(door_log.fd);
    door_log.fd = -1;
    prepare_signal_line();
    write_without_file(DoorLogEvent::note, door_log_escaped("the log " + door_log.path + " " + why +
                                                            "; the log goes here instead"));
}

// Length of the UTF-8 character that begins text, 0 when it is none (or a
// C1 control, which a terminal would act on).
std::size_t utf8_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the room of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (lead == 0xC2) high = 0x9F; // checked below: C2 80-9F are the C1 controls
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (text.size() < length) return 0;
    if (lead == 0xC2) return byte(1) >= 0xA0 && byte(1) <= 0xBF ? 2 : 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

} // namespace

void door_log_begin() {
    signal_end_line_reset();
    if (door_log.fd >= 0) close(door_log.fd);
    const bool syslog_open = door_log.syslog_open;
    door_log = DoorLog{};
    door_log.begun = true;
    door_log.syslog_open = syslog_open;
    prepare_signal_line();
    signals_set_end_line(signal_end_line_write);
}

bool door_log_open_file(std::string_view path) {
    signal_end_line_hold();
    if (door_log.fd >= 0) close(door_log.fd);
    door_log.fd = -1;
    door_log.path = files_linux_path(path);
    // Never waits: a FIFO without a reader is refused like any other non-file.
    // Never through a link at the name, dangling or not: in a shared folder
    // anyone could point the door's lines at a file of their choice.
    int fd;
    do {
        fd = open(door_log.path.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                  0640);
    } while (fd < 0 && errno == EINTR);
    const int open_error = errno;
    std::string why;
    struct stat st {};
    if (fd < 0 && open_error == ELOOP)
        why = "is refused (error 5, access denied: it is a symbolic link)";
    else if (fd < 0)
        why = std::string("cannot be opened (") + std::strerror(open_error) + ")";
    else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = "is not a regular file";
    else if (st.st_nlink > 1)
        // A second name of a file elsewhere, which a link in a shared folder
        // points the door's lines at as a symbolic one would.
        why =
            "is refused (error 5, access denied: it " + files_hard_link_refusal(st.st_nlink) + ")";
    else if (st.st_uid != geteuid() && st.st_uid != 0)
        // Another user's file in a shared folder: whoever made it chose what
        // the door's lines land in.
        why = "is refused (error 5, access denied: it belongs to user " +
              std::to_string(st.st_uid) + ", not to the door's user or root)";
    if (why.empty()) {
        door_log.fd = fd;
        prepare_signal_line();
        return true;
    }
    if (fd >= 0) close(fd);
    prepare_signal_line();
    write_without_file(DoorLogEvent::note, door_log_escaped("the log " + door_log.path + " " + why +
                                                            "; the log goes here instead"));
    return false;
}

void door_log_set_node(int node) {
    door_log.node = node;
    prepare_signal_line();
}

void door_log_set_caller_line(std::vector<int> fds, std::string device) {
    door_log.caller_fds = std::move(fds);
    door_log.caller_device = std::move(device);
    prepare_signal_line();
}

void door_log_write(DoorLogEvent event, std::string_view text) {
    if (const auto divert = process_diverted().log; divert != nullptr) {
        divert(event, text);
        return;
    }
    if (event == DoorLogEvent::end || event == DoorLogEvent::finish) {
        door_log.ended = true;
        signal_end_line_ended();
    }
    const std::string escaped = door_log_escaped(text);
    if (door_log.fd >= 0) {
        if (write_all(door_log.fd, file_line(event, escaped))) return;
        give_up_file(std::string("cannot be written (") + std::strerror(errno) + ")");
    }
    write_without_file(event, escaped);
}

void door_log_end_follows() {
    door_log.ended = true;
    signal_end_line_ended();
}

bool door_log_ended() {
    return door_log.ended;
}

void door_log_release() {
    if (sysop_terminal_present()) return;
    const auto held = std::move(door_log.held);
    door_log.held.clear();
    // Chosen again: a held line never goes to what is now known as the caller's line.
    for (const auto& [event, text] : held)
        write_without_file(event, text);
}

DoorLogPlace door_log_place() {
    return door_log.fd >= 0 ? DoorLogPlace::file : place_without_file();
}

std::string door_log_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[i++];
            continue;
        }
        if (const std::size_t length = byte >= 0x80 ? utf8_length(text.substr(i)) : 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
        ++i;
    }
    return out;
}

std::string door_log_cp437(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (const char c : cp437) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x80)
            out += cp437_to_utf8(byte);
        else
            out += door_log_escaped(std::string_view(&c, 1));
    }
    return out;
}

void door_end_note(std::string_view why) {
    door_log_write(DoorLogEvent::end, why);
}
