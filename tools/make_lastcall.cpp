// varnel-make-lastcall: writes a caller log (LASTCALL.DAT) from a text
// description, one caller per line, for trying the door on a board of one's
// own and for the sample board.
#include "callers/caller_log.h"
#include "rows/field_format.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char usage_text[] =
    "usage: varnel-make-lastcall [--append] DESCRIPTION LASTCALL.DAT\n"
    "\n"
    "Writes a caller log of 140-byte records from DESCRIPTION (\"-\" reads standard\n"
    "input), one caller per line, the earliest call first; --append adds the\n"
    "callers to the end of an existing log. Blank lines and lines that begin\n"
    "with # are skipped. A line has seven fields separated by |; blanks around\n"
    "a field are dropped:\n"
    "\n"
    "  line|name|location|speed|login|logoff|flags\n"
    "\n"
    "  line      the BBS line (node) 0-255; 1-27 are shown, others leave it blank\n"
    "  name      at most 35 characters; an empty name is never shown\n"
    "  location  at most 25 characters\n"
    "  speed     in units of 100 bit/s, 0-65535 (288 is 28.8 kbit/s), or \"local\"\n"
    "            (0, a local logon); values the door does not know show blank\n"
    "  login     YYYY-MM-DD HH:MM[:SS] on the BBS's clock (no time zone), or a\n"
    "            count of seconds since 1970-01-01 00:00 (may be negative)\n"
    "  logoff    HH:MM[:SS]: the day of the login, or the next day when it is\n"
    "            earlier than the login (a call over midnight); or a full\n"
    "            YYYY-MM-DD HH:MM[:SS]; or a count of seconds\n"
    "  flags     letters of what the caller did, any order: D downloaded,\n"
    "            U uploaded, R read messages, W wrote messages, P paged the\n"
    "            sysop, N new user, Q used QWK, H hung up; . and - are skipped\n"
    "\n"
    "In name and location, \\| is a bar, \\\\ a backslash and \\xHH the code page\n"
    "437 byte HH (\\x81 is u with diaeresis). Example:\n"
    "\n"
    "  3|Ann Example|Oslo, Norway|288|1994-03-12 23:41|00:17|DRW\n";

// Thrown by the field parsers and caught once per line in read_description, which puts the source
// name and line number in front; the text itself therefore carries no position.
struct ParseError {
    std::string text;
};

// The carriage return counts as a blank, so descriptions with CR LF line ends parse the same way.
// A string of blanks alone comes back empty.
std::string trim(const std::string& s) {
    std::size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// Splits on | that is not escaped; escapes are kept for unescape().
std::vector<std::string> split_fields(const std::string& line) {
    // Starting with one empty field makes the field count the number of bars plus one: "a||" gives
    // three fields, the last two empty.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The pair is copied whole, so an escaped bar does not split, while in \\| the backslash
        // is the escaped character and the bar still separates.
        if (line[i] == '\\' && i + 1 < line.size()) {
            fields.back() += line.substr(i, 2);
            ++i;
        } else if (line[i] == '|') {
            fields.emplace_back();
        } else {
            fields.back() += line[i];
        }
    }
    // Trimming comes before unescape(), so a blank written as \x20 at the edge of a name or
    // location is kept.
    for (std::string& f : fields)
        f = trim(f);
    return fields;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // A backslash at the end of the field gives '\0' here, which matches no escape and ends in
        // the error below.
        char next = i + 1 < field.size() ? field[i + 1] : '\0';
        if (next == '\\' || next == '|') {
            out += next;
            ++i;
        } else if (next == 'x' && i + 3 < field.size() && hex_digit(field[i + 2]) >= 0 &&
                   hex_digit(field[i + 3]) >= 0) {
            // For \x81 this is 8 * 16 + 1 = 129. Skipping 3 here and 1 in the loop passes all four
            // characters of the escape.
            out += static_cast<char>(hex_digit(field[i + 2]) * 16 + hex_digit(field[i + 3]));
            i += 3;
        } else {
            throw ParseError{"unknown escape in \"" + field + "\" (use \\\\, \\| or \\xHH)"};
        }
    }
    return out;
}

long number_of(const std::string& text, long low, long high, const char* what) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // An empty text needs its own test, because strtol then stops at the terminator and returns 0,
    // just as for a valid zero.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
        throw ParseError{std::string(what) + " \"" + text + "\" is not a number from " +
                         std::to_string(low) + " to " + std::to_string(high)};
    return value;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long days_from_civil(long y, long m, long d) {
    // January and February count as the end of the previous year, which puts the leap day last in
    // the year. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 is 0.
    y -= m <= 2;
    // Division truncates towards zero; subtracting 399 first makes it round down for negative
    // years, so yoe stays within 0-399.
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    // Months are numbered from March as 0, and the fraction yields the days before each: April
    // gives (153 + 2) / 5 = 31.
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Looks at the characters only, so a date without a time also passes and is then refused by
// number_of().
bool is_count(const std::string& text) {
    return !text.empty() && text.find_first_not_of("-0123456789") == std::string::npos;
}

long clock_seconds(const std::string& text, const char* what) {
    int h = 0, m = 0, s = 0, used = 0;
    // %n stores how many characters were consumed, and the second one overwrites the first when
    // seconds are present. "23:41" leaves used at 5; "23:41:" also leaves 5, not 6, and is
    // rejected.
    int got = std::sscanf(text.c_str(), "%2d:%2d%n:%2d%n", &h, &m, &used, &s, &used);
    if (got < 2 || used != static_cast<int>(text.size()) || h > 23 || m > 59 || s > 59 || h < 0 ||
        m < 0 || s < 0)
        throw ParseError{std::string(what) + " time \"" + text + "\" is not HH:MM or HH:MM:SS"};
    return (h * 60L + m) * 60 + s;
}

// "YYYY-MM-DD HH:MM[:SS]" or a count of seconds.
bool date_time(const std::string& text, long& seconds, const char* what) {
    if (is_count(text)) {
        seconds = number_of(text, INT32_MIN, INT32_MAX, what);
        return true;
    }
    int y = 0, mo = 0, d = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %n", &y, &mo, &d, &used) != 3 || used == 0)
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31)
        throw ParseError{std::string(what) + " date \"" + text + "\" is not a date"};
    seconds = days_from_civil(y, mo, d) * 86400 +
              clock_seconds(trim(text.substr(static_cast<std::size_t>(used))), what);
    // The row keeps times as 32-bit seconds, so the range is checked while the value is still a
    // long.
    if (seconds < INT32_MIN || seconds > INT32_MAX)
        throw ParseError{std::string(what) + " \"" + text + "\" is outside 1901 to 2038"};
    return true;
}

uint8_t flags_of(const std::string& text) {
    uint8_t flags = 0;
    for (char c : text) {
        if (c == '.' || c == '-' || c == ' ') continue;
        char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        const char* letter = std::strchr(flag_letters, upper);
        if (letter == nullptr)
            throw ParseError{std::string("flag \"") + c + "\" is none of " + flag_letters};
        // The bit number is the letter's position in flag_letters, so the third letter sets 1 << 2
        // = 4. Order and repeats make no difference.
        flags = static_cast<uint8_t>(flags | 1 << (letter - flag_letters));
    }
    return flags;
}

std::string text_field(const std::string& field, std::size_t max, const char* what) {
    // The limit applies after unescaping, so \x81 counts as one character rather than four.
    std::string text = unescape(field);
    if (text.size() > max)
        throw ParseError{std::string(what) + " \"" + text + "\" is longer than " +
                         std::to_string(max) + " characters"};
    return text;
}

CallerRow caller_of(const std::string& line) {
    std::vector<std::string> f = split_fields(line);
    // Empty fields still need their bars: a caller without flags ends in a bar.
    if (f.size() != 7)
        throw ParseError{"expected 7 fields separated by |, found " + std::to_string(f.size())};
    CallerRow row;
    row.line = static_cast<uint8_t>(number_of(f[0], 0, 255, "line"));
    row.name = text_field(f[1], caller_name_max, "name");
    row.location = text_field(f[2], caller_location_max, "location");
    row.speed = f[3] == "local" ? 0 : static_cast<uint16_t>(number_of(f[3], 0, 65535, "speed"));
    long login = 0;
    if (!date_time(f[4], login, "login"))
        throw ParseError{"login \"" + f[4] + "\" is not YYYY-MM-DD HH:MM[:SS] or seconds"};
    long logoff = 0;
    if (!date_time(f[5], logoff, "logoff")) {
        // Midnight of the login day. The remainder of a negative login is negative, hence the
        // second step: login -1 gives 86399 and day -86400.
        long day = login - ((login % 86400) + 86400) % 86400;
        logoff = day + clock_seconds(f[5], "logoff");
        // A login at 23:41 is 85260 seconds into the day and a logoff at 00:17 is 1020, so a day
        // is added and the call lasts 2160 seconds. Equal times stay on the same day.
        if (logoff < login) logoff += 86400;
        if (logoff > INT32_MAX) throw ParseError{"logoff is after 2038"};
    }
    row.login_time = static_cast<int32_t>(login);
    row.logoff_time = static_cast<int32_t>(logoff);
    row.flags = flags_of(f[6]);
    return row;
}

bool read_description(std::istream& in, const std::string& source, std::string& records) {
    std::string line;
    int number = 0;
    bool ok = true;
    while (std::getline(in, line)) {
        // Skipped lines are counted too, so the number in a message matches the line in the text.
        ++number;
        std::string content = trim(line);
        if (content.empty() || content[0] == '#') continue;
        try {
            uint8_t record[caller_record_size];
            caller_record_encode(caller_of(content), record);
            records.append(reinterpret_cast<const char*>(record), caller_record_size);
        } catch (const ParseError& e) {
            std::cerr << source << ":" << number << ": " << e.text << "\n";
            // Reading goes on after a fault, so one run reports the first fault of each bad line.
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool append = false;
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usage_text;
        return 0;
    }
    if (!args.empty() && args[0] == "--append") {
        append = true;
        args.erase(args.begin());
    }
    if (args.size() != 2) {
        std::cerr << usage_text;
        return 2;
    }

    std::string records;
    bool ok;
    if (args[0] == "-") {
        ok = read_description(std::cin, "<stdin>", records);
    } else {
        std::ifstream in(args[0]);
        if (!in) {
            std::cerr << "varnel-make-lastcall: cannot read " << args[0] << ": "
                      << std::strerror(errno) << "\n";
            return 1;
        }
        ok = read_description(in, args[0], records);
    }
    if (!ok) return 1; // nothing is written from a description with a fault

    // Opened only after the whole description has parsed, because truncating would already have
    // emptied an existing log.
    std::ofstream out(args[1], std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(records.data(), static_cast<std::streamsize>(records.size()));
    // Closing flushes the buffer and records a failure in the stream, so the test below also
    // catches a late write error as well as a failed open.
    out.close();
    if (!out) {
        std::cerr << "varnel-make-lastcall: cannot write " << args[1] << "\n";
        return 1;
    }
    std::cout << args[1] << ": " << records.size() / caller_record_size << " callers "
              << (append ? "added" : "written") << "\n";
    return 0;
}
