// The line a signal that ends the door at once writes from its handler.
#include "platform/signal_end_line.h"

#include "platform/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

const char* signal_end_line_syslog_path = "/dev/log";

namespace {

struct SignalLine {
    volatile std::sig_atomic_t ready = 0; // 0 while the fields below change
    volatile std::sig_atomic_t ended = 0; // the call's end line is written: no other
    DoorLogPlace place = DoorLogPlace::standard_error;
    int fd = -1;         // the file, standard error, or the socket to syslog
    long utc_offset = 0; // seconds east of UTC
    char tail[96] = "";  // " node 2 pid 4711: end: " in a file; the head elsewhere
    int syslog_fd = -1;  // a datagram socket connected to /dev/log
};

SignalLine signal_line;

int connect_syslog_socket() {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", signal_end_line_syslog_path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void make_line(DoorLogPlace place, int fd, int node) {
    SignalLine& l = signal_line;
    l.place = place;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    l.utc_offset = localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
    const std::string node_text = std::to_string(node);
    const std::string pid = std::to_string(getpid());
    std::string tail;
    switch (place) {
    case DoorLogPlace::file:
        l.fd = fd;
        tail = " node " + node_text + " pid " + pid + ": end: ";
        break;
    case DoorLogPlace::standard_error:
        l.fd = STDERR_FILENO;
        tail = "varnel: ";
        break;
    case DoorLogPlace::syslog:
        if (l.syslog_fd < 0) l.syslog_fd = connect_syslog_socket();
        l.fd = l.syslog_fd;
        // The user facility at the notice level, as the end lines go there.
        tail = "<" + std::to_string(LOG_USER | LOG_NOTICE) + ">varnel[" + pid +
               "]: " + std::string("node ") + node_text + ": end: ";
        break;
    }
    std::snprintf(l.tail, sizeof l.tail, "%s", tail.c_str());
}

// Appends text within the line's room; returns the new length.
std::size_t line_put(char* line, std::size_t room, std::size_t at, const char* text) {
    while (*text != '\0' && at < room)
        line[at++] = *text++;
    return at;
}

std::size_t line_put_digits(char* line, std::size_t room, std::size_t at, long value, int width) {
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

} // namespace

void signal_end_line_reset() {
    signal_line.ready = 0;
    signal_line.ended = 0;
}

void signal_end_line_hold() {
    signal_line.ready = 0;
}

void signal_end_line_prepare(DoorLogPlace place, int fd, int node) {
    signal_line.ready = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    make_line(place, fd, node);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    signal_line.ready = 1;
}

void signal_end_line_ended() {
    signal_line.ended = 1;
}

// The handler's end line: only async-signal-safe calls (clock_gettime,
// write, send) on what signal_end_line_prepare made.
void signal_end_line_write(int signal_number) {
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
