/*
 * Builds the door's messages as APC strings, and on the other side separates them from the picture
 * bytes and reads them back. monitor_scan keeps its place in the caller's MonitorScanner, passes
 * ordinary bytes to the terminal, and hands out message texts without their tag, in the form
 * monitor_parse_message takes. In the opposite direction, monitor_request_feed watches the
 * monitor's bytes for the redraw request, with its progress in the caller's matcher.
 */
#include "platform/pure/monitor_protocol.h"

#include <charconv>
#include <sys/un.h>

namespace {

constexpr std::string_view message_start = "\x1b_varnel:";
constexpr std::string_view message_end = "\x1b\\";
constexpr std::string_view tag = "varnel:";

// The text must hold no ESC, since monitor_scan would then release the string to the terminal
// instead of reporting it.
std::string message(std::string_view text) {
    std::string out(message_start);
    out += text;
    out += message_end;
    return out;
}

// The bytes held for a sequence that was no message go to the terminal.
void release(MonitorScanner& s, std::string& terminal) {
    terminal += s.held;
    s.held.clear();
    s.state = MonitorScanner::State::text;
}

// A decimal number that is the whole text, or false.
bool whole_number(std::string_view text, int& value) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

const std::string_view monitor_redraw_request = "\x1b[?7749~";

std::string monitor_socket_path(std::string_view dir, int node) {
    if (dir.empty()) return {};
    std::string path(dir);
    // Stops at one character so that the root directory stays "/". For node 2, "/tmp//" becomes
    // "/tmp/varnel-node2.sock".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path != "/") path += '/';
    path += "varnel-node" + std::to_string(node) + ".sock";
    // sun_path holds the path and its terminating zero.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
    return path;
}

std::string monitor_end_message(int exit_code, int signal_number) {
    // A signal takes precedence over an exit code. Zero means no signal here, and
    // monitor_parse_message rejects it as well.
    if (signal_number > 0) return message("end:signal=" + std::to_string(signal_number));
    if (exit_code >= 0) return message("end:exit=" + std::to_string(exit_code));
    return message("end");
}

std::string monitor_refused_message(std::string_view reason) {
    return message("refused:" + std::string(reason));
}

void monitor_scan(MonitorScanner& s, std::string_view bytes, std::string& terminal,
                  std::vector<std::string>& messages) {
    using State = MonitorScanner::State;
    for (char c : bytes) {
        switch (s.state) {
        case State::text:
            if (c == '\x1b') {
                s.state = State::escape;
                s.held.assign(1, c);
            } else {
                terminal += c;
            }
            break;
        case State::escape:
            if (c == '_') {
                s.state = State::message;
                s.held += c;
            } else if (c == '\x1b') {
                // held already contains a single ESC and the state stays escape, so the second ESC
                // takes the first one's place.
                terminal += '\x1b'; // the first ESC stood alone; this one may begin a message
            } else {
                // An ordinary sequence is held for only two bytes: for ESC [2J, the [ releases ESC
                // [ and the rest passes as text.
                s.held += c;
                release(s, terminal);
            }
            break;
        case State::message:
            s.held += c;
            // The ESC is tested before the room, so a string that exactly fills the 128 bytes can
            // still be closed. Less ESC _ and the tag, that leaves 119 bytes for the message. The
            // limit keeps held from growing when no end ever comes.
            if (c == '\x1b')
                s.state = State::message_escape;
            else if (s.held.size() > monitor_message_room)
                release(s, terminal);
            break;
        case State::message_escape:
            s.held += c;
            if (c != '\\') {
                release(s, terminal); // an APC string cannot hold ESC: this is no message
                break;
            }
            // held is ESC _ text ESC backslash.
            if (std::string_view text = std::string_view(s.held).substr(2, s.held.size() - 4);
                text.starts_with(tag)) {
                // text is a view into held, so the message must be copied out before held is
                // cleared. For "end", held is 14 bytes, text is the 10 of "varnel:end", and "end"
                // is stored.
                messages.emplace_back(text.substr(tag.size()));
                s.held.clear();
                s.state = State::text;
            } else {
                release(s, terminal);
            }
            break;
        }
    }
}

// The substr offsets are the lengths of the prefixes just matched. A malformed or out-of-range
// number leaves the kind unknown and the other fields at their defaults: "end:exit=-1" is refused,
// because -1 stands for a code not known.
MonitorMessage monitor_parse_message(std::string_view text) {
    MonitorMessage m;
    if (text == "end") {
        m.kind = MonitorMessage::Kind::end;
    } else if (text.starts_with("end:exit=")) {
        int code = -1;
        if (whole_number(text.substr(9), code) && code >= 0) {
            m.kind = MonitorMessage::Kind::end;
            m.exit_code = code;
        }
    } else if (text.starts_with("end:signal=")) {
        int number = 0;
        if (whole_number(text.substr(11), number) && number > 0) {
            m.kind = MonitorMessage::Kind::end;
            m.signal_number = number;
        }
    } else if (text.starts_with("refused:")) {
        m.kind = MonitorMessage::Kind::refused;
        m.reason = std::string(text.substr(8));
    }
    return m;
}

bool monitor_request_feed(MonitorRequestMatcher& m, char byte) {
    const std::string_view request = monitor_redraw_request;
    // matched is always below the request's length here, because completing a request sets it back
    // to 0 at once. A later request is then found afresh.
    if (byte == request[m.matched]) {
        if (++m.matched == request.size()) {
            m.matched = 0;
            return true;
        }
        return false;
    }
    // The request begins with its only ESC, so a mismatch can only restart it.
    m.matched = byte == request[0] ? 1 : 0;
    return false;
}
