// The socket line: the caller is on a TCP socket the BBS hands over already
// open, as raw telnet (commands stripped from the input, 0xFF doubled on the
// output) or as a clean byte stream. The socket stays the BBS's: it is never
// shut down, closed or switched to non-blocking here.
#include "platform/line_drivers.h"

#include "platform/line_stream.h"

namespace {

struct SocketLine : StreamLine {
    int fd = -1;
    bool telnet = true;
};

SocketLine socket_line;

// An open descriptor that is no socket is not the caller: with nothing on
// the number given, it may be a file the door itself has opened (the caller
// log, read and write), which must never be taken for the line.
bool socket_open(LineState* line, int) {
    SocketLine& s = line_state_of<SocketLine>(line);
    if (!is_socket(s.fd)) return false;
    line_stream_attach(s.stream, s.fd, s.fd, s.telnet);
    return true;
}

void socket_speed(LineState*, long) {} // a socket has no line speed

std::string socket_info(LineState* line) {
    return line_state_of<SocketLine>(line).telnet ? "Linux socket line (telnet)"
                                                  : "Linux socket line";
}

const LineDriver socket_driver = {.name = "socket",
                                  .state = &socket_line,
                                  .open_port = socket_open,
                                  .set_speed = socket_speed,
                                  .carrier = line_stream_driver_alive,
                                  .byte_ready = line_stream_driver_byte_ready,
                                  .receive_byte = line_stream_driver_receive,
                                  .write = line_stream_driver_write,
                                  .close_port = line_stream_driver_detach,
                                  .driver_info = socket_info,
                                  .input_fd = line_stream_driver_input_fd};

} // namespace

const LineDriver* line_socket(int fd, bool telnet_on) {
    socket_line.fd = fd;
    socket_line.telnet = telnet_on;
    line_stream_detach(socket_line.stream);
    return &socket_driver;
}
