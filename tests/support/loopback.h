// A listening TCP socket on the loopback address, for the connect-back line.
#pragma once

#include <cstdint>

// Listens on an unused port of 127.0.0.1 (a backlog of one) and returns the
// descriptor; the port it got goes to port.
int listen_loopback(uint16_t& port);
