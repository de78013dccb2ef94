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

struct StdioLine : StreamLine {
    bool preset = false;
    int in_fd = 0, out_fd = 1;
};

StdioLine stdio_line;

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

void give_back(const StdioLine& s) {
    line_termios_restore(s.in_fd);
    line_termios_restore(s.out_fd);
}

bool stdio_open(LineState* line, int) {
    StdioLine& s = line_state_of<StdioLine>(line);
    give_back(s);
    if (!open_fd(s.in_fd) || !open_fd(s.out_fd)) return false;
    line_stream_attach(s.stream, s.in_fd, s.out_fd, false);
    const bool separate_out = isatty(s.out_fd) && !same_device(s.in_fd, s.out_fd);
    if (s.preset) {
        if (isatty(s.in_fd)) tcflush(s.in_fd, TCOFLUSH);
        if (separate_out) tcflush(s.out_fd, TCOFLUSH);
    } else {
        make_raw(s.in_fd);
        if (separate_out) make_raw(s.out_fd);
    }
    line_discard_waiting_input(s.in_fd);
    return true;
}

void stdio_speed(LineState*, long) {} // the BBS owns the line's speed

bool stdio_carrier(LineState* line) {
    if (signal_pending() && pending_signal() == SIGHUP) return false;
    return line_stream_alive(line_state_of<StdioLine>(line).stream);
}

void stdio_close(LineState* line) {
    StdioLine& s = line_state_of<StdioLine>(line);
    give_back(s);
    line_stream_detach(s.stream); // standard input and output stay open for the BBS
}

std::string stdio_info(LineState*) {
    return "Linux stdio line";
}

const LineDriver stdio_driver = {.name = "stdio",
                                 .state = &stdio_line,
                                 .open_port = stdio_open,
                                 .set_speed = stdio_speed,
                                 .carrier = stdio_carrier,
                                 .byte_ready = line_stream_driver_byte_ready,
                                 .receive_byte = line_stream_driver_receive,
                                 .write = line_stream_driver_write,
                                 .close_port = stdio_close,
                                 .driver_info = stdio_info,
                                 .input_fd = line_stream_driver_input_fd};

} // namespace

const LineDriver* line_stdio(bool preset_line) {
    return line_stdio_on(0, 1, preset_line);
}

const LineDriver* line_stdio_on(int input_fd, int output_fd, bool preset_line) {
    give_back(stdio_line);
    line_stream_detach(stdio_line.stream);
    stdio_line.in_fd = input_fd;
    stdio_line.out_fd = output_fd;
    stdio_line.preset = preset_line;
    return &stdio_driver;
}
