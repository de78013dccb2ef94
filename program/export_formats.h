// The last callers as files for a board's menus and web site: the picture of
// the door's screen as an ANSI file with its SAUCE record or as an HTML page,
// and the callers themselves as JSON. Pure functions: the screen model and
// the rows in, the file's bytes out.
//
// SAUCE record, 128 bytes, after the picture and its end-of-file byte 1Ah
// (texts padded with blanks, numbers little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//        0     5  ID: "SAUCE"
//        5     2  Version: "00"
//        7    35  Title: "The Last Callers"
//       42    20  Author: the board's name
//       62    20  Group: blank
//       82     8  Date: the day made, CCYYMMDD on the board's clock
//       90     4  FileSize: the picture's bytes, without the 1Ah
//       94     1  DataType: 1, character data
//       95     1  FileType: 1, ANSI
//       96     2  TInfo1: 80, the columns
//       98     2  TInfo2: 25, the rows
//      100     2  TInfo3: 0
//      102     2  TInfo4: 0
//      104     1  Comments: 0, no comment lines
//      105     1  TFlags: 0, iCE colours off (bit 7 blinks)
//      106    22  TInfoS: "IBM VGA", NULs after it
#pragma once

#include "rows/caller_row.h"
#include "platform/pure/local_screen.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What every format names besides the picture and the rows.
struct ExportFacts {
    std::string board_name;  // CP437, as the control file gives it
    int64_t made_unix = 0;   // when the file was made
    int made_utc_offset = 0; // seconds east of UTC then, on the machine's clock
    // How the board shows the ANSI file.
    bool sauce = true;      // the SAUCE record after the picture
    bool row_moves = false; // each row gone to by a cursor move, no line end at all
    bool low_glyphs = true; // false: the glyphs below 20h as look-alikes from 20h up
};

// A caller's CP437 text as it may stand in a board's display file: every
// character that begins a board's code shown as a look-alike that no board
// expands: "|" (pipe colour and command codes) as the box line 0xB3, "@"
// (at-codes) as alpha 0xE0, "%" (MCI codes) as the division sign 0xF6; a
// byte below 20h (heart codes, Ctrl-A codes, ESC) and DEL as "?". One byte
// for one, so that nothing moves.
std::string export_board_safe(std::string_view cp437);
// The same for a text's UTF-8 form: the same characters as those glyphs.
std::string export_board_safe_utf8(std::string_view utf8);

// The screen as a CP437 ANSI file: the attributes reset and the screen
// cleared, then each row up to its last cell that differs from a blank on
// black, with SGR colours (bold for the bright colours, blink for bit 7), the
// attributes reset at the end. Rows are joined by CR LF, or with row_moves
// each row is gone to by a cursor move and the file ends with one to the
// row below the picture, so that no line end can scroll it. A byte that a
// viewer or a board would take for a control (NUL, BEL to SI, SUB, ESC, DEL)
// is written as "?"; without low_glyphs every glyph below 20h is its
// look-alike, so that the only bytes below 20h are ESC, CR and LF. No SAUCE.
std::string export_ansi_picture(const LocalScreen& screen, const ExportFacts& facts = {});

constexpr std::size_t export_sauce_size = 128;

// The end-of-file byte and the 128-byte SAUCE record of an ANSI file of
// file_size bytes: the title, the board's name as author, the date made,
// 80 x 25 characters, iCE colours off (bit 7 blinks), font "IBM VGA".
std::string export_sauce_record(std::string_view title, const ExportFacts& facts,
                                std::size_t file_size);

// The ANSI picture followed by its SAUCE record where the board reads one:
// not without low_glyphs, whose boards get no byte below 20h but ESC, CR and
// LF, and not with sauce off.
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
// ISO 8601 local time with its offset, "2025-03-14T21:07:00+01:00": the
// board's own offset, or with row_offset_unknown the machine's at that
// local time.
std::string export_local_time(int64_t board_seconds, int32_t utc_offset = row_offset_unknown);

// The machine's offset east of UTC at a time of its local wall clock.
int export_machine_offset(int64_t board_seconds);

// A row's name or location for the lists: the board's whole UTF-8 text
// where it has one, else the CP437 text's glyphs; a control character as "?".
std::string export_whole_text(std::string_view whole_utf8, std::string_view cp437);

// A CP437 text as the door shows it (a control byte as "?"), in UTF-8.
std::string export_utf8(std::string_view cp437);
