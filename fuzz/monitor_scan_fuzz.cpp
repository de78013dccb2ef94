// The viewer's reading of a door's stream on any bytes: cut into pieces at
// every 0xFE, it gives what it gives in one piece; no byte is lost or made
// up (the terminal's bytes and the messages' frames add up to the input,
// less a message or an escape still under way at the end); every message
// reads back without harm.
#include "platform/pure/monitor_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t frame_bytes = 4; // ESC _ before a message, ESC \ after it

std::size_t scanned(std::string_view input, bool in_pieces, std::string& terminal,
                    std::vector<std::string>& messages, MonitorScanner& scanner) {
    if (!in_pieces) {
        monitor_scan(scanner, input, terminal, messages);
    } else {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= input.size(); ++i) {
            if (i == input.size() || input[i] == '\xfe') {
                monitor_scan(scanner, input.substr(start, i - start), terminal, messages);
                start = i;
            }
        }
    }
    std::size_t total = terminal.size() + scanner.held.size();
    for (const std::string& m : messages)
        total += m.size() + frame_bytes + 7; // "varnel:"
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string whole_terminal, piece_terminal;
    std::vector<std::string> whole_messages, piece_messages;
    MonitorScanner whole, pieces;
    const std::size_t whole_total = scanned(input, false, whole_terminal, whole_messages, whole);
    scanned(input, true, piece_terminal, piece_messages, pieces);
    if (whole_terminal != piece_terminal || whole_messages != piece_messages) std::abort();
    if (whole.state == MonitorScanner::State::text && whole_total != size) std::abort();
    for (const std::string& m : whole_messages) {
        if (m.size() > monitor_message_room) std::abort();
        monitor_parse_message(m);
    }
    return 0;
}
