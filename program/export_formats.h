// The last callers as files for a board's menus and web site: the picture of
// the door's screen as an ANSI file with its SAUCE record or as an HTML page,
// and the callers themselves as JSON. Pure functions: the screen model and
// the rows in, the file's bytes out.
#pragma once

#include "model/caller_row.h"
#include "platform/pure/local_screen.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What every format names besides the picture and the rows.
struct ExportFacts {
    std::string board_name; // CP437, as the control file gives it
    int64_t made_unix = 0;  // when the file was made
    int made_utc_offset = 0; // seconds east of UTC then, on the machine's clock
};

// The screen as a CP437 ANSI file: the attributes reset and the screen
// cleared, then each row up to its last cell that differs from a blank on
// black, with SGR colours (bold for the bright colours, blink for bit 7), the
// attributes reset at the end. A byte that a viewer would take for a control
// (BEL, BS, TAB, LF, CR, SUB, ESC) is written as "?". No SAUCE record.
std::string export_ansi_picture(const LocalScreen& screen);

constexpr std::size_t export_sauce_size = 128;

// The end-of-file byte and the 128-byte SAUCE record of an ANSI file of
// file_size bytes: the title, the board's name as author, the date made,
// 80 x 25 characters, iCE colours off (bit 7 blinks), font "IBM VGA".
std::string export_sauce_record(std::string_view title, const ExportFacts& facts,
                                std::size_t file_size);

// The ANSI picture followed by its SAUCE record.
std::string export_ans(const LocalScreen& screen, const ExportFacts& facts);

// One self-contained HTML page: the 80 x 25 picture as coloured runs of
// Unicode glyphs in a monospace font with box drawing, and the rows as a
// table for screen readers. Every text is escaped.
std::string export_html(const LocalScreen& screen, const std::vector<CallerRow>& rows,
                        const ExportFacts& facts);

// One JSON object: "board", "made" and "callers", oldest first, each with
// its display texts and the values they were made from.
std::string export_json(const std::vector<CallerRow>& rows, const ExportFacts& facts);

// A board-clock time (seconds from 1970 on the board's local clock) as an
// ISO 8601 local time, "2025-03-14T21:07:00".
std::string export_local_time(int64_t board_seconds);

// A CP437 text as the door shows it (a control byte as "?"), in UTF-8.
std::string export_utf8(std::string_view cp437);
