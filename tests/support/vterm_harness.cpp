/*
 * Runs output through libvterm and reads the resulting screen back in PC terms: CP437 bytes,
 * colours 0-15 and coordinates from 1. Caller bytes are turned into UTF-8 first and then take the
 * same path as input that is UTF-8 already. Callbacks record cursor modes and bells while input is
 * parsed, and cells are read on demand. The compare functions set such a screen against the local
 * model or a second terminal and return an empty string when they agree, else a description of the
 * first difference.
 */
#include "tests/support/vterm_harness.h"

#include "platform/pure/cp437.h"

#include <vterm.h>

#include <cstdio>

namespace {

// The user pointer is the harness's modes_, registered in the constructor. Returning 1 tells
// libvterm that the property was handled.
int settermprop_callback(VTermProp prop, VTermValue* value, void* user) {
    auto* modes = static_cast<VtermModes*>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        modes->cursor_visible = value->boolean;
        break;
    case VTERM_PROP_CURSORBLINK:
        modes->cursor_blink = value->boolean;
        break;
    case VTERM_PROP_CURSORSHAPE:
        modes->cursor_shape = value->number;
        break;
    default:
        break;
    }
    return 1;
}

int bell_callback(void* user) {
    ++static_cast<VtermModes*>(user)->bells;
    return 1;
}

// The entries are positional, in the order of libvterm's struct: damage, moverect, movecursor,
// settermprop, bell, then resize and the scrollback pair. A null entry means the event is not
// reported.
const VTermScreenCallbacks harness_callbacks = {
    nullptr, nullptr, nullptr, settermprop_callback, bell_callback, nullptr, nullptr, nullptr,
};

bool blank(uint8_t ch) {
    return ch == 0x00 || ch == ' ' || ch == 0xFF;
}

// ANSI colour indexes to PC colour numbers (ANSI 1 is red, PC 1 is blue).
constexpr int pc_colour_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC colour number of a cell colour: 0-7, or 8-15 for the bright indexes.
int pc_colour(const VTermColor& colour, bool foreground) {
    // Default colours carry no usable palette index, so they are settled first: light grey 7 on
    // black 0.
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1; // never sent
    int idx = colour.indexed.idx;
    // The low three bits go through the table and the bright bit is kept: ANSI 9, bright red,
    // gives 4 + 8 = 12.
    return pc_colour_of_ansi[idx & 7] + (idx & 8);
}

std::string describe(uint8_t ch, int fg, int bg, bool blink_on) {
    char text[96];
    std::string glyph(cp437_to_utf8(ch));
    std::snprintf(text, sizeof text, "'%s' (0x%02X) fg %d bg %d%s", glyph.c_str(), ch, fg, bg,
                  blink_on ? " blink" : "");
    return text;
}

} // namespace

VtermHarness::VtermHarness() {
    vt_ = vterm_new(screen_rows, screen_columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    vterm_screen_set_callbacks(screen_, &harness_callbacks, &modes_);
    // The reset comes after the callbacks are set, so the cursor properties it initialises reach
    // modes_ too.
    vterm_screen_reset(screen_, 1);
}

VtermHarness::~VtermHarness() {
    // This frees the screen and state as well, since both belong to the VTerm.
    vterm_free(vt_);
}

// Bytes inside an escape sequence pass unchanged, while text bytes become UTF-8. The parse state
// is a member, so a sequence may be split between calls: after "ESC[3" the next call still takes
// "1m" as its end, not as text.
void VtermHarness::feed_caller_bytes(std::string_view bytes) {
    enum { text, after_escape, in_csi };
    std::string utf8;
    // A CP437 glyph takes at most three bytes in UTF-8.
    utf8.reserve(bytes.size() * 3);
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        switch (caller_escape_) {
        case text:
            if (b == 0x1B) {
                caller_escape_ = after_escape;
                utf8 += c;
            } else if (b == '\r' || b == '\n' || b == '\b' || b == '\a') {
                utf8 += c;
            } else {
                utf8 += cp437_to_utf8(b);
            }
            break;
        case after_escape:
            utf8 += c;
            // Only ESC [ opens a longer sequence here; after any other byte the next one is text
            // again.
            caller_escape_ = b == '[' ? in_csi : text;
            break;
        default: // in_csi: parameters and intermediates until the final byte
            utf8 += c;
            if (b >= 0x40 && b <= 0x7E) caller_escape_ = text;
            break;
        }
    }
    feed_utf8(utf8);
}

std::string VtermHarness::take_answers() {
    std::string answers;
    char buffer[256];
    // Reading takes the bytes out of libvterm's buffer, so the loop ends once it is empty and a
    // later call returns only newer answers.
    while (std::size_t n = vterm_output_read(vt_, buffer, sizeof buffer))
        answers.append(buffer, n);
    return answers;
}

void VtermHarness::feed_utf8(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

VtermCell VtermHarness::cell(int x, int y) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &c);
    VtermCell result;
    // A first character of 0 marks a cell with nothing in it, which reads as a blank.
    if (c.chars[0] == 0) {
        result.ch = ' ';
    } else {
        int byte = cp437_from_unicode(c.chars[0]);
        // A character outside CP437, or one with combining marks, reads as '?'.
        result.ch = byte < 0 || c.chars[1] != 0 ? '?' : static_cast<uint8_t>(byte);
    }
    int fg = pc_colour(c.fg, true);
    // Bold means bright on a PC screen: ANSI red with bold is 4 | 8 = 12. The check keeps -1, an
    // unknown colour, as it is.
    if (fg >= 0 && c.attrs.bold) fg |= 8;
    result.fg = fg;
    result.bg = pc_colour(c.bg, false);
    result.blink = c.attrs.blink != 0;
    return result;
}

std::string VtermHarness::utf8_text(int x, int y, int count) const {
    std::string text;
    for (int column = x; column < x + count; ++column) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{y - 1, column - 1}, &c);
        if (c.chars[0] == 0) text += ' ';
        // Combining characters follow their base character, so the text may hold more than count
        // code points.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
            utf8_append(text, c.chars[i]);
    }
    return text;
}

int VtermHarness::cursor_x() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return pos.col + 1;
}

int VtermHarness::cursor_y() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return pos.row + 1;
}

std::string VtermHarness::dump(int first_row, int last_row) const {
    std::string out;
    char label[8];
    for (int y = first_row; y <= last_row; ++y) {
        std::snprintf(label, sizeof label, "%2d|", y);
        out += label;
        for (int x = 1; x <= screen_columns; ++x)
            out += cp437_to_utf8(cell(x, y).ch);
        out += "|\n";
    }
    return out;
}

std::string local_screen_dump(const LocalScreen& model, int first_row, int last_row) {
    std::string out;
    char label[8];
    for (int y = first_row; y <= last_row; ++y) {
        std::snprintf(label, sizeof label, "%2d|", y);
        out += label;
        for (int x = 1; x <= screen_columns; ++x)
            out += cp437_to_utf8(model.at(x, y).ch);
        out += "|\n";
    }
    return out;
}

std::string vterm_compare(const VtermHarness& terminal, const LocalScreen& model, int first_row,
                          int last_row, CellCompare how) {
    for (int y = first_row; y <= last_row; ++y) {
        for (int x = 1; x <= screen_columns; ++x) {
            const ScreenCell& want = model.at(x, y);
            VtermCell got = terminal.cell(x, y);
            uint8_t want_ch = want.ch == 0x00 ? ' ' : want.ch;
            // The attribute byte holds the foreground in bits 0-3, the background in bits 4-6 and
            // blink in bit 7: 0x9E is blinking yellow (14) on blue (1).
            int want_fg = want.attr & 0x0F;
            int want_bg = (want.attr >> 4) & 0x07;
            bool want_blink = (want.attr & 0x80) != 0;
            // A blank shows only its background, so unless the comparison is exact its foreground
            // and blink may differ.
            bool glyph_shown = how == CellCompare::exact || !blank(want_ch);
            bool same = got.ch == want_ch && got.bg == want_bg &&
                        (!glyph_shown || (got.fg == want_fg && got.blink == want_blink));
            if (same) continue;
            char where[48];
            std::snprintf(where, sizeof where, "row %d, column %d: ", y, x);
            return std::string(where) + "model " + describe(want_ch, want_fg, want_bg, want_blink) +
                   ", terminal " + describe(got.ch, got.fg, got.bg, got.blink) + "\nmodel:\n" +
                   local_screen_dump(model, y, y) + "terminal:\n" + terminal.dump(y, y);
        }
    }
    return {};
}

// Foreground and blink are skipped where both cells hold a space; the background must agree
// everywhere.
std::string vterm_compare(const VtermHarness& a, const VtermHarness& b, int first_row,
                          int last_row) {
    for (int y = first_row; y <= last_row; ++y)
        for (int x = 1; x <= screen_columns; ++x) {
            const VtermCell p = a.cell(x, y), q = b.cell(x, y);
            if (p.ch != q.ch || p.bg != q.bg ||
                (p.ch != ' ' && (p.fg != q.fg || p.blink != q.blink)))
                return "column " + std::to_string(x) + ", row " + std::to_string(y) + "\n" +
                       a.dump(y, y) + b.dump(y, y);
        }
    return {};
}
