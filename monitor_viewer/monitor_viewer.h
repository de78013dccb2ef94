// The viewer: `varnel --monitor PATH [--node N]`, the sysop's end of the
// monitor socket. It puts the sysop's terminal into raw mode, shows the
// door's local screen (the door's bytes to the terminal) and sends the
// sysop's keys (the terminal's bytes to the door). Ctrl-] detaches, as in
// telnet. The terminal is given back on every end (its termios mode, a
// visible cursor, default colours), the door's end included, and one line
// says why the viewer stopped: "Door ended" with the exit status when the
// door could tell it.
#pragma once

#include <string>

// Ctrl-]: the key that detaches.
constexpr char monitor_detach_key = 0x1D;

// True when the command line asks for the viewer (its first argument is
// --monitor), which then runs instead of the door.
bool monitor_viewer_wanted(int argc, char** argv);

// The socket to connect to: PATH itself, or PATH/varnel-nodeN.sock when PATH
// is a directory (N from --node, default 1). Empty, with the reason in
// error, for a command line it cannot use.
std::string monitor_viewer_socket(int argc, char** argv, std::string& error);

// The line the viewer ends with once the door has ended: "Door ended (exit
// code 0)." and the like.
std::string monitor_viewer_end_text(int exit_code, int signal_number);

// Runs the viewer; the exit code: 0 after a detach or the door's end, 1 when
// it could not attach (refused, no door there), 2 for a bad command line.
int monitor_viewer_main(int argc, char** argv);
