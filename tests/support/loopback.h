// A listening TCP socket on the loopback address, for the connect-back line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Listens on an unused port of 127.0.0.1 (a backlog of one) and returns the
// descriptor; the port it got goes to port.
int listen_loopback(uint16_t& port);

// The connection the door makes to the listener, accepted; -1 when none
// comes within timeout_ms.
int accept_loopback(int listener, int timeout_ms = 5000);

// Adds what arrives on fd to received until it holds text, for at most
// about polls x 10 ms; false when the text never came or the other side
// closed first.
bool loopback_read_until(int fd, std::string& received, std::string_view text, int polls = 1000);
