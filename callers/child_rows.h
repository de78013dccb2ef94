// The answer of a child process that reads a board's callers for the door
// (the ENiGMA½ reader's is one): the log lines it wrote, then either its
// nine rows or its fatal report. Every field is length-prefixed; the door
// takes an answer only when it reads whole.
//
// The answer is a run of records, each a tag byte and its fields, in this
// order: any number of log lines, then one rows record or one fatal report,
// then nothing. A number is 8 bytes, two's complement little-endian; a text
// is a number (its length in bytes) and then its bytes. A number outside its
// field's range makes the answer garbled.
//
//   SIZE  DESCRIPTION
//      1  'l': a log line
//      8    event: the door log's event number, 0 to note
//    8+n    text
//
//      1  'r': the rows, nine times:
//    8+n    each of name, location, name in UTF-8, location in UTF-8,
//           whole name in UTF-8, whole location in UTF-8
//      8    speed: 0 to 65535
//      8    line: 0 to 255
//      8    login: seconds, 32-bit signed range
//      8    logoff: seconds, 32-bit signed range
//      8    flags: 0 to 255
//      8    offset: seconds east of UTC, 32-bit signed range
//    8+n    each of the line, speed, login hour, login minute, logoff
//           hour and logoff minute texts
//
//      1  'f': a fatal report
//      8    error: the DOS error number, 0 to 255
//    8+n    each of text, file, doing
#pragma once

#include "rows/caller_row.h"
#include "platform/door_log.h"

#include <string>
#include <string_view>
#include <vector>

struct ChildRowsLine {
    DoorLogEvent event = DoorLogEvent::note;
    std::string text;
};

struct ChildRowsFatal {
    int dos_error = 0;
    std::string text, file, doing;
};

struct ChildRows {
    std::vector<ChildRowsLine> lines;
    bool fatal = false; // true: fatal_report holds the end, rows are empty
    ChildRowsFatal fatal_report;
    CallerRow rows[caller_slot_count];
};

// Appends one log line to an answer being written.
void child_rows_put_line(std::string& out, DoorLogEvent event, std::string_view text);
// Ends an answer being written with the rows, or with a fatal report.
void child_rows_put_rows(std::string& out, const CallerRow (&rows)[caller_slot_count]);
void child_rows_put_fatal(std::string& out, const ChildRowsFatal& fatal);

// Reads a whole answer; false for one that is short, garbled or followed by
// anything.
bool child_rows_read(std::string_view bytes, ChildRows& answer);
