// The Linux line drivers behind the serial_* operations.
//   stdio:  the caller is standard input and output (FOSSIL, XFOSSIL, DOOR32
//           with no usable handle). Unless preset, a tty there is put into raw
//           mode and given back at the end; preset only purges pending I/O.
//   tty:    a serial device programmed with termios, raw 8N1 (the built-in
//           driver; DIGI keeps the device's speed).
//   socket: a TCP socket already open on a descriptor, with or without telnet.
#pragma once

#include "platform/serial.h"

#include <string>

const LineDriver* line_stdio(bool preset);
const LineDriver* line_tty_device(const std::string& device_path, bool keep_speed);
const LineDriver* line_tty_fd(int fd);
const LineDriver* line_socket(int fd, bool telnet);

// Gives back every line's terminal settings; safe to call more than once.
void line_restore_all();
