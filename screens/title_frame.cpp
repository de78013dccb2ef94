// The title frame. Every row starts with door_goto(1, row) and is drawn left
// to right in pieces, each preceded by its colour calls; the colour calls
// that change nothing send nothing, so the order below is what the caller's
// line carries, byte for byte.
#include "screens/title_frame.h"

#include "screens/colour_digit.h"
#include "door/console/console_output.h"

#include <cstdint>
#include <string>

namespace {

constexpr char credit_text[] =
    "Varnel V" VARNEL_VERSION "  \xFA  the last nine callers of this board, fresh from its log ";
static_assert(sizeof credit_text - 1 == 73, "the credit line must fill columns 6 to 78");

constexpr char frame_left[] = " \xDE"; // column 1 blank, column 2 "▐"
constexpr char frame_right[] = "\xDD"; // column 79 "▌"
constexpr int inner_width = 76;        // columns 3 to 78

std::string repeat(char c, int count) {
    return std::string(static_cast<std::size_t>(count), c);
}

// Nine triangles ▲ ▼ ... ▲ with a blank between neighbours, then blanks.
std::string ornament(int trailing_blanks) {
    std::string text;
    for (int i = 0; i < 9; ++i) {
        if (i > 0) text += ' ';
        text += i % 2 == 0 ? '\x1E' : '\x1F';
    }
    return text + repeat(' ', trailing_blanks);
}

// The 76 separator characters of rows 17 and 20, with the junction on the
// columns of the legend's vertical bars.
std::string separator(char junction) {
    std::string text = repeat('\xC4', inner_width);
    for (int column : {5, 23, 40, 58, 76})
        text[static_cast<std::size_t>(column - 3)] = junction;
    return text;
}

// Draws text with one colour digit (hex) per character. A blank in the
// colours asks for no colour call: that character keeps the current colour.
void write_coloured(std::string_view text, std::string_view colours) {
    std::size_t start = 0;
    while (start < text.size()) {
        if (colours[start] != ' ') door_set_foreground(hex_colour(colours[start]));
        std::size_t end = start + 1;
        while (end < text.size() && (colours[end] == colours[start] || colours[end] == ' '))
            ++end;
        door_write(text.substr(start, end - start));
        start = end;
    }
}

void row_start(int row) {
    door_goto(1, row);
    door_set_background(0);
    door_set_foreground(1);
}

// The closing "▌": rows 1-4, 7, 17 and 20 set both colours before it, rows 6,
// 18 and 19 (already on black) only the foreground.
void row_end_both_colours() {
    door_set_background(0);
    door_set_foreground(1);
    door_write(frame_right);
}

void row_end_foreground() {
    door_set_foreground(1);
    door_write(frame_right);
}

void band_piece(uint8_t fore, std::string_view text) {
    door_set_foreground(fore);
    door_set_background(1);
    door_write(text);
}

void dark_line(std::string_view text) {
    door_set_background(0);
    door_set_foreground(8);
    door_write(text);
}

// Rows 5, 8-16, 21 and 22: one 79-character text in blue on black.
void plain_row(int row, char fill) {
    row_start(row);
    door_write(std::string(frame_left) + repeat(fill, inner_width) + frame_right);
}

// Columns 3 to 79 of rows 1 and 3.
void draw_band_line() {
    band_piece(10, repeat('\xC4', inner_width));
    row_end_both_colours();
}

void draw_title_row() {
    row_start(2);
    door_write(frame_left);
    band_piece(1, repeat(' ', 6));                                    // columns 3-8
    band_piece(3, ornament(7));                                       // columns 9-32
    band_piece(15, std::string("The Last Callers") + repeat(' ', 7)); // columns 33-55
    band_piece(3, ornament(6));                                       // columns 56-78
    row_end_both_colours();
}

void draw_credit_row() {
    row_start(4);
    door_write(frame_left);
    band_piece(1, "   "); // columns 3-5
    door_set_foreground(7);
    door_write(credit_text);
    row_end_both_colours();
}

struct Heading {
    const char* text;
    int width; // the heading and the blanks after it
};

// Over the caller columns: line 4, name 8, location 29, speed 48-52, login
// 55, logoff 62, flags 69-76.
constexpr Heading headings[] = {{"Li.", 4},   {"Name", 21},  {"Location", 20}, {"Bps", 6},
                                {"Login", 7}, {"Logoff", 7}, {"Flags", 10}};

// The first three characters red, light red, yellow; the rest and the blanks
// white (a three-character heading keeps yellow for its blanks).
void draw_heading(const Heading& h) {
    std::string text = h.text;
    std::string colours = "4CE" + repeat('F', static_cast<int>(text.size()) - 3);
    text += repeat(' ', h.width - static_cast<int>(text.size()));
    colours += repeat(' ', static_cast<int>(text.size() - colours.size()));
    write_coloured(text, colours);
}

void draw_heading_row() {
    row_start(6);
    door_write(" \xDE ");
    for (const Heading& h : headings)
        draw_heading(h);
    row_end_foreground();
}

struct LegendItem {
    char letter;
    const char* description;
    const char* colours; // one hex digit per character of the description
};

// Each word: its first three letters light grey, cyan, light cyan, further
// letters white; "up" is the one word whose second letter is white.
constexpr LegendItem legend_items[2][4] = {
    {{'D', "Download", "73BFFFFF"},
     {'U', "Upload", "73BFFF"},
     {'R', "Read msgs", "73BF 73BF"},
     {'W', "Write msgs", "73BFF 73BF"}},
    {{'P', "Sysop page", "73BFF 73BF"},
     {'N', "New User", "73B 73BF"},
     {'Q', "Use QWK", "73B 73B"},
     {'H', "Hang up", "73BF 7F"}},
};
constexpr int legend_columns[4] = {7, 26, 43, 61};
constexpr int legend_bar_columns[4] = {23, 40, 58, 76};

// Columns 3 to 78 of rows 18 and 19: dots and bars in dark grey, the items
// between them, blanks up to each bar (drawn with the bar, in dark grey).
void draw_legend_row(int row, const LegendItem (&items)[4]) {
    row_start(row);
    door_write(frame_left);
    door_set_foreground(8);
    door_write("\xFA\xFA\xB3 ");
    for (int i = 0; i < 4; ++i) {
        const LegendItem& item = items[i];
        door_set_foreground(10);
        door_write(std::string(1, item.letter) + " ");
        door_set_foreground(15);
        door_write("- ");
        write_coloured(item.description, item.colours);
        int end =
            legend_columns[i] + 4 + static_cast<int>(std::string_view(item.description).size());
        door_set_foreground(8);
        door_write(repeat(' ', legend_bar_columns[i] - end) + "\xB3" + (i < 3 ? "  " : "\xFA\xFA"));
    }
    row_end_foreground();
}

void draw_separator_row(int row, char junction) {
    row_start(row);
    door_write(frame_left);
    dark_line(separator(junction));
    row_end_both_colours();
}

} // namespace

const std::string_view credit_line{credit_text, sizeof credit_text - 1};

void draw_title_frame() {
    door_clear_screen();

    // Row 1's blank takes whatever colours door start-up left.
    door_goto(1, 1);
    door_write(" ");
    door_set_background(0);
    door_set_foreground(1);
    door_write("\xDE");
    draw_band_line();

    draw_title_row();
    row_start(3);
    door_write(frame_left);
    draw_band_line();
    draw_credit_row();
    plain_row(5, '\xDF');

    draw_heading_row();
    row_start(7);
    door_write(frame_left);
    dark_line(repeat('\xC4', inner_width));
    row_end_both_colours();

    for (int row = 8; row <= 16; ++row)
        plain_row(row, ' ');

    draw_separator_row(17, '\xC2');
    draw_legend_row(18, legend_items[0]);
    draw_legend_row(19, legend_items[1]);
    draw_separator_row(20, '\xC1');
    plain_row(21, ' ');
    plain_row(22, '\xDC');

    door_set_background(0);
    door_set_foreground(7);
}
