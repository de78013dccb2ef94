// The socket line: the caller is on a TCP socket the BBS hands over already
// open, as raw telnet (commands stripped from the input, 0xFF doubled on the
// output) or as a clean byte stream. The socket stays the BBS's: it is never
// shut down, closed or switched to non-blocking here.
#include "platform/line_drivers.h"

#include "platform/line_stream.h"

namespace {

int socket_fd = -1;
bool telnet = true;
LineStream stream;

// An open descriptor that is no socket is not the caller: with nothing on
// the number given, it may be a file the door itself has opened (the caller
// log, read and write), which must never be taken for the line.
bool socket_open(int) {
    if (!is_socket(socket_fd)) return false;
    line_stream_attach(stream, socket_fd, socket_fd, telnet);
    return true;
}

void socket_speed(long) {} // a socket has no line speed

bool socket_carrier() {
    return line_stream_alive(stream);
}
bool socket_ready() {
    return line_stream_byte_ready(stream);
}
int socket_receive() {
    return line_stream_receive(stream);
}
bool socket_write(const uint8_t* bytes, std::size_t count) {
    return line_stream_write(stream, bytes, count);
}
void socket_close() {
    line_stream_detach(stream);
}
std::string socket_info() {
    return telnet ? "Linux socket line (telnet)" : "Linux socket line";
}
int socket_input_fd() {
    return stream.in_fd;
}

const LineDriver socket_driver = {"socket",     socket_open,    socket_speed, socket_carrier,
                                  socket_ready, socket_receive, socket_write, socket_close,
                                  socket_info,  socket_input_fd};

} // namespace

const LineDriver* line_socket(int fd, bool telnet_on) {
    socket_fd = fd;
    telnet = telnet_on;
    line_stream_detach(stream);
    return &socket_driver;
}
