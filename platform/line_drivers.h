// The Linux line drivers behind the line_* operations.
//   stdio:  the caller is standard input and output (FOSSIL, XFOSSIL, DOOR32
//           with no socket handle, or a local one on a handed-over line).
//           Unless preset, a tty there is put into raw mode and given back at
//           the end; preset only purges pending I/O.
//   tty:    a serial device programmed with termios, raw 8N1 (the built-in
//           driver; DIGI keeps the device's speed).
//   socket: a TCP socket already open on a descriptor, with or without telnet.
// A stdio or tty line starts with the input typed before it thrown away, and
// every line then drops what comes in its settle (line_open_port).
#pragma once

#include "platform/line.h"

#include <string>

// Each call picks the driver and its settings; open_port then takes the line.
// The drivers are single instances: picking one again starts it afresh.
const LineDriver* line_stdio(bool preset);
// The same line on other descriptors (tests run it on a pty or pipes).
const LineDriver* line_stdio_on(int in_fd, int out_fd, bool preset);
// device_path empty: COM n of open_port(n), that is line_com_device(n).
const LineDriver* line_tty_device(const std::string& device_path, bool keep_speed);
// A tty the BBS hands over already open (it stays open at the end).
const LineDriver* line_tty_fd(int fd);
const LineDriver* line_socket(int fd, bool telnet);

// The device of COM n: /dev/ttyS(n-1); empty for n < 1.
std::string line_com_device(int com_port);

// Gives back every line's terminal settings; safe from any exit path and more
// than once. The line stays open.
void line_restore_all();
