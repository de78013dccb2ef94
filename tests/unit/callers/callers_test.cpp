// The pieces of the board sources: UTF-8 texts into CP437, the timestamps
// of ENiGMA's databases, lines read back from a list file's end, one line of
// Synchronet's logon list, and the sources a build names.
#include "callers/caller_row_fill.h"
#include "callers/caller_sources.h"
#include "callers/callers_enigma.h"
#include "callers/callers_synchronet.h"
#include "callers/logon_list.h"
#include "rows/field_format.h"
#include "platform/pure/cp437.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(CallerTexts, Utf8TurnsIntoCp437GlyphForGlyph) {
    struct Case {
        const char* utf8;
        std::size_t room;
        std::string cp437;
    };
    const Case cases[] = {
        {"qharlowe", 35, "qharlowe"},
        {"J\u00fcrgen, K\u00f6ln, ma\u00f1ana", 35,
         "J\x81rgen, K\x94ln, ma\xA4"
         "ana"},
        {"s\u00f8ren \u20ac \U0001F600", 35, "soren EUR ?"},  // look-alikes, else ?
        {"\u2500\u2588\u03b2\u00a0", 35, "\xC4\xDB\xE1\xFF"}, // box, block, look-alike, nbsp
        {"a\x1b[2Jb\x07\x7f", 35, "a?[2Jb??"},                // C0 and DEL
        {"\u0085\u009b\u0080x", 35, "???x"},                  // C1 after decoding
        {"\u2190\u263a\u25d8\u2302!", 35, "?\?\?\?!"},        // glyphs of control bytes
        {"ok\xff\xc3(\xe2\x82", 35, "ok?\?(?"},               // malformed UTF-8
        {"\u00e9\u00e9\u00e9\u00e9", 3, "\x82\x82\x82"},      // cut by glyphs, not bytes
        {"", 25, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(cp437_from_utf8_text(c.utf8, c.room), c.cp437);
    }
}

TEST(EnigmaTimestamps, TheWallClockAsWrittenWithoutItsOffset) {
    struct Case {
        const char* text;
        bool ok;
        int64_t seconds;
    };
    // The same clock time with +00:00 and with -08:00 gives the same 1797933028, and the .903 is
    // dropped rather than rounded up. Seconds may be missing and count as zero: 23:59 comes out 59
    // below 23:59:59. A month of 13 or a date without a time is refused.
    const Case cases[] = {
        {"1970-01-01T00:00:00.000+00:00", true, 0},
        {"2026-12-22T09:50:28.903+00:00", true, 1797933028},
        {"2026-12-22T09:50:28.903-08:00", true, 1797933028},
        {"2026-12-23T00:14:05.150+05:45", true, 1797984845},
        {"2024-02-29 23:59:59", true, 1709251199},
        {"2024-02-29T23:59", true, 1709251140},
        {"2026-13-01T00:00:00", false, 0},
        {"2026-12-22", false, 0},
        {"yesterday", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t seconds = 0;
        EXPECT_EQ(enigma_board_seconds(c.text, seconds), c.ok);
        // For a refused text only the return value is checked, not what is left in seconds.
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
}

TEST(EnigmaTimestamps, TheOffsetTheBoardWrote) {
    // Here -1 stands for "no offset to be had"; it cannot clash with a real one, as hours and
    // minutes make multiples of 60. -05:30 is -(5 * 3600 + 30 * 60) = -19800. Z counts as a
    // written offset of 0, unlike a text that ends without one, and a one-digit hour is refused.
    const std::pair<const char*, int> cases[] = {
        {"2026-12-22T09:50:28.903+01:00", 3600},
        {"2026-12-22T09:50:28-05:30", -19800},
        {"2026-12-22T09:50:28Z", 0},
        {"2026-12-22T09:50:28.903", -1},
        {"2026-12-22 09:50", -1},
        {"2026-12-22T09:50:28+1:00", -1},
    };
    for (const auto& [text, offset] : cases) {
        SCOPED_TRACE(text);
        int got = 0;
        EXPECT_EQ(enigma_board_offset(text, got), offset != -1);
        if (offset != -1) {
            EXPECT_EQ(got, offset);
        }
    }
}

// A temporary file with the given bytes, read back line by line.
std::vector<std::string> lines_from_end(const std::string& bytes) {
    char name[] = "/tmp/logon-list-XXXXXX";
    const int fd = mkstemp(name);
    // The name goes at once, but the file lives on until its descriptor is closed, so nothing
    // stays in /tmp even when a check fails.
    unlink(name);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    LogonListReader reader;
    reader.fd = fd;
    std::vector<std::string> lines;
    std::string line;
    while (logon_list_previous_line(reader, line))
        lines.push_back(line);
    // The loop stops at the first false, so this makes sure that the lines ran out and no read
    // error cut them short. It holds for every call, including those with overlong lines.
    EXPECT_EQ(reader.error, 0);
    close(fd);
    return lines;
}

TEST(LogonList, LinesComeNewestFirstAcrossBlocksAndOverlongOnesAreSteppedOver) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(lines_from_end(""), Lines{});
    // The carriage return is taken off, empty lines are not reported, and a last line without its
    // newline still counts.
    EXPECT_EQ(lines_from_end("a\nb\r\n\n\nc"), (Lines{"c", "b", "a"}));
    EXPECT_EQ(lines_from_end("\n\na\n"), Lines{"a"});
    // Lines that straddle the reader's blocks, and one beyond the room.
    const std::string long_line(100000, 'x'), fitting(logon_list_line_room, 'y');
    // A line of exactly logon_list_line_room bytes is still returned, so the bound is inclusive;
    // the one of 100000 is skipped without losing "first" before it.
    EXPECT_EQ(lines_from_end("first\n" + long_line + "\n" + fitting + "\nlast\n"),
              (Lines{"last", fitting, "first"}));
    EXPECT_EQ(lines_from_end(long_line), Lines{});
    // A line whose start is beyond the search ends the file there.
    const std::string endless(2 * static_cast<std::size_t>(logon_list_search_max), 'z');
    // Giving up is no error: "first" is lost, "last" is kept, and the reader's error stays 0.
    EXPECT_EQ(lines_from_end("first\n" + endless + "\nlast\n"), Lines{"last"});
    // About 209 KB of short lines of varying length; a line lost or doubled where two blocks meet
    // would change the count.
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "line " + std::to_string(i) + "\n";
    const Lines back = lines_from_end(many);
    ASSERT_EQ(back.size(), 20000u);
    EXPECT_EQ(back.front(), "line 19999");
    EXPECT_EQ(back.back(), "line 0");
}

#if VARNEL_HAVE_JSON

TEST(SynchronetLogon, OneLineAsARow) {
    // POSIX zone signs run backwards: XYZ-2 is two hours ahead of UTC. The C library takes up the
    // change with tzset.
    setenv("TZ", "XYZ-2", 1);
    tzset();
    CallerRow row;
    ASSERT_TRUE(synchronet_logon_decode(
        R"({"time":1797940800,"node":7,"user":{"alias":"K\u00f6nig\u001b","location":"Bonn",)"
        R"("connection":"28800","stats":{"total_logons":1}}})",
        row));
    // The line and hour texts checked below are made from the decoded numbers, so this has to
    // follow the decoding.
    make_row_texts(row);
    EXPECT_EQ(row.name, "K\x94nig?");
    EXPECT_EQ(row.location, "Bonn");
    EXPECT_EQ(row.line_text, " 7");
    EXPECT_EQ(speed_text_of(row.speed), " 28.8");
    EXPECT_EQ(row.login_hour_text + ":" + row.login_minute_text, "14:00"); // 12:00 UTC
    // With only a logon time in the line, the logoff starts out equal to it.
    EXPECT_EQ(row.logoff_time, row.login_time);
    // A total_logons of 1 sets 0x20; the cases below show 2, or no count, leaving it clear.
    EXPECT_EQ(row.flags, 0x20);

    // Telnet, an odd rate, a second logon, members missing or of other
    // types; a line without its user object or time is no logon at all.
    struct Case {
        const char* line;
        bool logon;
        std::string speed;
        uint8_t flags;
    };
    // Time and connection are taken as numbers or as digits in a string. A rate such as 4800,
    // Telnet or 0 leaves the speed blank without refusing the line, and so does a node that is no
    // number; a time of null or an array does refuse it.
    const Case cases[] = {
        {R"({"time":1,"user":{"connection":"Telnet","stats":{"total_logons":2}}})", true, "", 0},
        {R"({"time":1,"user":{"connection":33600}})", true, " 33.6", 0},
        {R"({"time":"1","user":{"connection":"1200"}})", true, "  1.2", 0},
        {R"({"time":1,"user":{"connection":"4800"}})", true, "", 0},
        {R"({"time":1,"user":{"connection":"0"},"node":"x"})", true, "", 0},
        {R"({"user":"nobody","node":"x","time":1})", false, "", 0},
        {R"({"node":1,"time":1})", false, "", 0},
        {R"({"user":{"alias":"No time"}})", false, "", 0},
        {R"({"time":null,"user":{"alias":"Null time"}})", false, "", 0},
        {R"({"time":[],"user":{"alias":"Odd time"}})", false, "", 0},
        {R"({"time":1797940800,"user":{"alias":"Cut)", false, "", 0},
        {R"([{"time":1,"user":{"alias":"in an array"}}])", false, "", 0},
        {"\"text\"", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CallerRow r;
        ASSERT_EQ(synchronet_logon_decode(c.line, r), c.logon);
        if (!c.logon) continue;
        EXPECT_EQ(speed_text_of(r.speed), c.speed) << "never Loc.";
        EXPECT_EQ(r.flags, c.flags);
    }
    // Texts as the board writes them, UTF-8 or CP437 bytes, in one line and
    // one list: each text that is valid UTF-8 is that, any other CP437.
    const std::pair<const char*, const char*> texts[] = {
        {"{\"time\":1,\"user\":{\"alias\":\"Bj\x94rn\",\"location\":\"\x8Frhus\"}}",
         "Bj\x94rn|\x8Frhus"},
        {"{\"time\":1,\"user\":{\"alias\":\"Bj\xC3\xB6rn\",\"location\":\"Malm\x94\"}}",
         "Bj\x94rn|Malm\x94"},
        {"{\"time\":1,\"user\":{\"alias\":\"\\u00c5se\",\"location\":\"Sk\xC3\xA5ne\"}}",
         "\x8Fse|Sk\x86ne"},
        {"{\"time\":1,\"user\":{\"alias\":\"x\\u001b\xFF\",\"location\":\"\"}}", "x?\xFF|"},
    };
    // The last alias mixes an escaped ESC with a raw 0xFF. That byte makes the text invalid UTF-8,
    // so it is kept as CP437, while ESC still becomes ?.
    for (const auto& [line, shown] : texts) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(synchronet_logon_decode(line, row));
        EXPECT_EQ(row.name + "|" + row.location, shown);
    }
    // The zone belongs to the whole process, so it is put back for the tests that run after this
    // one.
    unsetenv("TZ");
    tzset();
}

#endif

TEST(CallerSources, TheBuildNamesWhatItHas) {
    // The first three sources are expected in every build, the other two only when built in; the
    // comparison is exact, so the order counts too.
    std::string expected = "LASTCALL MYSTIC WWIV";
    if (enigma_callers_built) expected += " ENIGMA";
    if (synchronet_callers_built) expected += " SYNCHRONET";
    EXPECT_EQ(caller_sources_text(), expected);
}

TEST(CallerSources, RowTimesKeepTheirTimeOfDayBeyond32Bits) {
    EXPECT_EQ(caller_row_time(1797933028), 1797933028);
    // Past even the unsigned 32-bit limit of 4294967296. Only hour and minute are compared, so the
    // date may change on the way but the time of day may not.
    const int64_t far = int64_t{5000000000} + 3600 * 13 + 60 * 7;
    const ClockOfDay clock = clock_of(caller_row_time(far));
    const ClockOfDay expected = clock_of(far);
    EXPECT_EQ(clock.hour, expected.hour);
    EXPECT_EQ(clock.minute, expected.minute);
}

} // namespace
