// The four banner designs. Each frame is built as the 76 cells of columns 3
// to 78 from the tables below (which read like the designs' own tables), then
// sent as runs of one colour. Blanks take whatever colour is current, so they
// cost no colour change, and a frame is sent only as far as it or the frame
// before it in the cycle reaches: the cells beyond are blank already.
#include "screens/banners.h"

#include "screens/colour_digit.h"
#include "door/console/console_output.h"
#include "door/console/console_pause.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr int first_column = 3;
constexpr int line_width = 76; // columns 3 to 78
constexpr unsigned step_pause = 120;

struct BannerCell {
    char ch = ' ';
    uint8_t colour = 0;
};

struct BannerLine {
    BannerCell cells[line_width];

    void put(int column, char ch, uint8_t colour) { cells[column - first_column] = {ch, colour}; }
    // chars from column on, one hex colour digit per character.
    void put(int column, std::string_view chars, std::string_view colours) {
        for (std::size_t i = 0; i < chars.size(); ++i)
            put(column + static_cast<int>(i), chars[i], hex_colour(colours[i]));
    }
    // Cells up to and including the last non-blank one.
    int extent() const {
        int n = line_width;
        while (n > 0 && cells[n - 1].ch == ' ')
            --n;
        return n;
    }
};

// Sends the first width cells of the line, one door_write per colour run.
void send_line(const BannerLine& line, int width) {
    std::string run;
    int run_colour = -1; // leading blanks go out in whatever colour is current
    for (int i = 0; i < width; ++i) {
        const BannerCell& cell = line.cells[i];
        if (cell.ch != ' ' && cell.colour != run_colour) {
            if (!run.empty()) door_write(run);
            run.clear();
            door_set_foreground(cell.colour);
            run_colour = cell.colour;
        }
        run += cell.ch;
    }
    if (!run.empty()) door_write(run);
}

using FrameBuilder = BannerLine (*)(int n);

std::string dashes(int count, char dash) {
    return std::string(static_cast<std::size_t>(count), dash);
}

// ---- Window banner ---------------------------------------------------------

enum WindowShape { small_left, medium_left, large_left, small_right, medium_right, large_right };

struct WindowShapeCells {
    const char* chars;
    const char* colours;
};

constexpr WindowShapeCells window_shapes[6] = {
    {"<\xC4\xC4", "A87"},                     // small, pointing left
    {"<\xC4\xC4\xC4\xC4", "A877F"},           // medium, pointing left
    {"<\xC4\xC4\xC4\xC4\xC4\xC4", "A8877FF"}, // large, pointing left
    {"\xC4\xC4>", "78A"},                     // small, pointing right
    {"\xC4\xC4\xC4\xC4>", "F778A"},           // medium, pointing right
    {"\xC4\xC4\xC4\xC4\xC4\xC4>", "FF7788A"}, // large, pointing right
};

struct WindowFrame {
    WindowShape left;
    int left_first, left_last;
    WindowShape right;
    int right_first, right_last;
};

constexpr WindowFrame window_frames[] = {
    {small_left, 29, 31, small_right, 49, 51},   // 1
    {medium_left, 27, 31, medium_right, 49, 53}, // 2
    {large_left, 25, 31, large_right, 49, 55},   // 3
    {large_left, 19, 25, large_right, 55, 61},   // 4
    {large_left, 13, 19, large_right, 61, 67},   // 5
    {large_left, 7, 13, large_right, 67, 73},    // 6
    {medium_left, 3, 7, medium_right, 74, 78},   // 7
    {small_left, 3, 5, small_right, 76, 78},     // 8
    {small_right, 3, 5, small_left, 76, 78},     // 9
    {medium_right, 3, 7, medium_left, 74, 78},   // 10
    {large_right, 7, 13, large_left, 68, 74},    // 11
    {large_right, 13, 19, large_left, 61, 67},   // 12
    {large_right, 19, 25, large_left, 55, 61},   // 13
    {large_right, 25, 31, large_left, 49, 55},   // 14
    {medium_right, 27, 31, medium_left, 49, 53}, // 15
    {small_right, 29, 31, small_left, 49, 51},   // 16
};

constexpr bool window_bars_fit() {
    for (const WindowFrame& f : window_frames) {
        if (std::string_view(window_shapes[f.left].chars).size() !=
            std::size_t(f.left_last - f.left_first + 1))
            return false;
        if (std::string_view(window_shapes[f.right].chars).size() !=
            std::size_t(f.right_last - f.right_first + 1))
            return false;
    }
    return true;
}
static_assert(window_bars_fit(), "every bar covers the columns its frame gives it");

constexpr char window_text[] = "PrEsS EnTeR"; // columns 35 to 45
constexpr uint8_t window_highlight[5] = {1, 9, 15, 9, 1};

BannerLine window_frame(int n) {
    BannerLine line;
    line.put(33, '[', 7);
    line.put(47, ']', 7);
    // The five-cell highlight: characters n-5 to n-1 of the text.
    for (int t = n - 5; t <= n - 1; ++t)
        if (t >= 0 && t <= 10) line.put(35 + t, window_text[t], window_highlight[t - (n - 5)]);

    const WindowFrame& f = window_frames[n - 1];
    line.put(f.left_first, window_shapes[f.left].chars, window_shapes[f.left].colours);
    line.put(f.right_first, window_shapes[f.right].chars, window_shapes[f.right].colours);
    // While the right bar flies out it has a plain hyphen before its head.
    if (n <= 7) line.put(f.right_last - 1, '-', 8);
    return line;
}

// ---- Spinner banner --------------------------------------------------------

enum class Middle { tail, head, bar };

struct SpinnerFrame {
    Middle shown; // what stands at column 40
    int k;        // characters of the word in the tail or head
};

constexpr SpinnerFrame spinner_frames[] = {
    {Middle::tail, 11}, // 1
    {Middle::tail, 11}, // 2
    {Middle::tail, 9},  // 3
    {Middle::tail, 7},  // 4
    {Middle::tail, 5},  // 5
    {Middle::tail, 3},  // 6
    {Middle::tail, 1},  // 7
    {Middle::bar, 0},   // 8
    {Middle::head, 1},  // 9
    {Middle::head, 3},  // 10
    {Middle::head, 5},  // 11
    {Middle::head, 7},  // 12
    {Middle::head, 9},  // 13
    {Middle::head, 11}, // 14
    {Middle::head, 11}, // 15
    {Middle::head, 7},  // 16
    {Middle::head, 5},  // 17
    {Middle::head, 3},  // 18
    {Middle::head, 1},  // 19
    {Middle::bar, 0},   // 20
    {Middle::tail, 1},  // 21
    {Middle::tail, 3},  // 22
    {Middle::tail, 5},  // 23
    {Middle::tail, 7},  // 24
    {Middle::tail, 9},  // 25
};

constexpr std::string_view spinner_word = "PReSS eNTeR";
constexpr std::string_view spinner_word_colours = "877FF FF778";

char spinner_char(int n) {
    return n == 25 ? '\x1E' : "|/-\\"[n % 4];
}

BannerLine spinner_frame(int n) {
    BannerLine line;
    const char spinner = spinner_char(n);
    line.put(24, "[", "8");
    line.put(25, spinner, 10);
    line.put(26, "]", "8");
    line.put(54, "[", "8");
    line.put(55, spinner, 10);
    line.put(56, "]", "8");

    const SpinnerFrame& f = spinner_frames[n - 1];
    const std::size_t k = static_cast<std::size_t>(f.k);
    switch (f.shown) {
    case Middle::tail: // "[" on 40, the last k characters, "]"
        line.put(40, "[", "8");
        line.put(41, spinner_word.substr(11 - k), spinner_word_colours.substr(11 - k));
        line.put(41 + f.k, "]", "8");
        break;
    case Middle::head: // "[", the first k characters, "]" on 40
        line.put(39 - f.k, "[", "8");
        line.put(40 - f.k, spinner_word.substr(0, k), spinner_word_colours.substr(0, k));
        line.put(40, "]", "8");
        break;
    case Middle::bar:
        line.put(40, '\xB3', 8);
        break;
    }
    return line;
}

// ---- Shimmer banner --------------------------------------------------------

struct ShimmerFrame {
    int arrow_left;  // column of "<", 0 for no bars
    int a, b, c;     // left bar dashes in 13, 5, 8 after "<"
    int c2, b2, a2;  // right bar dashes in 8, 5, 13 before ">"
    int arrow_right; // column of ">"
};

constexpr ShimmerFrame shimmer_frames[] = {
    {32, 0, 0, 0, 0, 0, 0, 48},     // 1
    {30, 0, 1, 1, 1, 1, 0, 50},     // 2
    {27, 1, 2, 2, 2, 2, 1, 53},     // 3
    {24, 2, 3, 3, 3, 3, 2, 56},     // 4
    {21, 3, 4, 4, 4, 4, 3, 59},     // 5
    {18, 4, 5, 5, 5, 5, 4, 62},     // 6
    {15, 5, 6, 6, 6, 6, 5, 65},     // 7
    {12, 6, 7, 7, 7, 7, 6, 68},     // 8
    {9, 7, 8, 8, 8, 8, 7, 71},      // 9
    {6, 8, 9, 9, 9, 9, 8, 74},      // 10
    {3, 9, 10, 10, 10, 10, 10, 78}, // 11
    {3, 8, 9, 9, 9, 9, 9, 78},      // 12
    {3, 7, 8, 8, 8, 8, 8, 78},      // 13
    {3, 6, 7, 7, 7, 7, 7, 78},      // 14
    {3, 5, 6, 6, 6, 6, 6, 78},      // 15
    {3, 4, 5, 5, 5, 5, 5, 78},      // 16
    {3, 3, 4, 4, 4, 4, 4, 78},      // 17
    {3, 2, 3, 3, 3, 3, 3, 78},      // 18
    {3, 1, 2, 2, 2, 2, 2, 78},      // 19
    {3, 1, 1, 1, 1, 2, 1, 78},      // 20
    {3, 0, 1, 1, 1, 1, 1, 78},      // 21
    {3, 0, 0, 1, 1, 0, 0, 78},      // 22
    {3, 0, 0, 0, 0, 0, 0, 78},      // 23
    {0, 0, 0, 0, 0, 0, 0, 0},       // 24
};

constexpr char shimmer_word[] = "PrEsS eNtEr"; // columns 35 to 45

// Two highlights run from both ends of the word to its middle: white at
// distance h from the nearer end, light grey beside it, dark grey elsewhere.
uint8_t shimmer_colour(int n, int i) {
    const int h = (n - 1) % 8 - 1;
    const int d = std::min(i, 10 - i);
    if (d == h) return 15;
    if (d == h - 1 || d == h + 1) return 7;
    return 8;
}

BannerLine shimmer_frame(int n) {
    BannerLine line;
    line.put(34, '[', 10);
    line.put(46, ']', 10);
    for (int i = 0; i <= 10; ++i)
        line.put(35 + i, shimmer_word[i], shimmer_colour(n, i));

    const ShimmerFrame& f = shimmer_frames[n - 1];
    if (f.arrow_left == 0) return line;
    std::string left = "<" + dashes(f.a + f.b + f.c, '\xC4');
    std::string left_colours = "E" + dashes(f.a, 'D') + dashes(f.b, '5') + dashes(f.c, '8');
    line.put(f.arrow_left, left, left_colours);
    std::string right = dashes(f.c2 + f.b2 + f.a2, '\xC4') + ">";
    std::string right_colours = dashes(f.c2, '8') + dashes(f.b2, '5') + dashes(f.a2, 'D') + "E";
    line.put(f.arrow_right - (f.c2 + f.b2 + f.a2), right, right_colours);
    return line;
}

// ---- Slam banner -----------------------------------------------------------

enum class Pointing { right, left };

struct SlamBlock {
    Pointing kind;
    int first, last; // 25 columns
    int centre;      // the letter the highlight stands on (0..10)
};

struct SlamFrame {
    SlamBlock left, right;
};

constexpr Pointing R = Pointing::right;
constexpr Pointing L = Pointing::left;

constexpr SlamFrame slam_frames[] = {
    {{R, 3, 27, 8}, {L, 54, 78, 2}},  // 1
    {{R, 11, 35, 8}, {L, 44, 68, 2}}, // 2
    {{R, 15, 39, 8}, {L, 40, 64, 2}}, // 3
    {{R, 15, 39, 7}, {L, 40, 64, 3}}, // 4
    {{R, 15, 39, 6}, {L, 40, 64, 4}}, // 5
    {{R, 15, 39, 5}, {L, 40, 64, 5}}, // 6
    {{R, 15, 39, 4}, {L, 40, 64, 6}}, // 7
    {{R, 15, 39, 3}, {L, 40, 64, 7}}, // 8
    {{R, 15, 39, 2}, {L, 40, 64, 8}}, // 9
    {{L, 15, 39, 2}, {R, 40, 64, 8}}, // 10
    {{L, 11, 35, 2}, {R, 46, 70, 8}}, // 11
    {{L, 3, 27, 2}, {R, 54, 78, 8}},  // 12
    {{L, 3, 27, 3}, {R, 54, 78, 7}},  // 13
    {{L, 3, 27, 4}, {R, 54, 78, 6}},  // 14
    {{L, 3, 27, 5}, {R, 54, 78, 5}},  // 15
    {{L, 3, 27, 6}, {R, 54, 78, 4}},  // 16
    {{L, 3, 27, 7}, {R, 54, 78, 3}},  // 17
    {{L, 3, 27, 8}, {R, 54, 78, 2}},  // 18
};

constexpr bool slam_blocks_fit() {
    for (const SlamFrame& f : slam_frames)
        if (f.left.last - f.left.first != 24 || f.right.last - f.right.first != 24) return false;
    return true;
}
static_assert(slam_blocks_fit(), "every block is 25 cells long");

constexpr char slam_words[] = "Slam on Enter";

// The words with the highlight on letter centre (blanks are not counted).
void put_slam_words(BannerLine& line, int column, int centre) {
    int letter = 0;
    for (int i = 0; i < 13; ++i) {
        if (slam_words[i] == ' ') continue;
        const int distance = letter > centre ? letter - centre : centre - letter;
        const uint8_t colours[3] = {15, 9, 1};
        line.put(column + i, slam_words[i], distance <= 2 ? colours[distance] : 8);
        ++letter;
    }
}

void put_slam_block(BannerLine& line, const SlamBlock& b) {
    if (b.kind == Pointing::right) {
        line.put(b.first, "\xC4\xC4\xC4\xC4\xCD\xCD\xCD\xCD\xCD[", "4444CCCEEE");
        put_slam_words(line, b.first + 10, b.centre);
        line.put(b.first + 23, "]>", "7A");
    } else {
        line.put(b.first, "<[", "A7");
        put_slam_words(line, b.first + 2, b.centre);
        line.put(b.first + 15, "]\xCD\xCD\xCD\xCD\xCD\xC4\xC4\xC4\xC4", "EEECCC4444");
    }
}

BannerLine slam_frame(int n) {
    BannerLine line;
    put_slam_block(line, slam_frames[n - 1].left);
    put_slam_block(line, slam_frames[n - 1].right);
    return line;
}

// A design: how its frames are built, and how many make one cycle.
struct BannerDesign {
    FrameBuilder build;
    std::size_t frames;
};
constexpr BannerDesign window_design{window_frame, std::size(window_frames)};
constexpr BannerDesign spinner_design{spinner_frame, std::size(spinner_frames)};
constexpr BannerDesign shimmer_design{shimmer_frame, std::size(shimmer_frames)};
constexpr BannerDesign slam_design{slam_frame, std::size(slam_frames)};

// The design of banner style 1..6; null for any other style.
const BannerDesign* design_of_style(int style) {
    static const BannerDesign* const by_style[] = {nullptr,        &window_design,  &spinner_design,
                                                   &window_design, &shimmer_design, &shimmer_design,
                                                   &slam_design};
    if (style < 0 || static_cast<std::size_t>(style) >= std::size(by_style)) return nullptr;
    return by_style[style];
}

void paint(const BannerDesign& design, int n) {
    if (n < 1 || static_cast<std::size_t>(n) > design.frames) return;
    BannerLine line = design.build(n);
    BannerLine before = design.build(n == 1 ? static_cast<int>(design.frames) : n - 1);
    send_line(line, std::max(line.extent(), before.extent()));
}

} // namespace

void paint_window_banner(int n) {
    paint(window_design, n);
}
void paint_spinner_banner(int n) {
    paint(spinner_design, n);
}
void paint_shimmer_banner(int n) {
    paint(shimmer_design, n);
}
void paint_slam_banner(int n) {
    paint(slam_design, n);
}

int16_t banner_frame_count_of(int style) {
    const BannerDesign* design = design_of_style(style);
    return static_cast<int16_t>(design != nullptr ? design->frames : 0);
}

void banner_step(ProgramState& state) {
    next_banner_frame(state);
    delay_ms(step_pause);
    door_goto(3, 21);
    if (const BannerDesign* design = design_of_style(state.banner_style))
        paint(*design, state.banner_frame);
}
