// The caller's line that the settings name, and its driver.
#pragma once

#include "door/state/door_state.h"
#include "platform/line.h"

#include <cstdint>
#include <string>

// Which Linux line the settings name: /D's socket first, then a tty the BBS
// handed over open (DOOR32.SYS), then /T's connection to the BBS on the
// loopback address, then FOSSIL's standard input and output, then
// the tty device (COMDEVICE, else /dev/ttyS(com_port - 1); DIGI leaves its
// speed alone).
enum class LineKind : uint8_t { stdio, tty, tty_fd, socket, connect_back };
struct LineChoice {
    LineKind kind = LineKind::tty;
    LinePortDriver driver = LinePortDriver::uart; // what the port-failure message names
    std::string device;                           // tty: the path; empty: no port
    bool keep_speed = false;                      // tty: DIGI
    bool preset = false;                          // stdio: XFOSSIL
    int fd = -1;                                  // socket, tty_fd
    uint16_t port = 0;                            // connect_back: on 127.0.0.1
    bool telnet = true;                           // socket
};
LineChoice door_line_choice(const DoorState& door);
const LineDriver* door_line_driver(const LineChoice& choice);
