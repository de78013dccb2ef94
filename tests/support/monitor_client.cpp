/*
 * Connects to a Unix socket as a viewer does, passes what arrives through monitor_scan, which is
 * given separate places for screen bytes and messages, and sends keys back.
 */
#include "tests/support/monitor_client.h"

#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int monitor_client_connect(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

MonitorClient::~MonitorClient() {
    disconnect();
}

void MonitorClient::read_some() {
    if (fd < 0) return;
    char buffer[8192];
    for (;;) {
        // Reads until nothing is waiting. Only a result of zero sets closed; an error, including
        // the one for no data yet, just ends the call.
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            monitor_scan(scanner, std::string_view(buffer, static_cast<std::size_t>(n)),
                         screen_bytes, messages);
            continue;
        }
        if (n == 0) closed = true;
        return;
    }
}

bool MonitorClient::send_keys(std::string_view keys) const {
    // MSG_NOSIGNAL turns a write to a closed peer into a failed send instead of a SIGPIPE that
    // would end the test.
    return fd >= 0 &&
           send(fd, keys.data(), keys.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(keys.size());
}

void MonitorClient::disconnect() {
    if (fd >= 0) close(fd);
    // Keeps the destructor from closing the descriptor twice.
    fd = -1;
}
