// The answer of a child process that reads a board's callers for the door
// (the ENiGMA½ reader's is one): the log lines it wrote, then either its
// nine rows or its fatal report. Every field is length-prefixed; the door
// takes an answer only when it reads whole.
#pragma once

#include "model/caller_row.h"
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
