// The two PCBoard records: speeds, names, graphics, the RIP bit, and the
// older layout's minutes from interpreter floating-point numbers whose bytes
// are worked out by hand below.
#include "tests/unit/door/setup/drop_fixture.h"

#include <array>
#include <cstring>

namespace {

using Mbf = std::array<uint8_t, 4>;

// 3600 = 1.7578125 x 2^11: exponent 11 + 129 = 8Ch; mantissa E10000h, its
// top bit (implied) cleared for a positive number: 61h.
constexpr Mbf mbf_3600 = {0x00, 0x00, 0x61, 0x8C};
// 1800 = 1.7578125 x 2^10.
constexpr Mbf mbf_1800 = {0x00, 0x00, 0x61, 0x8B};
// 90 = 1.40625 x 2^6: mantissa B40000h.
constexpr Mbf mbf_90 = {0x00, 0x00, 0x34, 0x87};
// 90.75 = 90.75 x 2^17 = B58000h with exponent 87h.
constexpr Mbf mbf_90_75 = {0x00, 0x80, 0x35, 0x87};
// 2^20 = 1048576: mantissa 800000h, exponent 20 + 129 = 95h.
constexpr Mbf mbf_2_20 = {0x00, 0x00, 0x00, 0x95};
// -1: exponent 81h, sign bit set.
constexpr Mbf mbf_minus_1 = {0x00, 0x00, 0x80, 0x81};
// An exponent byte of 0 makes the number zero whatever the mantissa holds; MbfValues also tries
// that with mantissa bytes set.
constexpr Mbf mbf_0 = {0x00, 0x00, 0x00, 0x00};

// A 128-byte record of blanks to be filled in field by field. Offsets count from 0, and each put
// returns the record so that calls can be chained.
struct Record {
    std::string bytes = std::string(128, ' ');
    // Replaces as many bytes as the text has, so the length stays 128 as long as the text ends
    // within the record. A text shorter than its field leaves blanks behind it.
    Record& put(std::size_t offset, std::string_view text) {
        bytes.replace(offset, text.size(), text);
        return *this;
    }
    // The length of 4 is given because these numbers contain zero bytes; taken as a C string,
    // mbf_3600 would end before its first byte.
    Record& put(std::size_t offset, const Mbf& number) {
        return put(offset, std::string_view(reinterpret_cast<const char*>(number.data()), 4));
    }
    Record& put_byte(std::size_t offset, uint8_t byte) {
        bytes[offset] = static_cast<char>(byte);
        return *this;
    }
};

class Pcboard : public DropFileTest {};

// The values compare exactly because a double holds each of them without rounding. For 90.75 the
// bytes 00 80 35 87 give the mantissa B58000h once the implied bit is back; as a fraction that is
// 0.708984375, and times 2^(87h - 80h) = 128 it is 90.75.
TEST_F(Pcboard, MbfValues) {
    const struct {
        Mbf bytes;
        double value;
    } cases[] = {
        {mbf_3600, 3600},    {mbf_1800, 1800},  {mbf_90, 90}, {mbf_90_75, 90.75},
        {mbf_2_20, 1048576}, {mbf_minus_1, -1}, {mbf_0, 0},   {{0xFF, 0xFF, 0x80, 0x00}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(mbf_value(c.bytes.data()), c.value);
    }
}

// The members stand in record order, X at 72, Z at 76 and Y at 80, which is not the order of the
// formula. The result is held to 0 through 255: 1048576 / 60 is about 17476 and becomes 255, while
// 0 - 3600 gives -60 minutes and becomes 0.
TEST_F(Pcboard, OlderLayoutMinutesFromXMinusYPlusZ) {
    const struct {
        const char* name;
        Mbf x, z, y;
        int minutes;
    } cases[] = {
        // (3600 - 1800 + 90) / 60 = 31.5: halves go away from zero.
        {"31.5 rounds up", mbf_3600, mbf_90, mbf_1800, 32},
        {"fractions dropped first", mbf_90_75, mbf_0, mbf_0, 2}, // 90 / 60 = 1.5
        {"an hour", mbf_3600, mbf_0, mbf_0, 60},
        {"above 255", mbf_2_20, mbf_0, mbf_0, 255},
        {"negative is no time", mbf_0, mbf_0, mbf_3600, 0},
        {"all zero", mbf_0, mbf_0, mbf_0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("PCBOARD.SYS", Record{}.put(72, c.x).put(76, c.z).put(80, c.y).bytes);
        read(DropFileType::pcb12);
        EXPECT_EQ(door_state.minutes_left, c.minutes);
    }
}

// Two characters stand for the speed, and a code not in the list, such as 14, gives 300. Only the
// L makes the call local; a blank speed is also 300 but remote.
TEST_F(Pcboard, OlderLayoutSpeedNameAndGraphics) {
    const struct {
        const char* speed;
        int32_t bps;
        bool local;
    } cases[] = {{"12", 1200, false}, {"24", 2400, false},  {"48", 4800, false},
                 {"96", 9600, false}, {"19", 19200, false}, {"14", 300, false},
                 {"L ", 300, true},   {"  ", 300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // Each starting value differs from what a wrong read would leave: the level 9 must become
        // 0 and local_mode must be written in both directions, while port 3 and node 4 must
        // survive.
        door_state.security_level = 9;
        door_state.local_mode = true;
        door_state.com_port = 3;
        door_state.node = 4;
        std::string name = "JOHN VAN DOE";
        // Fills the 25-byte name field with 13 NULs after the 12 letters; none of them may end up
        // in the last name.
        name += std::string(25 - name.size(), '\0');
        write_file("PCBOARD.SYS", Record{}.put(10, c.speed).put(14, name).put(57, "0").bytes);
        read(DropFileType::pcb12);
        EXPECT_EQ(door_state.connect_speed, c.bps);
        EXPECT_EQ(door_state.local_mode, c.local);
        EXPECT_EQ(door_state.user_first_name, "JOHN");
        EXPECT_EQ(door_state.user_last_name, "VAN DOE");
        EXPECT_EQ(door_state.graphics_mode, 1);
        EXPECT_EQ(door_state.security_level, 0);
        EXPECT_EQ(door_state.com_port, 3) << "not set by this layout";
        EXPECT_EQ(door_state.node, 4) << "not set by this layout";
    }
    // Here the rest of the name field is blanks instead of NULs, and graphics "1" gives mode 3
    // where "0" gave 1.
    write_file("PCBOARD.SYS", Record{}.put(14, "ANN LEE").put(57, "1").bytes);
    read(DropFileType::pcb12);
    EXPECT_EQ(door_state.graphics_mode, 3);
    EXPECT_TRUE(door_state.ansi_graphics);
    EXPECT_EQ(door_state.user_last_name, "LEE");
}

// The first name comes from its own field at 25, trimmed and put in capitals, and the last name is
// what follows the first blank in the full name at 84.
TEST_F(Pcboard, NewerLayoutFields) {
    Record r;
    r.put(11, "Y").put(13, "9600 ").put(18, "     ").put(25, "  john").put(84, "John Van Doe");
    // The minutes are a 16-bit number, low byte first: 2Ch + 01h x 256 = 44 + 256 = 300. The limit
    // of 255 in the older layout does not apply here.
    r.put_byte(109, 0x2C).put_byte(110, 0x01).put(125, "2").put_byte(127, 0);
    write_file("PCBoard.Sys", r.bytes);
    read(DropFileType::pcb15);
    EXPECT_EQ(door_state.graphics_mode, 3);
    EXPECT_TRUE(door_state.ansi_graphics);
    EXPECT_EQ(door_state.connect_speed, 9600);
    EXPECT_EQ(door_state.user_first_name, "JOHN");
    EXPECT_EQ(door_state.user_last_name, "VAN DOE");
    EXPECT_EQ(door_state.minutes_left, 300);
    EXPECT_EQ(door_state.com_port, 2);
    EXPECT_EQ(door_state.security_level, 50);
    EXPECT_FALSE(door_state.local_mode);
}

// Bit 02h of the byte at 127 raises mode 3 to 5, but only when the type is pcb15. FDh has every
// bit except that one and must change nothing.
TEST_F(Pcboard, NewerLayoutGraphicsAndTheRipBit) {
    const struct {
        const char* name;
        DropFileType type;
        char graphics;
        uint8_t flags;
        int mode;
    } cases[] = {
        {"Y", DropFileType::pcb14, 'Y', 0, 3},
        {"N", DropFileType::pcb14, 'N', 0, 1},
        {"7", DropFileType::pcb14, '7', 0, 1},
        {"other is plain text", DropFileType::pcb14, 'X', 0, 1},
        {"RIP under PCB15", DropFileType::pcb15, 'Y', 0x02, 5},
        {"RIP under PCB14", DropFileType::pcb14, 'Y', 0x02, 3},
        {"other bits", DropFileType::pcb15, 'Y', 0xFD, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The graphics letter is made into a string of one because put takes text, while the flags
        // go in as a raw byte.
        write_file("PCBoard.Sys", Record{}
                                      .put(11, std::string(1, c.graphics))
                                      .put(13, "2400")
                                      .put(125, "1")
                                      .put_byte(127, c.flags)
                                      .bytes);
        read(c.type);
        EXPECT_EQ(door_state.graphics_mode, c.mode);
        EXPECT_EQ(door_state.security_level, 50);
    }
}

// Any one of three signs makes the call local: the word Local at 18, a speed of 0, or a port that
// is 0 or no digit. The first two also clear both speed and port, so 2400 on port 1 reads back as
// 0 and 0; with a bad port the speed of 2400 stays.
TEST_F(Pcboard, NewerLayoutLocalCalls) {
    const struct {
        const char* name;
        const char* speed;
        const char* local;
        const char* port;
        int32_t bps;
        int com_port;
        bool local_mode;
    } cases[] = {
        {"Local", "2400", "Local", "1", 0, 0, true},
        {"speed 0", "0", "     ", "2", 0, 0, true},
        {"port 0", "2400", "     ", "0", 2400, 0, true},
        {"no digit", "2400", "     ", "X", 2400, 0, true},
        {"remote", "2400", "     ", "3", 2400, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("PCBoard.Sys",
                   Record{}.put(13, c.speed).put(18, c.local).put(125, c.port).bytes);
        read(DropFileType::pcb14);
        EXPECT_EQ(door_state.connect_speed, c.bps);
        EXPECT_EQ(door_state.com_port, c.com_port);
        EXPECT_EQ(door_state.local_mode, c.local_mode);
    }
}

// The first name starts with a NUL and then a blank, so trimming has to take both kinds in any
// order; removing blanks first and NULs after would leave " ann".
TEST_F(Pcboard, NewerLayoutNamesTrimmedOfBlanksAndNuls) {
    // The length is spelled out because the text begins with a NUL and would otherwise be empty.
    std::string first = std::string("\0 ann", 5);
    first += std::string(15 - first.size(), '\0');
    Record r;
    // A full name without a blank gives the whole field as the last name.
    r.put(25, first).put(84, "Ann" + std::string(22, '\0'));
    write_file("PCBoard.Sys", r.bytes);
    read(DropFileType::pcb14);
    EXPECT_EQ(door_state.user_first_name, "ANN");
    EXPECT_EQ(door_state.user_last_name, "ANN");
}

// At 127 bytes the file is one short of a full record. Both layouts must end the program with code
// 100; a read that returned would show as -1.
TEST_F(Pcboard, ShortRecordIsError100) {
    for (DropFileType type : {DropFileType::pcb12, DropFileType::pcb15}) {
        SCOPED_TRACE(static_cast<int>(type));
        // Each type gets its file under the spelling used for it in the tests above, since a
        // case-sensitive file system treats the two as different files.
        write_file(type == DropFileType::pcb12 ? "PCBOARD.SYS" : "PCBoard.Sys",
                   std::string(127, ' '));
        EXPECT_EQ(exit_code_of([&] { read(type); }), 100);
    }
}

} // namespace
