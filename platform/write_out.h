// The one loop that writes bytes out to a descriptor: partial writes and
// interrupted ones are carried on until every byte is taken, the descriptor
// is full, or it fails. Every writer of the door (the line, the sysop's
// terminal, the monitor, the door's log, the monitor viewer) goes through it
// and decides itself what to do when it stops.
#pragma once

#include <string_view>

// Writes bytes to fd as far as it takes them; what was written is removed
// from the front of bytes. Returns 0 when every byte is written, otherwise
// what stopped the loop: EAGAIN or EWOULDBLOCK (fd is non-blocking and full),
// EINTR (give_up said so), EIO (a write that took nothing) or the error of
// the write. A socket is written with send, MSG_DONTWAIT and MSG_NOSIGNAL.
//
// give_up (null: never) is asked after a write that took only part of what
// was left and after a write that a signal interrupted; true ends the loop
// with EINTR. Safe in a signal handler when give_up is.
int write_out(int fd, std::string_view& bytes, bool socket, bool (*give_up)());
