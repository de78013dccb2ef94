// A sysop monitor as the tests play it: a connection to a door's monitor
// socket, everything read from it, the door's messages taken out and the
// rest (the picture's bytes) kept for a terminal emulator.
#pragma once

#include "platform/pure/monitor_protocol.h"

#include <string>
#include <string_view>
#include <vector>

int monitor_client_connect(const std::string& path); // a connected socket, or -1

struct MonitorClient {
    int fd = -1;
    bool closed = false; // the door closed the connection
    MonitorScanner scanner;
    std::string screen_bytes; // the picture's bytes, in order
    std::vector<std::string> messages;

    explicit MonitorClient(const std::string& path) : fd(monitor_client_connect(path)) {}
    ~MonitorClient();
    MonitorClient(const MonitorClient&) = delete;
    MonitorClient& operator=(const MonitorClient&) = delete;

    // Reads what has arrived, without waiting.
    void read_some();
    // Writes the keys; false when the door has gone.
    bool send_keys(std::string_view keys) const;
    void disconnect();
};
