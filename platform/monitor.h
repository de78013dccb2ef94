// The sysop monitor: a second console of the door, for a headless BBS or one
// whose terminal for the door nobody reads. The door listens on a Unix-domain
// socket; a monitor that attaches (varnel --monitor) shows the local screen
// and types on the local keyboard (beside the door's own terminal, when it has
// one) until it detaches, and the door goes on either way.
//
// One monitor at a time, and only one of the door's own user id or root (the
// peer's credentials say); any other is told why and closed. The socket file
// has mode 0600 and is removed on every end of the door.
//
// Nothing here ever blocks the door: every socket is non-blocking, and a
// monitor that does not read misses the frames in between and catches up
// with one frame of all that changed once it reads again (one that reads
// nothing for monitor_stall_limit_ms is dropped, so that another can attach).
#pragma once

#include "platform/keyboard.h"

#include <cstdint>
#include <string>
#include <string_view>

constexpr int monitor_stall_limit_ms = 60000;

// Listens on monitor_socket_path(dir, node), dir a DOS or Linux path of an
// existing directory. A stale socket file of a door that has died is
// replaced; anything else in the way (a file that is not a socket, a
// symbolic link, the socket of a door that still runs) is left alone. false,
// with a note in the door's log saying why, when the door cannot listen:
// the door then runs without a monitor.
bool monitor_start(std::string_view dir, int node);

// The socket's path while the door listens, else empty.
const std::string& monitor_path();
bool monitor_listening();
bool monitor_attached();

// Takes a waiting monitor, reads the attached one's keys and, at most every
// monitor_refresh_interval_ms, sends it what changed on the local screen.
// Cheap: the key wait may call it on every pass.
void monitor_poll();
constexpr int monitor_refresh_interval_ms = 100;

// Sends the attached monitor what changed on the local screen since its last
// frame (output_flush calls this with every flush).
void monitor_refresh();

// The attached monitor's keys as the PC's BIOS keys, through the local
// keyboard's decoder. Its descriptor to wait on is the attached monitor's
// socket, or the listening one while none is attached, so that an idle wait
// wakes for a monitor that attaches.
const Keyboard* monitor_keyboard();

// The door ends: the attached monitor gets the last picture and the end
// message (exit code from program_exit_code, or the signal), the sockets are
// closed and the socket file removed. Safe to call more than once and from
// any exit path.
void monitor_close();
