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

uint16_t connect_port = 0;
int connect_fd = -1;
const LineDriver* socket_line = nullptr;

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

bool connect_open(int com_port) {
    if (connect_fd < 0) connect_fd = line_connect_loopback(connect_port, line_connect_timeout_ms);
    if (connect_fd < 0) return false;
    socket_line = line_socket(connect_fd, false);
    return socket_line->open_port(com_port);
}

void connect_speed(long) {}
bool connect_carrier() {
    return socket_line != nullptr && socket_line->carrier();
}
bool connect_ready() {
    return socket_line != nullptr && socket_line->byte_ready();
}
int connect_receive() {
    return socket_line != nullptr ? socket_line->receive_byte() : -1;
}
bool connect_write(const uint8_t* bytes, std::size_t count) {
    return socket_line != nullptr && socket_line->write(bytes, count);
}

void connect_close() {
    if (socket_line != nullptr) socket_line->close_port();
    socket_line = nullptr;
    if (connect_fd >= 0) {
        // The BBS sees the end of the call at once, whatever else holds the socket.
        shutdown(connect_fd, SHUT_RDWR);
        close(connect_fd);
    }
    connect_fd = -1;
}

std::string connect_info() {
    return "Linux connect-back line (127.0.0.1 port " + std::to_string(connect_port) + ")";
}
int connect_input_fd() {
    return socket_line != nullptr ? socket_line->input_fd() : -1;
}

const LineDriver connect_driver = {"connect-back", connect_open,    connect_speed, connect_carrier,
                                   connect_ready,  connect_receive, connect_write, connect_close,
                                   connect_info,   connect_input_fd};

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
    connect_close();
    connect_port = port;
    return &connect_driver;
}
