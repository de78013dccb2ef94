// A terminal's cursor-position report read a byte at a time: whole ones are
// taken with their numbers, anything else is handed back as it came.
#include "platform/pure/cursor_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bytes fed one by one: the reports found, as "row;column" each, and
// the bytes handed back.
void feed(const std::string& bytes, std::string& reports, std::string& given) {
    CursorReportReader reader;
    for (char c : bytes) {
        switch (cursor_report_feed(reader, static_cast<uint8_t>(c))) {
        case CursorReportStep::complete:
            reports += std::to_string(reader.row) + ";" + std::to_string(reader.column) + " ";
            break;
        case CursorReportStep::no_report:
            given += reader.given;
            break;
        case CursorReportStep::held:
            break;
        }
    }
}

TEST(CursorReport, ReportsAreTakenAndEverythingElseGivenBack) {
    const struct {
        const char* bytes;
        const char* reports;
        const char* given;
    } cases[] = {
        {"\x1b[12;3R", "12;3 ", ""},
        {"\x1b[1;2R\x1b[25;80R", "1;2 25;80 ", ""},
        {"a\x1b[5;2Rb", "5;2 ", "ab"},
        {"\x1b[A", "", "\x1b[A"}, // a cursor key
        {"\x1b"
         "x",
         "",
         "\x1b"
         "x"},                        // ESC and a letter
        {"\x1b[;2R", "", "\x1b[;2R"}, // no row
        {"\x1b[12345;1R", "", "\x1b[12345;1R"},
        {"\x1b[2;\x1b[4;5R", "4;5 ", "\x1b[2;"}, // broken off: the new ESC starts afresh
        {"\x1b[3;4", "", ""},                    // still held: the rest may come
        {"\x1b\x1b[7;9R", "7;9 ", "\x1b"},       // an ESC typed alone just before the report
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string reports, given;
        feed(c.bytes, reports, given);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(given, c.given);
    }
}

} // namespace
