/*
 * Gives a test the listening end of a TCP connection on the loopback address, with bounded waits
 * for the connection and for its data.
 */
#include "tests/support/loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int listen_loopback(uint16_t& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one, which getsockname then reports.
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd, 1), 0);
    socklen_t length = sizeof address;
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);
    return fd;
}

int accept_loopback(int listener, int timeout_ms) {
    pollfd p{listener, POLLIN, 0};
    // A timeout and a poll error both end as -1.
    if (poll(&p, 1, timeout_ms) != 1) return -1;
    return accept(listener, nullptr, nullptr);
}

bool loopback_read_until(int fd, std::string& received, std::string_view text, int polls) {
    // Searches all of received each time, so text split over two reads is found, and text already
    // there needs no read.
    for (int i = 0; i < polls && received.find(text) == std::string::npos; ++i) {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, 10) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received.find(text) != std::string::npos;
}
