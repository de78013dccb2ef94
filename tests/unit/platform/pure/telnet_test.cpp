// The telnet filter: what the door keeps of the peer's bytes, whole and split
// at every point, and the escaping of its own output.
#include "platform/pure/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// These are ints because values above 127 don't fit a signed char in a braced list; B narrows them
// one by one.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249,
              NOP = 241, SE = 240, CR = 13, LF = 10;

// A byte string written as its byte values.
struct B : std::string {
    // Going byte by byte keeps zeros inside the string: B{'a', 0, 'b'} has three bytes, where a
    // plain literal would end at the NUL.
    B(std::initializer_list<int> bytes) {
        for (int b : bytes)
            push_back(static_cast<char>(b));
    }
};

// The output buffer is only as long as the input, so the filter may never write more bytes than it
// reads. The caller keeps the TelnetInput, which carries an unfinished sequence into the next
// call.
std::string filter(TelnetInput& input, const std::string& bytes) {
    std::string out(bytes.size(), '\0');
    std::size_t n = telnet_filter_input(input, reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size(), reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    return out;
}

// n bytes of a subnegotiation's data (no IAC in them).
std::string sub_data(std::size_t n) {
    // An 'x' counts as one byte towards the limit, and would show up in the output if the filter
    // let it through.
    return std::string(n, 'x');
}

TEST(TelnetFilter, StripsCommandsWholeAndSplitAcrossReads) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    // Bytes after IAC SB count towards the limit, the option byte first. With limit - 2 data bytes
    // the count stands at limit - 1, so IAC SE can still close it. With limit - 3 and then IAC IAC
    // it reaches the limit exactly, and the 'y' behind it is kept.
    const std::size_t limit = telnet_sub_limit;
    const Case cases[] = {
        {"plain text", "Hello", "Hello"},
        {"IAC DO x", B{'a', IAC, DO, 1, 'b'}, "ab"},
        {"IAC DONT x", B{'a', IAC, DONT, 3, 'b'}, "ab"},
        {"IAC WILL x", B{'a', IAC, WILL, 24, 'b'}, "ab"},
        {"IAC WONT x", B{'a', IAC, WONT, 31, 'b'}, "ab"},
        {"option byte 0xFF is the option, not data", B{IAC, WILL, 0xFF, 'c'}, "c"},
        {"IAC NOP, IAC GA", B{'a', IAC, NOP, 'b', IAC, GA, 'c'}, "abc"},
        {"IAC SB ... IAC SE", B{'a', IAC, SB, 24, 0, 'x', 't', IAC, SE, 'b'}, "ab"},
        {"IAC IAC inside SB stays inside", B{IAC, SB, 1, IAC, IAC, 2, IAC, SE, 'z'}, "z"},
        {"SB left open ends at the next command", B{IAC, SB, 1, 2, IAC, DO, 3, 'z'}, "z"},
        {"IAC IAC is one 0xFF", B{'a', IAC, IAC, 'b'}, B{'a', 0xFF, 'b'}},
        {"CR NUL is CR", B{'a', CR, 0, 'b'}, B{'a', CR, 'b'}},
        {"CR LF is CR", B{'a', CR, LF, 'b'}, B{'a', CR, 'b'}},
        {"CR CR LF is CR CR", B{CR, CR, LF}, B{CR, CR}},
        {"LF alone stays", B{'a', LF, 'b'}, B{'a', LF, 'b'}},
        {"CR then text", B{CR, 'x'}, B{CR, 'x'}},
        {"CR, a command, then LF", B{CR, IAC, NOP, LF}, B{CR, LF}},
        {"NUL alone stays", B{'a', 0, 'b'}, B{'a', 0, 'b'}},
        // The option byte counts: IAC SB 24 and limit - 1 more bytes fill it.
        {"SB never closed ends after the limit: the keys come through",
         B{IAC, SB, 24} + sub_data(limit - 1) + B{CR, 0, 'y'}, B{CR, 'y'}},
        {"SB at the limit closed by IAC SE is dropped whole",
         B{IAC, SB, 24} + sub_data(limit - 2) + B{IAC, SE, 'y'}, "y"},
        {"IAC IAC in a SB counts two bytes",
         B{IAC, SB, 24} + sub_data(limit - 3) + B{IAC, IAC, 'y'}, "y"},
        {"an IAC IAC pair that runs past the limit",
         B{IAC, SB, 24} + sub_data(limit - 2) + B{IAC, IAC, 'y'}, "y"},
        {"one byte short of the limit the SB still holds",
         B{IAC, SB, 24} + sub_data(limit - 2) + B{'y', IAC, SE, 'z'}, "z"},
        {"the count starts again with the next SB",
         B{IAC, SB, 24} + sub_data(limit - 2) + B{IAC, SE, IAC, SB, 31} + sub_data(limit - 2) +
             B{IAC, SE, 'z'},
         "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetInput whole;
        EXPECT_EQ(filter(whole, c.in), c.out);
        // Each case ends outside any command, so no half-read sequence may be left over.
        EXPECT_EQ(whole.state, TelnetState::data);
        // Both halves are non-empty and share one TelnetInput. For the five bytes a IAC DO 1 b,
        // cut 2 ends the first read right after the IAC, so DO must still be taken as a command in
        // the second.
        for (std::size_t cut = 1; cut < c.in.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            TelnetInput split;
            std::string out = filter(split, c.in.substr(0, cut));
            out += filter(split, c.in.substr(cut));
            EXPECT_EQ(out, c.out);
        }
        // One byte per call splits a sequence at all its points at once, which a single cut can't
        // do.
        TelnetInput bytewise;
        std::string out;
        for (char byte : c.in)
            out += filter(bytewise, std::string(1, byte));
        EXPECT_EQ(out, c.out);
    }
}

TEST(TelnetFilter, OutputDoublesEveryFF) {
    const std::string in = B{IAC, 'a', IAC, IAC, 'b'};
    // Twice the input is the worst case, all bytes 0xFF. Here five bytes with three 0xFF among
    // them give eight, and the resize drops the two unused ones.
    std::string out(2 * in.size(), '\0');
    std::size_t n = telnet_escape_output(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                                         reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    EXPECT_EQ(out, (B{IAC, IAC, 'a', IAC, IAC, IAC, IAC, 'b'}));
}

} // namespace
