/*
 * Packs caller rows, log lines and a fatal report into a string of bytes and checks that
 * child_rows_read gives back the same values. The writers append to one string, so a test can put
 * several records in one answer and read it in one call. Each good answer is then cut and
 * lengthened, and a few malformed ones are built by hand, to pin down that the reader takes an
 * answer whole or refuses it.
 */
#include "callers/child_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CallerRow full_row(int n) {
    CallerRow r;
    r.name = "J\x9aRGEN " + std::to_string(n);
    // The length 6 counts the four letters, the zero byte and \xff; without it the string would
    // end at the zero byte.
    r.location = std::string("Bern\0\xff", 6);
    r.name_utf8 = "J\xc3\x9cRGEN";
    r.location_utf8 = "Z\xc3\xbcrich";
    r.name_whole_utf8 = "J\xc3\x9cRGEN " + std::to_string(n) + " OF THE WHOLE NAME";
    r.location_whole_utf8 = "Z\xc3\xbcrich, a location longer than its column";
    r.speed = 65535;
    r.line = 255;
    // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
    r.login_time = -2147483647 - 1;
    r.logoff_time = 2147483647;
    r.flags = 0xA5;
    r.utc_offset = -(5 * 3600 + 45 * 60);
    r.line_text = "27";
    r.speed_text = "Loc.";
    r.login_hour_text = " 0";
    r.login_minute_text = "59";
    r.logoff_hour_text = "23";
    r.logoff_minute_text = "00";
    return r;
}

// Every answer cut short, and one with a byte after its end, is refused.
void expect_only_whole_read(const std::string& bytes) {
    ChildRows answer;
    // An ASSERT here leaves this helper at the first bad cut, but the calling test goes on.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        ASSERT_FALSE(child_rows_read(std::string_view(bytes).substr(0, size), answer))
            << "cut at " << size;
    EXPECT_FALSE(child_rows_read(bytes + 'r', answer));
}

} // namespace

TEST(ChildRows, LinesAndRowsArriveWholeWithEveryField) {
    CallerRow rows[caller_slot_count];
    for (int i = 0; i < caller_slot_count - 1; ++i) // the last row stays empty
        rows[i] = full_row(i);
    std::string bytes;
    child_rows_put_line(bytes, DoorLogEvent::note, "skipped 2 logins");
    child_rows_put_line(bytes, DoorLogEvent::error, "");
    child_rows_put_rows(bytes, rows);

    ChildRows answer;
    ASSERT_TRUE(child_rows_read(bytes, answer));
    EXPECT_FALSE(answer.fatal);
    ASSERT_EQ(answer.lines.size(), 2u);
    EXPECT_EQ(answer.lines[0].event, DoorLogEvent::note);
    EXPECT_EQ(answer.lines[0].text, "skipped 2 logins");
    EXPECT_EQ(answer.lines[1].event, DoorLogEvent::error);
    for (int i = 0; i < caller_slot_count; ++i)
        EXPECT_EQ(answer.rows[i], rows[i]) << "slot " << i;
    expect_only_whole_read(bytes);
}

TEST(ChildRows, FatalReportArrivesWithItsParts) {
    std::string bytes;
    child_rows_put_line(bytes, DoorLogEvent::note, "a note first");
    child_rows_put_fatal(bytes, {11, "no table user_event_log", "db/system.sqlite3", "reading"});
    ChildRows answer;
    ASSERT_TRUE(child_rows_read(bytes, answer));
    ASSERT_TRUE(answer.fatal);
    EXPECT_EQ(answer.lines.size(), 1u);
    EXPECT_EQ(answer.fatal_report.dos_error, 11);
    EXPECT_EQ(answer.fatal_report.text, "no table user_event_log");
    EXPECT_EQ(answer.fatal_report.file, "db/system.sqlite3");
    EXPECT_EQ(answer.fatal_report.doing, "reading");
    expect_only_whole_read(bytes);
}

TEST(ChildRows, GarbledAnswersAreRefused) {
    ChildRows answer;
    // Read low byte first, the length below is 2^63 - 1, so a bounds check that adds it to a
    // position could overflow. In the last case the same byte order makes the error number 2^56.
    std::string huge_text = "l";
    huge_text += std::string(8, '\0');            // the event: a note
    huge_text += std::string(7, '\xff') + '\x7f'; // a text far longer than the answer
    const std::string cases[] = {
        "",                                                          // nothing sent
        "x",                                                         // an unknown record
        huge_text, std::string("f") + std::string(7, '\0') + '\x01', // an error number out of range
    };
    for (const std::string& bytes : cases)
        EXPECT_FALSE(child_rows_read(bytes, answer)) << testing::PrintToString(bytes);
}
