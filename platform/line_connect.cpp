// The connection is made non-blocking so that a port nobody accepts on
// cannot hold the door past its time bound; once made it is handed to the
// socket line as a blocking socket, as a BBS would hand one over.
#include "platform/line_connect.h"

#include "platform/clock.h"
#include "platform/line_drivers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The connection, and the socket line on it once open.
struct ConnectLine : LineState {
    uint16_t port = 0;
    int fd = -1;
    const LineDriver* socket = nullptr;
};

ConnectLine connect_line;

// Waits for a non-blocking connect to finish; 0 or the error it ended with.
int finish_connect(int fd, int timeout_ms) {
    const uint64_t deadline = clock_system_ms() + static_cast<uint64_t>(timeout_ms);
    for (;;) {
        const int left = clock_system_ms_until(deadline);
        if (left <= 0) return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        const int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR) return EINTR; // a signal of the door: give up
        if (n < 0) return errno;
        if (n == 0) continue;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
        return error;
    }
}

bool connect_open(LineState* state, int com_port) {
    ConnectLine& c = line_state_of<ConnectLine>(state);
    if (c.fd < 0) c.fd = line_connect_loopback(c.port, line_connect_timeout_ms);
    if (c.fd < 0) return false;
    c.socket = line_socket(c.fd, false);
    return c.socket->open_port(c.socket->state, com_port);
}

void connect_speed(LineState*, long) {}
bool connect_carrier(LineState* state) {
    const LineDriver* socket = line_state_of<ConnectLine>(state).socket;
    return socket != nullptr && socket->carrier(socket->state);
}
bool connect_ready(LineState* state) {
    const LineDriver* socket = line_state_of<ConnectLine>(state).socket;
    return socket != nullptr && socket->byte_ready(socket->state);
}
int connect_receive(LineState* state) {
    const LineDriver* socket = line_state_of<ConnectLine>(state).socket;
    return socket != nullptr ? socket->receive_byte(socket->state) : -1;
}
bool connect_write(LineState* state, const uint8_t* bytes, std::size_t count) {
    const LineDriver* socket = line_state_of<ConnectLine>(state).socket;
    return socket != nullptr && socket->write(socket->state, bytes, count);
}

void connect_close(LineState* state) {
    ConnectLine& c = line_state_of<ConnectLine>(state);
    if (c.socket != nullptr) c.socket->close_port(c.socket->state);
    c.socket = nullptr;
    if (c.fd >= 0) {
        // The BBS sees the end of the call at once, whatever else holds the socket.
        shutdown(c.fd, SHUT_RDWR);
        close(c.fd);
    }
    c.fd = -1;
}

std::string connect_info(LineState* state) {
    return "Linux connect-back line (127.0.0.1 port " +
           std::to_string(line_state_of<ConnectLine>(state).port) + ")";
}
int connect_input_fd(LineState* state) {
    const LineDriver* socket = line_state_of<ConnectLine>(state).socket;
    return socket != nullptr ? socket->input_fd(socket->state) : -1;
}

const LineDriver connect_driver = {.name = "connect-back",
                                   .state = &connect_line,
                                   .open_port = connect_open,
                                   .set_speed = connect_speed,
                                   .carrier = connect_carrier,
                                   .byte_ready = connect_ready,
                                   .receive_byte = connect_receive,
                                   .write = connect_write,
                                   .close_port = connect_close,
                                   .driver_info = connect_info,
                                   .input_fd = connect_input_fd};

} // namespace

int line_connect_loopback(uint16_t port, int timeout_ms) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int error = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = errno == EINPROGRESS ? finish_connect(fd, timeout_ms) : errno;
    if (error == 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    // Small frames of the animation go out at once.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

const LineDriver* line_connect_back(uint16_t port) {
    connect_close(&connect_line);
    connect_line.port = port;
    return &connect_driver;
}
