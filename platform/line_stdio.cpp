// The stdio line: the caller is the door's standard input and output, a line
// the BBS already owns (a pty it relays, pipes, or a socket). Unless preset, a
// terminal there is put into raw mode and given back at the end; preset (the
// BBS has set the line up) only purges what is pending. Either way what the
// caller typed before the door started is thrown away.
#include "platform/line_drivers.h"

#include "platform/line_stream.h"
#include "platform/line_termios.h"
#include "platform/signals.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

LineStream stream;
bool preset = false;
int in_fd = 0, out_fd = 1;

bool open_fd(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// Standard output is a terminal of its own only when it is not the same device.
bool same_device(int a, int b) {
    struct stat sa {
    }, sb{};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

void make_raw(int fd) {
    if (!isatty(fd) || !line_termios_save(fd)) return;
    termios t = *line_termios_saved(fd);
    line_termios_make_raw(t);
    tcsetattr(fd, TCSANOW, &t);
}

void give_back() {
    line_termios_restore(in_fd);
    line_termios_restore(out_fd);
}

bool stdio_open(int) {
    give_back();
    if (!open_fd(in_fd) || !open_fd(out_fd)) return false;
    line_stream_attach(stream, in_fd, out_fd, false);
    const bool separate_out = isatty(out_fd) && !same_device(in_fd, out_fd);
    if (preset) {
        if (isatty(in_fd)) tcflush(in_fd, TCOFLUSH);
        if (separate_out) tcflush(out_fd, TCOFLUSH);
    } else {
        make_raw(in_fd);
        if (separate_out) make_raw(out_fd);
    }
    line_discard_waiting_input(in_fd);
    return true;
}

void stdio_speed(long) {} // the BBS owns the line's speed

bool stdio_carrier() {
    if (signal_pending() && pending_signal() == SIGHUP) return false;
    return line_stream_alive(stream);
}

bool stdio_ready() {
    return line_stream_byte_ready(stream);
}
int stdio_receive() {
    return line_stream_receive(stream);
}
bool stdio_write(const uint8_t* bytes, std::size_t count) {
    return line_stream_write(stream, bytes, count);
}

void stdio_close() {
    give_back();
    line_stream_detach(stream); // standard input and output stay open for the BBS
}

std::string stdio_info() {
    return "Linux stdio line";
}
int stdio_fd() {
    return stream.in_fd;
}

const LineDriver stdio_driver = {"stdio",     stdio_open,    stdio_speed, stdio_carrier,
                                 stdio_ready, stdio_receive, stdio_write, stdio_close,
                                 stdio_info,  stdio_fd};

} // namespace

const LineDriver* line_stdio(bool preset_line) {
    return line_stdio_on(0, 1, preset_line);
}

const LineDriver* line_stdio_on(int input_fd, int output_fd, bool preset_line) {
    give_back();
    line_stream_detach(stream);
    in_fd = input_fd;
    out_fd = output_fd;
    preset = preset_line;
    return &stdio_driver;
}
