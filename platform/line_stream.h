// The byte stream under every line driver: a small receive buffer filled in
// chunks without blocking, and writes that go out whole or report the peer
// gone. A stream never changes the flags of its descriptors (they may be
// shared with the BBS, which goes on using them after the door): sockets are
// read and written with per-call flags, other descriptors are read after a
// poll and written through a non-blocking descriptor of the stream's own.
#pragma once

#include "platform/line.h"
#include "platform/pure/telnet.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes read ahead of the door: enough for a burst of typing, never more.
constexpr std::size_t line_stream_buffer_size = 1024;

struct LineStream {
    int in_fd = -1, out_fd = -1;
    bool in_socket = false, out_socket = false; // recv/send with MSG_DONTWAIT
    // Where the bytes go: out_fd, or a non-blocking descriptor of our own for
    // the same tty or pipe, so that a full line never blocks a write.
    int write_fd = -1;
    bool own_write_fd = false;
    bool telnet = false; // strip telnet commands on input, double 0xFF on output
    TelnetInput telnet_input;
    bool gone = false; // end of file, EIO, a hang-up or a failed write was seen
    uint8_t buffer[line_stream_buffer_size];
    std::size_t head = 0, count = 0; // the received bytes not yet taken
    // When a look at the descriptor last found nothing to read (monotonic
    // ms, and idle_wakes() then), and whether it has looked at all since the
    // attach.
    uint64_t idle_since_ms = 0;
    unsigned idle_since_wakes = 0;
    bool looked_idle = false;
    std::vector<uint8_t> escaped; // a write's bytes with 0xFF doubled (telnet)
};

// A descriptor that had nothing to read is looked at again only after this
// long, so that the carrier checks of every output cost no system call each;
// a byte is still seen within a millisecond, at once after an idle wait
// (which may have ended for it), and a stream with bytes coming is read
// without delay.
constexpr uint64_t line_stream_look_interval_ms = 1;

// True when fd is an open socket (read and written with recv and send).
bool is_socket(int fd);

// Starts the stream afresh on the descriptors (may be the same one).
void line_stream_attach(LineStream& stream, int in_fd, int out_fd, bool telnet);
void line_stream_detach(LineStream& stream);

// Reads what is waiting into the buffer, never blocking; notices a hang-up.
// At most once per line_stream_look_interval_ms after a look found nothing.
void line_stream_fill(LineStream& stream);
// False once the peer has gone; looks at the descriptor without blocking.
bool line_stream_alive(LineStream& stream);
bool line_stream_byte_ready(LineStream& stream);
int line_stream_receive(LineStream& stream); // -1 when nothing is waiting
// Writes all bytes (0xFF doubled with telnet) in one write, as far as the line
// takes them. Waits with poll while the line
// is full; gives up (false, and the stream is gone) when the line is dead or a
// signal of the door is pending.
bool line_stream_write(LineStream& stream, const uint8_t* bytes, std::size_t count);

// Throws away what was typed before the door took the line (the Enter that
// chose the door on the BBS's menu): a terminal's pending input is flushed,
// and a pipe's bytes already there are read without waiting for more.
// Sockets and other descriptors are left alone.
void line_discard_waiting_input(int fd);

// Waits up to ms for the device's output queue to empty (a tty); bounded, so
// a peer that does not read cannot hold the door.
void line_stream_drain(int fd, int ms);

// The state of a driver whose bytes go through a stream; the operations below
// fill a driver record's slots for every such driver.
struct StreamLine : LineState {
    LineStream stream;
};
bool line_stream_driver_alive(LineState* line);
bool line_stream_driver_byte_ready(LineState* line);
int line_stream_driver_receive(LineState* line);
bool line_stream_driver_write(LineState* line, const uint8_t* bytes, std::size_t count);
void line_stream_driver_detach(LineState* line);
int line_stream_driver_input_fd(LineState* line); // the stream's input descriptor
