// The telnet layer of a socket line, as pure functions so that tests and a
// fuzz target can drive it. Input: telnet commands are stripped (IAC and a
// command byte; IAC DO, DONT, WILL, WONT and their option byte; IAC SB ...
// IAC SE, at most telnet_sub_limit bytes of it), IAC IAC is one 0xFF data
// byte, and CR NUL and CR LF arrive as CR.
// Output: 0xFF is doubled. The door sends no negotiation of its own.
#pragma once

#include <cstddef>
#include <cstdint>

enum class TelnetState : uint8_t {
    data,     // plain data
    after_cr, // data, the last byte was CR: a NUL or LF now is dropped
    command,  // after IAC
    option,   // after IAC DO/DONT/WILL/WONT: the option byte follows
    sub,      // inside IAC SB, up to IAC SE
    sub_iac,  // IAC inside a subnegotiation
};

// A subnegotiation that a client sends a door (its window size, its terminal
// type, an environment variable or two) is tens of bytes. One still open after
// this many has lost its IAC SE: it ends there, and the bytes after it are
// data again, so that a peer that never closes one cannot swallow every key
// the caller types after it.
constexpr std::size_t telnet_sub_limit = 256;

// The state carried from one read to the next; a fresh one starts a session.
struct TelnetInput {
    TelnetState state = TelnetState::data;
    std::size_t sub_length = 0; // bytes of the open subnegotiation so far
};

constexpr uint8_t telnet_iac = 255, telnet_dont = 254, telnet_do = 253, telnet_wont = 252,
                  telnet_will = 251, telnet_sb = 250, telnet_se = 240;

// Filters count bytes received from the peer. Writes the data bytes to out,
// which has room for count bytes (the data is never longer than the input),
// and returns how many it wrote. A sequence split between two calls is
// carried over in the state.
std::size_t telnet_filter_input(TelnetInput& input, const uint8_t* bytes, std::size_t count,
                                uint8_t* out);

// Copies count bytes to out, doubling every 0xFF; out has room for 2 * count.
// Returns the number of bytes written.
std::size_t telnet_escape_output(const uint8_t* bytes, std::size_t count, uint8_t* out);
