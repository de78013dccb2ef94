// A real terminal emulator (libvterm) of 80 x 25 cells for the tests: the
// caller's terminal in the contract tests, the sysop's in the renderer tests.
// Its picture reads back as the local screen model's terms: a CP437 byte,
// foreground 0-15, background 0-7 and blink per cell, 1-based positions.
//
// libvterm's ways that the tests must allow for: bold is a flag beside a
// colour index 0-7 (read back here as foreground + 8); ESC[2J erases with the
// current background but does not home the cursor; a character in column 80
// leaves the cursor there and the wrap happens only at the next character.
#pragma once

#include "platform/pure/local_screen.h"

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

// What the terminal was told besides its cells.
struct VtermModes {
    bool cursor_visible = true;
    bool cursor_blink = false;
    int cursor_shape = 1; // VTERM_PROP_CURSORSHAPE_*: 1 block, 2 underline, 3 bar
    unsigned bells = 0;
};

struct VtermCell {
    uint8_t ch = ' '; // the CP437 byte of the glyph shown ('?' when CP437 has none)
    int fg = 7;       // 0-15, bright (bold) adds 8; the terminal's default is 7
    int bg = 0;       // 0-7; the terminal's default is 0
    bool blink = false;
};

class VtermHarness {
  public:
    VtermHarness();
    ~VtermHarness();
    VtermHarness(const VtermHarness&) = delete;
    VtermHarness& operator=(const VtermHarness&) = delete;

    // The caller's CP437 stream: text bytes (the low ones too) as their glyphs
    // in UTF-8; ESC with the bytes of its sequence, CR, LF, BS and BEL as they
    // are.
    void feed_caller_bytes(std::string_view bytes);
    // Bytes as they are (a UTF-8 stream such as the renderer's).
    void feed_utf8(std::string_view bytes);

    // What the terminal sends back (its answers to ESC[6n and the like)
    // since the last call.
    std::string take_answers();

    VtermCell cell(int x, int y) const; // column 1-80, row 1-25
    // The characters of count cells from column x of row y in UTF-8 as the
    // terminal holds them (a blank for an empty cell): letters CP437 lacks too.
    std::string utf8_text(int x, int y, int count) const;
    int cursor_x() const; // 1-80
    int cursor_y() const; // 1-25
    const VtermModes& modes() const { return modes_; }

    // The glyphs of rows first..last, one numbered line per row, for failure messages.
    std::string dump(int first_row = 1, int last_row = screen_rows) const;

  private:
    VTerm* vt_;
    VTermScreen* screen_;
    VTermState* state_;
    int caller_escape_ = 0; // where feed_caller_bytes is in an escape sequence
    VtermModes modes_;
};

enum class CellCompare {
    exact,   // every cell: character, foreground, background, blink
    as_seen, // foreground and blink only where a glyph is shown (blanks show no foreground)
};

// Empty when the harness shows what the model holds over rows first..last;
// otherwise the first difference, readable, with both rows.
std::string vterm_compare(const VtermHarness& terminal, const LocalScreen& model, int first_row,
                          int last_row, CellCompare how);

// Empty when two terminals show the same over rows first..last as the eye
// sees it: character and background of every cell, foreground and blink
// where the first shows a glyph; otherwise the first difference with both
// rows.
std::string vterm_compare(const VtermHarness& a, const VtermHarness& b, int first_row,
                          int last_row);

// The glyphs of a model's rows, as VtermHarness::dump gives them.
std::string local_screen_dump(const LocalScreen& model, int first_row = 1,
                              int last_row = screen_rows);
