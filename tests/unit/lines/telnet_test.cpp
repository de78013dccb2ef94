// The telnet filter: what the door keeps of the peer's bytes, whole and split
// at every point, and the escaping of its own output.
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The output gets as many bytes as the input, so this holds only while the filter never writes
// more than it reads; the returned count then cuts the string to what was kept. A command or CR
// left unfinished carries over in input, so the next piece of a stream needs the same object.
std::string filter(TelnetInput& input, const std::string& bytes) {
    std::string out(bytes.size(), '\0');
    std::size_t n = telnet_filter_input(input, reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size(), reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    return out;
}

TEST(TelnetFilter, StripsCommandsWholeAndSplitAcrossReads) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    // A hex escape takes in every hex digit after it, so a literal is broken before a "b" or "c"
    // that is data. The s suffix keeps a text with a NUL in it whole.
    const Case cases[] = {
        {"plain text", "Hello", "Hello"},
        {"IAC DO x", "a\xFF\xFD\x01" "b", "ab"},
        {"IAC DONT x", "a\xFF\xFE\x03" "b", "ab"},
        {"IAC WILL x", "a\xFF\xFB\x18" "b", "ab"},
        {"IAC WONT x", "a\xFF\xFC\x1F" "b", "ab"},
        {"option byte 0xFF is the option, not data", "\xFF\xFB\xFF" "c", "c"},
        {"IAC NOP, IAC GA", "a\xFF\xF1" "b\xFF\xF9" "c", "abc"},
        {"IAC SB ... IAC SE", "a\xFF\xFA\x18\x00xterm\xFF\xF0" "b"s, "ab"},
        {"IAC IAC inside SB stays inside", "\xFF\xFA\x01\xFF\xFF\x02\xFF\xF0" "z", "z"},
        {"SB left open ends at the next command", "\xFF\xFA\x01\x02\xFF\xFD\x03" "z", "z"},
        {"IAC IAC is one 0xFF", "a\xFF\xFF" "b", "a\xFF" "b"},
        {"CR NUL is CR", "a\r\0b"s, "a\rb"},
        {"CR LF is CR", "a\r\nb", "a\rb"},
        {"CR CR LF is CR CR", "\r\r\n", "\r\r"},
        {"LF alone stays", "a\nb", "a\nb"},
        {"CR then text", "\rx", "\rx"},
        {"CR, a command, then LF", "\r\xFF\xF1\n", "\r\n"},
        {"NUL alone stays", "a\0b"s, "a\0b"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetInput whole;
        EXPECT_EQ(filter(whole, c.in), c.out);
        EXPECT_EQ(whole.state, TelnetState::data);
        // Both pieces hold at least one byte: "Hello" is cut at 1 to 4. Some cuts fall between IAC
        // and its command, or CR and LF.
        for (std::size_t cut = 1; cut < c.in.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            TelnetInput split;
            std::string out = filter(split, c.in.substr(0, cut));
            out += filter(split, c.in.substr(cut));
            EXPECT_EQ(out, c.out);
        }
        // Here a command such as IAC DO x spans three calls, which one cut cannot show.
        TelnetInput bytewise;
        std::string out;
        for (char byte : c.in) out += filter(bytewise, std::string(1, byte));
        EXPECT_EQ(out, c.out);
    }
}

TEST(TelnetFilter, OutputDoublesEveryFF) {
    const std::string in = "\xFF" "a\xFF\xFF" "b";
    // Room for the worst case, every byte 0xFF: these 5 bytes get 10, and the three 0xFF make 8 of
    // them used.
    std::string out(2 * in.size(), '\0');
    std::size_t n = telnet_escape_output(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                                         reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    EXPECT_EQ(out, "\xFF\xFF" "a\xFF\xFF\xFF\xFF" "b");
}

} // namespace
