// The telnet filter of a socket line: one state machine over the input, one
// escaping pass over the output.
#include "platform/pure/telnet.h"

namespace {

constexpr uint8_t cr = 13, lf = 10, nul = 0;

// The byte after IAC, outside a subnegotiation.
TelnetState after_command(uint8_t byte) {
    if (byte >= telnet_will && byte <= telnet_dont) return TelnetState::option;
    if (byte == telnet_sb) return TelnetState::sub;
    return TelnetState::data; // NOP, GA, AYT, a stray SE...: a command without argument
}

} // namespace

std::size_t telnet_filter_input(TelnetInput& input, const uint8_t* bytes, std::size_t count,
                                uint8_t* out) {
    std::size_t written = 0;
    TelnetState state = input.state;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (state == TelnetState::sub && input.sub_length >= telnet_sub_limit)
            state = TelnetState::data; // never closed: this byte is data again
        switch (state) {
        case TelnetState::after_cr:
            if (byte == nul || byte == lf) {
                state = TelnetState::data;
                break;
            }
            [[fallthrough]];
        case TelnetState::data:
            if (byte == telnet_iac) {
                state = TelnetState::command;
            } else {
                out[written++] = byte;
                state = byte == cr ? TelnetState::after_cr : TelnetState::data;
            }
            break;
        case TelnetState::command:
            if (byte == telnet_iac) {
                out[written++] = telnet_iac;
                state = TelnetState::data;
            } else {
                state = after_command(byte);
                input.sub_length = 0;
            }
            break;
        case TelnetState::option:
            state = TelnetState::data;
            break;
        case TelnetState::sub:
            ++input.sub_length;
            if (byte == telnet_iac) state = TelnetState::sub_iac;
            break;
        case TelnetState::sub_iac:
            // IAC SE ends it and IAC IAC is data inside it. Any other command
            // means the peer never closed the subnegotiation: it ends here and
            // the command is taken as it stands, so the input is not swallowed.
            if (byte == telnet_se) {
                state = TelnetState::data;
            } else if (byte == telnet_iac) {
                state = TelnetState::sub;
                ++input.sub_length;
            } else {
                state = after_command(byte);
                input.sub_length = 0;
            }
            break;
        }
    }
    input.state = state;
    return written;
}

std::size_t telnet_escape_output(const uint8_t* bytes, std::size_t count, uint8_t* out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i) {
        out[written++] = bytes[i];
        if (bytes[i] == telnet_iac) out[written++] = telnet_iac;
    }
    return written;
}
