// The tty line: a serial device programmed with termios, raw 8N1 at the speed
// the door asks for (the built-in driver), or at the speed the device already
// has (DIGI). Carrier comes from DCD where the device reports modem lines;
// where it does not (a pty), the carrier holds until the device hangs up.
// On a line with modem lines CLOCAL is off, so a dropped DCD also hangs the
// device up, and RTS/CTS paces the output as the UART's clear-to-send did.
#include "platform/line_drivers.h"

#include "platform/clock.h"
#include "platform/line_stream.h"
#include "platform/line_termios.h"
#include "platform/line_tty_speed.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

struct TtyLine : StreamLine {
    std::string path;      // the device to open; empty: COM n's
    int inherited_fd = -1; // an already-open descriptor to use instead
    bool keep_speed = false;
    int fd = -1;        // the open line
    bool owned = false; // opened here, closed here
    bool modem_lines = false;
    // DCD as last read and when (monotonic ms): the modem lines are read at
    // most once per line_stream_look_interval_ms, not on every pass of the
    // key wait. A DCD that drops also hangs the device up (CLOCAL is off),
    // which the stream sees at once.
    bool dcd = false;
    bool dcd_read = false;
    uint64_t dcd_read_ms = 0;
    std::string opened; // what driver_info names
};

TtyLine tty_line;

const struct {
    long bits_per_second;
    speed_t code;
} standard_speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The termios constant for a speed: the exact one, else the next one up (the
// fastest for speeds beyond them all).
speed_t standard_speed(long bits_per_second, bool& exact) {
    for (const auto& s : standard_speeds) {
        if (s.bits_per_second < bits_per_second) continue;
        exact = s.bits_per_second == bits_per_second;
        return s.code;
    }
    exact = false;
    return B4000000;
}

void set_termios(int fd, const termios& t) {
    while (tcsetattr(fd, TCSANOW, &t) != 0 && errno == EINTR) {
    }
}

bool take_line(TtyLine& line, int fd) {
    if (!line_termios_save(fd)) return false; // not a terminal
    int modem = 0;
    line.modem_lines = ioctl(fd, TIOCMGET, &modem) == 0;
    termios t = *line_termios_saved(fd);
    line_termios_make_raw(t);
    if (line.modem_lines) {
        t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
        t.c_cflag |= CRTSCTS;
    } else {
        t.c_cflag |= CLOCAL;
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    }
    set_termios(fd, t);
    line_discard_waiting_input(fd);
    line.fd = fd;
    line.dcd_read = false;
    line_stream_attach(line.stream, fd, fd, false);
    return true;
}

void tty_close(LineState* state) {
    TtyLine& line = line_state_of<TtyLine>(state);
    if (line.fd < 0) return;
    // What is queued still goes out at the old speed before the settings change.
    line_stream_drain(line.fd, 1000);
    line_termios_restore(line.fd);
    if (line.owned) close(line.fd);
    line.fd = -1;
    line.owned = false;
    line_stream_detach(line.stream);
}

bool tty_open(LineState* state, int com_port) {
    TtyLine& line = line_state_of<TtyLine>(state);
    tty_close(state);
    if (line.inherited_fd >= 0) {
        line.opened = "descriptor " + std::to_string(line.inherited_fd);
        return take_line(line, line.inherited_fd);
    }
    line.opened = line.path.empty() ? line_com_device(com_port) : line.path;
    if (line.opened.empty()) return false;
    int fd;
    while ((fd = open(line.opened.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
           errno == EINTR) {
    }
    if (fd < 0) return false;
    if (!take_line(line, fd)) {
        close(fd);
        return false;
    }
    line.owned = true;
    return true;
}

void tty_speed(LineState* state, long bits_per_second) {
    const TtyLine& line = line_state_of<TtyLine>(state);
    if (line.fd < 0 || line.keep_speed || bits_per_second <= 0) return;
    termios t{};
    if (tcgetattr(line.fd, &t) != 0) return;
    bool exact = false;
    speed_t code = standard_speed(bits_per_second, exact);
    if (!exact && line_tty_set_exact_speed(line.fd, bits_per_second)) return;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    set_termios(line.fd, t);
}

bool tty_carrier(LineState* state) {
    TtyLine& line = line_state_of<TtyLine>(state);
    if (line.fd < 0 || !line_stream_alive(line.stream)) return false;
    if (!line.modem_lines) return true;
    const uint64_t now = clock_system_ms();
    if (line.dcd_read && now - line.dcd_read_ms < line_stream_look_interval_ms) return line.dcd;
    int modem = 0;
    if (ioctl(line.fd, TIOCMGET, &modem) != 0) return !line.stream.gone;
    line.dcd = (modem & TIOCM_CAR) != 0;
    line.dcd_read = true;
    line.dcd_read_ms = now;
    return line.dcd;
}

std::string tty_info(LineState* state) {
    const TtyLine& line = line_state_of<TtyLine>(state);
    return "Linux serial line " + (line.opened.empty() ? line.path : line.opened);
}
int tty_fd(LineState* state) {
    return line_state_of<TtyLine>(state).fd;
}

const LineDriver tty_driver = {.name = "tty",
                               .state = &tty_line,
                               .open_port = tty_open,
                               .set_speed = tty_speed,
                               .carrier = tty_carrier,
                               .byte_ready = line_stream_driver_byte_ready,
                               .receive_byte = line_stream_driver_receive,
                               .write = line_stream_driver_write,
                               .close_port = tty_close,
                               .driver_info = tty_info,
                               .input_fd = tty_fd};

} // namespace

std::string line_com_device(int com_port) {
    if (com_port < 1) return {};
    return "/dev/ttyS" + std::to_string(com_port - 1);
}

const LineDriver* line_tty_device(const std::string& device_path, bool keep_speed) {
    tty_close(&tty_line);
    tty_line.path = device_path;
    tty_line.inherited_fd = -1;
    tty_line.keep_speed = keep_speed;
    tty_line.opened.clear();
    return &tty_driver;
}

const LineDriver* line_tty_fd(int fd) {
    tty_close(&tty_line);
    tty_line.path.clear();
    tty_line.inherited_fd = fd;
    tty_line.keep_speed = false;
    tty_line.opened.clear();
    return &tty_driver;
}
