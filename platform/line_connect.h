// The connect-back line: the BBS listens on a TCP port of the loopback
// address and the door connects to it; the connection is the caller's line,
// a clean byte stream (no telnet). The socket is the door's own: it is closed
// when the line is.
#pragma once

#include "platform/line.h"

#include <cstdint>

// How long open_port waits for the BBS to take the connection.
constexpr int line_connect_timeout_ms = 5000;

// open_port connects to 127.0.0.1:port; false when the connection is
// refused, times out or cannot be made. Everything else is the socket line's.
const LineDriver* line_connect_back(uint16_t port);

// The connection to 127.0.0.1:port within timeout_ms: a connected socket
// (blocking, close-on-exec), or -1 with errno set.
int line_connect_loopback(uint16_t port, int timeout_ms);
