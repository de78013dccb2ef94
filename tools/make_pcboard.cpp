// varnel-make-pcboard: writes a PCBOARD.SYS drop file, one 128-byte record in
// the older layout (BBSTYPE PCB12) or the newer one (PCB14, PCB15), for trying
// the door and for the example drop files. A text editor cannot write these:
// the older layout keeps the time in interpreter floating-point numbers and
// the newer one the minutes as a binary word.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char usage_text[] =
    "usage: varnel-make-pcboard old|new FILE [NAME [MINUTES [SPEED [PORT]]]]\n"
    "\n"
    "Writes a PCBOARD.SYS drop file of one 128-byte record to FILE:\n"
    "  old  the older layout, for BBSTYPE PCB12\n"
    "  new  the newer layout, for BBSTYPE PCB14 and PCB15\n"
    "\n"
    "  NAME     the caller's first and last name (default \"GRACE HOLLOWAY\")\n"
    "  MINUTES  minutes left, 0-255 old, 0-32767 new (default 60)\n"
    "  SPEED    connection speed in bit/s, 0 for a local call (default 38400;\n"
    "           the old layout knows 300, 1200, 2400, 4800, 9600 and 19200 and\n"
    "           writes the nearest one below)\n"
    "  PORT     COM port 0-9, 0 for none (default 1; new layout only)\n"
    "\n"
    "The caller has ANSI graphics and no RIP.\n";

constexpr std::size_t record_size = 128;

struct Record {
    uint8_t bytes[record_size];
};

void put_text(Record& r, std::size_t offset, std::size_t size, const std::string& text) {
    for (std::size_t i = 0; i < size; ++i)
        r.bytes[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

// The 4-byte single-precision format of the early interpreters: byte 3 the
// exponent (0 for the value 0), bit 7 of byte 2 the sign, bytes 0-2 the
// mantissa 1.xxx with its leading 1 left out; the value is m * 2^(e - 129).
void put_mbf(Record& r, std::size_t offset, double value) {
    uint8_t* p = r.bytes + offset;
    std::memset(p, 0, 4);
    if (value == 0) return;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent); // 0.5 <= fraction < 1
    const auto mantissa = static_cast<uint32_t>(std::lround(fraction * 16777216.0)) & 0x7FFFFF;
    p[0] = static_cast<uint8_t>(mantissa);
    p[1] = static_cast<uint8_t>(mantissa >> 8);
    p[2] = static_cast<uint8_t>((mantissa >> 16) | (value < 0 ? 0x80 : 0));
    p[3] = static_cast<uint8_t>(exponent + 128);
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The old layout's two speed characters: the reader takes 300 unless they
// begin 12, 2, 4, 9 or 19; L makes the call local.
std::string old_speed_text(long speed) {
    if (speed == 0) return "Local";
    if (speed >= 19200) return "19200";
    if (speed >= 9600) return "9600 ";
    if (speed >= 4800) return "4800 ";
    if (speed >= 2400) return "2400 ";
    if (speed >= 1200) return "1200 ";
    return "300  ";
}

Record old_layout(const std::string& name, long minutes, long speed) {
    Record r;
    std::memset(r.bytes, ' ', record_size);
    put_text(r, 0, 2, "-1"); // display on
    put_text(r, 10, 4, old_speed_text(speed));
    put_text(r, 14, 25, upper(name));
    put_text(r, 57, 1, "1"); // graphics: anything but 0 is ANSI
    // Minutes left = (X - Y + Z) / 60: X the seconds allowed, Y the seconds
    // used before the door, Z the seconds added.
    put_mbf(r, 72, static_cast<double>(minutes * 60 + 300));
    put_mbf(r, 76, 0);
    put_mbf(r, 80, 300);
    return r;
}

Record new_layout(const std::string& name, long minutes, long speed, long port) {
    Record r;
    std::memset(r.bytes, ' ', record_size);
    put_text(r, 0, 2, "-1");
    put_text(r, 11, 1, "Y"); // ANSI graphics
    put_text(r, 13, 5, speed == 0 ? "" : std::to_string(speed));
    put_text(r, 18, 5, speed == 0 ? "Local" : "");
    const std::string full = upper(name);
    put_text(r, 25, 15, full.substr(0, full.find(' ')));
    put_text(r, 84, 25, full);
    r.bytes[109] = static_cast<uint8_t>(minutes);
    r.bytes[110] = static_cast<uint8_t>(minutes >> 8);
    r.bytes[125] = static_cast<uint8_t>('0' + (speed == 0 ? 0 : port));
    r.bytes[127] = 0; // no RIP
    return r;
}

bool number_in(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (argc < 3 || argc > 7 ||
        (std::strcmp(argv[1], "old") != 0 && std::strcmp(argv[1], "new") != 0)) {
        std::fputs(usage_text, stderr);
        return 2;
    }
    const bool old = std::strcmp(argv[1], "old") == 0;
    const std::string name = argc > 3 ? argv[3] : "GRACE HOLLOWAY";
    long minutes = 60, speed = 38400, port = 1;
    if ((argc > 4 && !number_in(argv[4], 0, old ? 255 : 32767, minutes)) ||
        (argc > 5 && !number_in(argv[5], 0, 99999, speed)) ||
        (argc > 6 && !number_in(argv[6], 0, 9, port))) {
        std::fputs(usage_text, stderr);
        return 2;
    }
    const Record r =
        old ? old_layout(name, minutes, speed) : new_layout(name, minutes, speed, port);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(r.bytes, 1, record_size, out) != record_size ||
        std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
