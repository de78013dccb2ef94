// What the door and a sysop monitor say to each other on the monitor socket.
// From the door come the renderer's bytes (the picture of the local screen, as
// the sysop's terminal would get them) and a few messages, each an APC string
// (ESC _ "varnel:" text ESC \) that terminals ignore and the renderer never
// sends. From the monitor come the sysop's keys as a terminal types them, and
// one request (redraw) in the form of a control sequence that no key sends.
// Everything here is pure: texts in, texts out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The socket of a node in a directory (a Linux path): DIR/varnel-nodeN.sock.
// Empty when dir is empty or the path is too long for a Unix socket address.
std::string monitor_socket_path(std::string_view dir, int node);

// The door has ended. exit_code -1 and signal 0: the door could not tell how.
std::string monitor_end_message(int exit_code, int signal_number);
// The door does not take this monitor: "busy" (another one is attached) or
// "user" (the monitor runs under a user id that may not watch this door).
std::string monitor_refused_message(std::string_view reason);

// The monitor asks for the whole picture again (after its terminal was
// resized). The key decoder drops it as a sequence no key sends.
extern const std::string_view monitor_redraw_request;

// Finds the door's messages in the stream that comes from the door. Bytes go
// in as they arrive, however the reads cut them; the bytes for the terminal
// and the messages (their text after "varnel:") come out. An APC string that
// is not a message, or that grows past its room, goes to the terminal as it
// came.
struct MonitorScanner {
    enum class State { text, escape, message, message_escape } state = State::text;
    std::string held; // the bytes of an escape or a message under way
};
constexpr std::size_t monitor_message_room = 128;

void monitor_scan(MonitorScanner& scanner, std::string_view bytes, std::string& terminal,
                  std::vector<std::string>& messages);

// A message read back: what it says and, for an end, how the door ended.
struct MonitorMessage {
    enum class Kind { unknown, end, refused } kind = Kind::unknown;
    int exit_code = -1;    // end: the door's exit code, -1 when not known
    int signal_number = 0; // end: the signal that ended it, else 0
    std::string reason;    // refused: "busy", "user" or what the door said
};
MonitorMessage monitor_parse_message(std::string_view text);

// Finds the redraw request in the monitor's bytes without taking any away:
// they all go on to the key decoder, which drops the request itself.
struct MonitorRequestMatcher {
    std::size_t matched = 0; // bytes of the request seen so far
};
// True when byte completes a request.
bool monitor_request_feed(MonitorRequestMatcher& matcher, char byte);
