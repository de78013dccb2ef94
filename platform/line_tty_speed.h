// Line speeds of a tty: the termios constants, and any other speed through
// the kernel's termios2 where the device takes it. Internal to the tty driver.
#pragma once

// Sets exactly bits_per_second with termios2 (BOTHER); true when the device
// reports that speed afterwards.
bool line_tty_set_exact_speed(int fd, long bits_per_second);
// The output speed the device reports in bit/s (termios2), or -1.
long line_tty_speed(int fd);
