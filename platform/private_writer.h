// A descriptor of our own for writing to a tty or a pipe that the door shares
// with others (the BBS, the sysop's shell). It is opened non-blocking, so a
// reader that stops reading can never block the door, while the shared
// descriptor's flags stay as they are for everyone else.
#pragma once

// A new non-blocking, close-on-exec descriptor that writes where fd writes,
// or -1: fd is no tty and no pipe, or the same place cannot be opened again
// (no /proc, no right to the device, a pipe with no reader). A pty's master
// side is never opened again, since that would make a new pty.
int open_private_writer(int fd);
