// The door's log. The place is chosen again for every line: standard error
// may be a file a test has put there, and the caller's line becomes known
// only during start-up.
#include "platform/door_log.h"

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/sysop_terminal.h"
#include "platform/write_out.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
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
    if (fstat(STDERR_FILENO, &err) != 0) return true;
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

// The end line of a signal that ends the door at once, written from its
// handler: everything but the signal's name and the time is made here,
// beforehand, each time where the log goes or what heads its lines changes.
// The date and time are made in the handler from the clock, with the
// offset of local time taken when the line was last made (a change to or
// from summer time during the call is not seen).
struct SignalLine {
    volatile std::sig_atomic_t ready = 0; // 0 while the fields below change
    volatile std::sig_atomic_t ended = 0; // the call's end line is written: no other
    DoorLogPlace place = DoorLogPlace::standard_error;
    int fd = -1;          // the file, standard error, or the socket to syslog
    long utc_offset = 0;  // seconds east of UTC
    char tail[96] = "";   // " node 2 pid 4711: end: " in a file; the head elsewhere
    int syslog_fd = -1;   // a datagram socket connected to /dev/log
};

SignalLine signal_line;

int connect_syslog_socket() {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/dev/log");
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void prepare_signal_line() {
    SignalLine& l = signal_line;
    l.ready = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    l.place = door_log_place();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    l.utc_offset = localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
    const std::string node = std::to_string(door_log.node);
    const std::string pid = std::to_string(getpid());
    std::string tail;
    switch (l.place) {
    case DoorLogPlace::file:
        l.fd = door_log.fd;
        tail = " node " + node + " pid " + pid + ": end: ";
        break;
    case DoorLogPlace::standard_error:
        l.fd = STDERR_FILENO;
        tail = "varnel: ";
        break;
    case DoorLogPlace::syslog:
        if (l.syslog_fd < 0) l.syslog_fd = connect_syslog_socket();
        l.fd = l.syslog_fd;
        // The user facility at the notice level, as the end lines go there.
        tail = "<" + std::to_string(LOG_USER | LOG_NOTICE) + ">varnel[" + pid + "]: " +
               std::string("node ") + node + ": end: ";
        break;
    }
    std::snprintf(l.tail, sizeof l.tail, "%s", tail.c_str());
    std::atomic_signal_fence(std::memory_order_seq_cst);
    l.ready = 1;
}

// Appends text within the line's room; returns the new length.
std::size_t line_put(char* line, std::size_t room, std::size_t at, const char* text) {
    while (*text != '\0' && at < room)
        line[at++] = *text++;
    return at;
}

std::size_t line_put_digits(char* line, std::size_t room, std::size_t at, long value,
                            int width) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while ((value > 0 || count < width) && count < 19);
    while (count > 0 && at < room)
        line[at++] = digits[--count];
    return at;
}

// The local date and time of seconds since 1970 (UTC) plus the offset,
// "2025-03-14 21:07:33", by the days-to-civil arithmetic alone.
std::size_t line_put_stamp(char* line, std::size_t room, std::size_t at, long long seconds) {
    long long days = seconds / 86400;
    long long of_day = seconds % 86400;
    if (of_day < 0) {
        of_day += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long of_era = days - era * 146097;
    const long long year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const long long of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long shifted_month = (5 * of_year + 2) / 153;
    const long long day = of_year - (153 * shifted_month + 2) / 5 + 1;
    const long long month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    at = line_put_digits(line, room, at, static_cast<long>(year), 4);
    at = line_put(line, room, at, "-");
    at = line_put_digits(line, room, at, static_cast<long>(month), 2);
    at = line_put(line, room, at, "-");
    at = line_put_digits(line, room, at, static_cast<long>(day), 2);
    at = line_put(line, room, at, " ");
    at = line_put_digits(line, room, at, static_cast<long>(of_day / 3600), 2);
    at = line_put(line, room, at, ":");
    at = line_put_digits(line, room, at, static_cast<long>(of_day / 60 % 60), 2);
    at = line_put(line, room, at, ":");
    return line_put_digits(line, room, at, static_cast<long>(of_day % 60), 2);
}

// The handler's end line: only async-signal-safe calls (clock_gettime,
// write, send) on what prepare_signal_line made.
void write_signal_line(int signal_number) {
    const SignalLine& l = signal_line;
    if (l.ready == 0 || l.ended != 0 || l.fd < 0) return;
    char line[192];
    constexpr std::size_t room = sizeof line - 1; // the line end always fits
    std::size_t at = 0;
    if (l.place == DoorLogPlace::file) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        at = line_put_stamp(line, room, at, static_cast<long long>(now.tv_sec) + l.utc_offset);
    }
    at = line_put(line, room, at, l.tail);
    at = line_put(line, room, at, "ended by signal ");
    char name[16];
    signals_name(signal_number, name);
    at = line_put(line, room, at, name);
    if (l.place == DoorLogPlace::syslog) {
        send(l.fd, line, at, MSG_DONTWAIT | MSG_NOSIGNAL);
        return;
    }
    line[at++] = '\n';
    for (std::size_t put = 0; put < at;) {
        const ssize_t n = write(l.fd, line + put, at - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        put += static_cast<std::size_t>(n);
    }
}

// The file is given up for good: its descriptor closed, the failure noted
// where the lines go from now on.
void give_up_file(const std::string& why) {
    signal_line.ready = 0;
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
    signal_line.ready = 0;
    signal_line.ended = 0;
    if (door_log.fd >= 0) close(door_log.fd);
    const bool syslog_open = door_log.syslog_open;
    door_log = DoorLog{};
    door_log.begun = true;
    door_log.syslog_open = syslog_open;
    prepare_signal_line();
    signals_set_end_line(write_signal_line);
}

bool door_log_open_file(std::string_view path) {
    signal_line.ready = 0;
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
    write_without_file(DoorLogEvent::note,
                       door_log_escaped("the log " + door_log.path + " " + why +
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
    if (event == DoorLogEvent::end || event == DoorLogEvent::finish) {
        door_log.ended = true;
        signal_line.ended = 1;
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
    signal_line.ended = 1;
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
