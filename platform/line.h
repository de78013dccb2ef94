// The caller's line. Everything above the platform calls the line_*
// operations; they go to the line driver chosen at start-up. Output is queued
// and written before a pause, before a key wait and at the end
// (line_flush_output): each stretch of output between two of them goes to
// the driver in one write. Only a stretch longer than line_queue_size (a
// flood echoed in a chat) is written in pieces of that size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a driver keeps about its line: each driver's state derives from it.
struct LineState {};

// A driver's own state, from the state its operations are given.
template <class State> State& line_state_of(LineState* state) {
    return *static_cast<State*>(state);
}

// One line driver: a plain record of operations and the state they work on;
// every operation is given that state first.
struct LineDriver {
    const char* name;
    LineState* state;
    bool (*open_port)(LineState* state, int com_port); // true when the line is usable
    void (*set_speed)(LineState* state, long bits_per_second);
    bool (*carrier)(LineState* state);     // false once the peer has gone
    bool (*byte_ready)(LineState* state);  // a received byte is waiting (never blocks)
    int (*receive_byte)(LineState* state); // the next byte, or -1 when none is waiting
    // False: the peer has gone.
    bool (*write)(LineState* state, const uint8_t* bytes, std::size_t count);
    void (*close_port)(LineState* state);
    std::string (*driver_info)(LineState* state);
    int (*input_fd)(LineState* state); // descriptor to wait on for input, or -1
};

constexpr std::size_t line_queue_size = 64 * 1024;

// Chooses the driver behind the line_* operations.
void line_use_driver(const LineDriver* driver);

// Opens the line and starts its settle: what the caller's side has sent
// when the door takes the line, and what comes within line_settle_ms after,
// is dropped (see there).
bool line_open_port(int com_port);
void line_set_speed(long bits_per_second);
bool line_carrier();
bool line_byte_ready();
uint8_t line_receive_byte();
// The byte line_receive_byte would give next, left waiting; -1 when none is.
int line_peek_byte();
// Milliseconds until the line's settle ends on the clock in use (0: over).
// A pause that runs across the end is cut there for line_settle_end, so that
// a byte is dropped or kept by when it came, not by when it was read.
unsigned line_settle_ms_left();
// Called when the settle's time has come: what the line holds now came
// during the settle and is dropped; from now on every byte is kept.
void line_settle_end();
void line_send_byte(uint8_t byte);
void line_send(const uint8_t* bytes, std::size_t count); // line_send_byte for each
void line_flush_output();  // writes the queue to the line; drops it if the peer has gone
std::size_t line_queued(); // bytes in the queue
void line_close_port();
std::string line_driver_info();
int line_input_fd();
// The caller's terminal sends UTF-8: line_byte_ready and line_receive_byte
// then give its characters as CP437 bytes (one byte for a character of up to
// four). Off by default: the line's bytes as they come.
void line_set_utf8_input(bool on);

// Answers the door awaits from the caller's terminal: the next count
// cursor-position reports (ESC [ row ; column R) that arrive within wait_ms
// from now are taken out of the input, whenever they come, and are never
// given as bytes by line_byte_ready and line_receive_byte. What else the
// caller sends stays in order; an ESC with nothing after it is held for a
// moment only.
void line_expect_cursor_reports(int count, int wait_ms);
// The ms until bytes taken in by the look for reports are due to the
// caller (0: some are ready now), or -1 when none are held: the idle wait
// wakes then, as no descriptor would tell it.
int line_wake_ms();
// Takes in what the line has now; true, with its row and column, for the
// oldest report that has come and was not taken yet.
bool line_cursor_report(int& row, int& column);

// The bytes that the board leaves or forwards as the door starts are its
// own: the Enter that chose the door on its menu, waiting on the line when the
// door takes it (a pty, a pipe), or sent into the door's socket just after it
// has connected (WWIV's listening-port chain forwards it within the first few
// milliseconds of the connection). Half a second holds those with room to
// spare on a loaded machine, and is over before a caller could have read the
// screen and answered it: the door's title alone takes longer to show.
constexpr unsigned line_settle_ms = 500;

// The no-line driver: carrier always present, nothing received, output dropped.
extern const LineDriver no_line_driver;
