// The renderer. It tracks where the terminal's cursor is and which colours
// its pen has while it builds the bytes; both start unknown in every frame
// except the cursor, which the previous frame left where `shown` has it.
#include "platform/pure/terminal_render.h"

#include "platform/pure/ansi_colour.h"
#include "platform/pure/cp437.h"

#include <algorithm>
#include <cstdint>

const std::string_view terminal_take_sequence = "\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
const std::string_view terminal_give_back_sequence =
    "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[25;1H\r\n";

namespace {

// What the terminal is known to be in while a frame is built.
struct Renderer {
    std::string out;
    bool cursor_known = false;
    int x = 1, y = 1; // the terminal's cursor, when known
    bool pen_known = false;
    uint8_t pen = 0; // the attribute the terminal draws with, when known
};

int fg_of(uint8_t attr) {
    return ansi_colour_index[attr & 0x07];
}
int bg_of(uint8_t attr) {
    return ansi_colour_index[(attr >> 4) & 0x07];
}
bool bright(uint8_t attr) {
    return (attr & 0x08) != 0;
}
bool blinking(uint8_t attr) {
    return (attr & 0x80) != 0;
}

void append_number(std::string& out, int n) {
    if (n >= 10) append_number(out, n / 10);
    out += static_cast<char>('0' + n % 10);
}

void add_parameter(std::string& out, int n, bool& first) {
    if (!first) out += ';';
    first = false;
    append_number(out, n);
}

// An attribute as SGR. Bold and blink can only be dropped by a reset, which
// then has to set everything again; otherwise only what differs is sent.
void set_pen(Renderer& r, uint8_t attr) {
    if (r.pen_known && r.pen == attr) return;
    bool reset =
        !r.pen_known || (bright(r.pen) && !bright(attr)) || (blinking(r.pen) && !blinking(attr));
    bool first = true;
    r.out += "\x1b[";
    if (reset) add_parameter(r.out, 0, first);
    if (bright(attr) && (reset || !bright(r.pen))) add_parameter(r.out, 1, first);
    if (blinking(attr) && (reset || !blinking(r.pen))) add_parameter(r.out, 5, first);
    if (reset || fg_of(attr) != fg_of(r.pen)) add_parameter(r.out, 30 + fg_of(attr), first);
    if (reset || bg_of(attr) != bg_of(r.pen)) add_parameter(r.out, 40 + bg_of(attr), first);
    r.out += 'm';
    r.pen_known = true;
    r.pen = attr;
}

std::size_t cup_length(int x, int y) {
    std::size_t digits = (y >= 10 ? 2 : 1) + (x == 1 ? 0 : 1 + (x >= 10 ? 2 : 1));
    return 3 + digits;
}

void append_cup(std::string& out, int x, int y) {
    out += "\x1b[";
    append_number(out, y);
    if (x != 1) {
        out += ';';
        append_number(out, x);
    }
    out += 'H';
}

// The bytes that redraw the unchanged cells from the cursor up to column x,
// or a huge figure when they do not all have the pen's attribute.
std::size_t rewrite_cost(const Renderer& r, const LocalScreen& s, int x, int y) {
    std::size_t bytes = 0;
    for (int c = r.x; c < x; ++c) {
        const ScreenCell& cell = s.at(c, y);
        if (!r.pen_known || cell.attr != r.pen) return SIZE_MAX;
        bytes += cp437_to_utf8(cell.ch).size();
    }
    return bytes;
}

// Moves the cursor to (x, y) the cheapest way: not at all, by redrawing the
// few cells in between, by CUF along the row, or by CUP.
void move_to(Renderer& r, const LocalScreen& s, int x, int y) {
    if (r.cursor_known && r.y == y && r.x == x) return;
    std::size_t cup = cup_length(x, y);
    if (r.cursor_known && r.y == y && r.x < x) {
        int gap = x - r.x;
        std::size_t cuf = 3 + (gap >= 10 ? 2 : 1);
        std::size_t rewrite = rewrite_cost(r, s, x, y);
        if (rewrite <= std::min(cup, cuf)) {
            for (int c = r.x; c < x; ++c)
                r.out += cp437_to_utf8(s.at(c, y).ch);
            r.x = x;
            return;
        }
        if (cuf < cup) {
            r.out += "\x1b[";
            append_number(r.out, gap);
            r.out += 'C';
            r.x = x;
            return;
        }
    }
    append_cup(r.out, x, y);
    r.cursor_known = true;
    r.x = x;
    r.y = y;
}

void draw_cell(Renderer& r, const LocalScreen& s, int x, int y) {
    move_to(r, s, x, y);
    const ScreenCell& cell = s.at(x, y);
    set_pen(r, cell.attr);
    r.out += cp437_to_utf8(cell.ch);
    // After column 80 the cursor is where the terminal's wrap mode puts it.
    if (x == screen_columns)
        r.cursor_known = false;
    else
        r.x = x + 1;
}

} // namespace

std::string terminal_render(const LocalScreen* shown, const LocalScreen& wanted) {
    Renderer r;
    if (shown) {
        r.cursor_known = true;
        r.x = std::clamp(shown->cursor_x, 1, screen_columns);
        r.y = std::clamp(shown->cursor_y, 1, screen_rows);
    }
    bool shape_changes = !shown || shown->cursor_shape != wanted.cursor_shape;
    // A cursor that is to vanish goes before the drawing, so it is not seen
    // wandering over the screen.
    if (shape_changes && wanted.cursor_shape == CursorShape::hidden) r.out += "\x1b[?25l";

    for (int y = 1; y <= screen_rows; ++y)
        for (int x = 1; x <= screen_columns; ++x)
            if (!shown || shown->at(x, y) != wanted.at(x, y)) draw_cell(r, wanted, x, y);

    int cursor_x = std::clamp(wanted.cursor_x, 1, screen_columns);
    int cursor_y = std::clamp(wanted.cursor_y, 1, screen_rows);
    move_to(r, wanted, cursor_x, cursor_y);
    // The PC's cursor is a blinking underline.
    if (shape_changes && wanted.cursor_shape == CursorShape::underline)
        r.out += "\x1b[?25h\x1b[3 q";
    // Each bell rings (a setup error's pair is two), but a text full of
    // bells rings only a few.
    if (shown && wanted.bells > shown->bells)
        r.out.append(std::min(wanted.bells - shown->bells, max_bells_a_frame), '\a');
    return r.out;
}
