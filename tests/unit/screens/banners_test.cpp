// Every frame of every banner design against the design's description: the
// cells and colours its rules and tables give, blanks elsewhere on columns 3
// to 78, the frame characters on columns 2 and 79 left alone, the cycle
// wrapping, and the styles that share a design.
#include "screens/banners.h"
#include "tests/unit/screens/screen_expect.h"
#include "screens/title_frame.h"
#include "rows/program_state.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Builds the expected banner row of each frame from tables and small rules, then compares it with
// what banner_step draws. A design's function turns a frame number, counted from 1, into the cells
// of columns 3 to 78, and row21_want sets these between the title frame's own characters. Each
// frame is checked on the local screen and on an emulated terminal fed the caller's bytes, so both
// outputs must agree with the tables. The tests drive the shared program_state, so start must run
// before the first step of each style.
constexpr uint8_t dash = 0xC4, double_dash = 0xCD;

// One banner row, columns 3 to 78, as its description gives it.
struct WantBanner {
    // Indexed by screen column, so 80 is the last valid index and index 0 stays unused.
    Want cells[81]; // by column; blanks by default
    void put(int x, uint8_t ch, int fg) { cells[x] = {ch, fg, 0}; }
    // Needs at least as many colours as characters, since the index into them is not checked.
    void put(int x, std::string_view text, const std::vector<int>& colours) {
        for (std::size_t i = 0; i < text.size(); ++i)
            put(x + static_cast<int>(i), static_cast<uint8_t>(text[i]), colours[i]);
    }
};

// ---- Window: two arrow bars and "PrEsS EnTeR" through a five-cell window ----

struct WantShape {
    // One character for each entry of colours; put_bar relies on the two having the same length.
    std::string cells;
    std::vector<int> colours;
};

// Each right shape mirrors the left one of its size: the arrow head is colour 10 and the far end
// the brightest. Names are looked up with at, so a misspelt one throws instead of drawing nothing.
const std::map<std::string, WantShape> window_shapes = {
    {"small left", {"<\xC4\xC4", {10, 8, 7}}},
    {"medium left", {"<\xC4\xC4\xC4\xC4", {10, 8, 7, 7, 15}}},
    {"large left", {"<\xC4\xC4\xC4\xC4\xC4\xC4", {10, 8, 8, 7, 7, 15, 15}}},
    {"small right", {"\xC4\xC4>", {7, 8, 10}}},
    {"medium right", {"\xC4\xC4\xC4\xC4>", {15, 7, 7, 8, 10}}},
    {"large right", {"\xC4\xC4\xC4\xC4\xC4\xC4>", {15, 15, 7, 7, 8, 8, 10}}},
};

struct WantWindowFrame {
    const char* left;
    // Both ends are inclusive columns, so 29 to 31 is a bar of three cells.
    int left_from, left_to;
    const char* right;
    int right_from, right_to;
};

// Row n - 1 is frame n. The bars start beside the brackets, grow, travel out and shorten at the
// edges by frame 8, then come back with their heads turned. The way back is no exact mirror: the
// right bar is on 67 to 73 in frame 6 but on 68 to 74 in frame 11, so don't derive one half from
// the other.
const WantWindowFrame window_table[16] = {
    {"small left", 29, 31, "small right", 49, 51},
    {"medium left", 27, 31, "medium right", 49, 53},
    {"large left", 25, 31, "large right", 49, 55},
    {"large left", 19, 25, "large right", 55, 61},
    {"large left", 13, 19, "large right", 61, 67},
    {"large left", 7, 13, "large right", 67, 73},
    {"medium left", 3, 7, "medium right", 74, 78},
    {"small left", 3, 5, "small right", 76, 78},
    {"small right", 3, 5, "small left", 76, 78},
    {"medium right", 3, 7, "medium left", 74, 78},
    {"large right", 7, 13, "large left", 68, 74},
    {"large right", 13, 19, "large left", 61, 67},
    {"large right", 19, 25, "large left", 55, 61},
    {"large right", 25, 31, "large left", 49, 55},
    {"medium right", 27, 31, "medium left", 49, 53},
    {"small right", 29, 31, "small left", 49, 51},
};

void put_bar(WantBanner& w, const std::string& shape, int from, int to) {
    const WantShape& s = window_shapes.at(shape);
    // Catches a table row whose columns don't fit its shape: "medium left" on 27 to 31 needs five
    // cells.
    EXPECT_EQ(static_cast<int>(s.cells.size()), to - from + 1)
        << shape << " on " << from << "-" << to;
    w.put(from, s.cells, s.colours);
}

WantBanner window_want(int n) {
    WantBanner w;
    w.put(33, '[', 7);
    w.put(47, ']', 7);
    const std::string text = "PrEsS EnTeR";
    // Colours of the five window places, brightest in the middle.
    const int window[5] = {1, 9, 15, 9, 1};
    for (int t = 0; t < 11; ++t) {
        // The window moves one letter to the right each frame. In frame 1 the P is at place 4, in
        // frame 5 "PrEsS" fills places 0 to 4, in frame 15 only the last R is left at place 0, and
        // in frame 16 nothing is.
        const int place = t - (n - 5); // 0..4 inside the window
        if (place >= 0 && place < 5)
            w.put(35 + t, static_cast<uint8_t>(text[static_cast<std::size_t>(t)]), window[place]);
    }
    const WantWindowFrame& f = window_table[n - 1];
    put_bar(w, f.left, f.left_from, f.left_to);
    put_bar(w, f.right, f.right_from, f.right_to);
    // In frames 1 to 7 the cell before the right arrow head is a plain hyphen, not the line
    // character. This has to follow put_bar, which would overwrite it.
    if (n <= 7) w.put(f.right_to - 1, '-', 8);
    // Column 40 holds the space between the two words, where a foreground colour can't be seen, so
    // none is demanded.
    if (w.cells[35 + 5].ch == ' ') w.cells[35 + 5].fg = any_colour;
    return w;
}

// ---- Spinner: two spinners and "PReSS eNTeR" shrinking and growing at column 40 ----

// What stands at column 40: T(ail) or H(ead) with k characters, or the bar.
const char* const spinner_table[25] = {"T11", "T11", "T9", "T7", "T5",  "T3",  "T1", "bar", "H1",
                                       "H3",  "H5",  "H7", "H9", "H11", "H11", "H7", "H5",  "H3",
                                       "H1",  "bar", "T1", "T3", "T5",  "T7",  "T9"};

WantBanner spinner_want(int n) {
    WantBanner w;
    // Frame 25 must be tested first: 25 % 4 is 1, so the rule for the other frames would give it a
    // slash.
    const char spinner = n == 25      ? '\x1E'
                         : n % 4 == 1 ? '/'
                         : n % 4 == 2 ? '-'
                         : n % 4 == 3 ? '\\'
                                      : '|';
    for (int x : {24, 54}) {
        w.put(x, '[', 8);
        w.put(x + 1, static_cast<uint8_t>(spinner), 10);
        w.put(x + 2, ']', 8);
    }
    const std::string word = "PReSS eNTeR";
    // One colour for each letter of the word; the space in the middle takes any.
    const std::vector<int> colours = {8, 7, 7, 15, 15, any_colour, 15, 15, 7, 7, 8};
    const std::string shown = spinner_table[n - 1];
    if (shown == "bar") {
        w.put(40, 0xB3, 8);
    } else {
        // The number after the letter is how many characters of the word show, from 1 to 11.
        const int k = std::stoi(shown.substr(1));
        const std::size_t uk = static_cast<std::size_t>(k);
        if (shown[0] == 'T') {
            // The tail grows to the right from a bracket fixed at column 40. T3 puts "TeR" on 41
            // to 43 and the closing bracket on 44.
            w.put(40, '[', 8);
            w.put(41, word.substr(11 - uk), {colours.begin() + (11 - k), colours.end()});
            w.put(41 + k, ']', 8);
        } else {
            // The head ends at a bracket fixed at column 40, so its start moves instead. H3 has
            // the opening bracket on 36 and "PRe" on 37 to 39.
            w.put(39 - k, '[', 8);
            w.put(40 - k, word.substr(0, uk), {colours.begin(), colours.begin() + k});
            w.put(40, ']', 8);
        }
    }
    return w;
}

// ---- Shimmer: highlights run to the middle of "PrEsS eNtEr", bars grow and shrink ----

struct WantShimmerBars {
    // lt and gt are the columns of the arrow heads, the others are counts of dashes. They stand in
    // screen order, so a and a2 lie next to the heads and c and c2 at the inner ends.
    int lt, a, b, c, c2, b2, a2, gt; // lt 0: no bars
};

// Up to frame 11 the inner ends stay on columns 32 and 48 while the heads move out. Then the heads
// stay on 3 and 78 and the bars shrink towards them, until frame 24 has none. The two sides can
// differ by a dash, as 9 and 10 in frame 11, which is why each has its own counts.
const WantShimmerBars shimmer_table[24] = {
    {32, 0, 0, 0, 0, 0, 0, 48}, {30, 0, 1, 1, 1, 1, 0, 50},     {27, 1, 2, 2, 2, 2, 1, 53},
    {24, 2, 3, 3, 3, 3, 2, 56}, {21, 3, 4, 4, 4, 4, 3, 59},     {18, 4, 5, 5, 5, 5, 4, 62},
    {15, 5, 6, 6, 6, 6, 5, 65}, {12, 6, 7, 7, 7, 7, 6, 68},     {9, 7, 8, 8, 8, 8, 7, 71},
    {6, 8, 9, 9, 9, 9, 8, 74},  {3, 9, 10, 10, 10, 10, 10, 78}, {3, 8, 9, 9, 9, 9, 9, 78},
    {3, 7, 8, 8, 8, 8, 8, 78},  {3, 6, 7, 7, 7, 7, 7, 78},      {3, 5, 6, 6, 6, 6, 6, 78},
    {3, 4, 5, 5, 5, 5, 5, 78},  {3, 3, 4, 4, 4, 4, 4, 78},      {3, 2, 3, 3, 3, 3, 3, 78},
    {3, 1, 2, 2, 2, 2, 2, 78},  {3, 1, 1, 1, 1, 2, 1, 78},      {3, 0, 1, 1, 1, 1, 1, 78},
    {3, 0, 0, 1, 1, 0, 0, 78},  {3, 0, 0, 0, 0, 0, 0, 78},      {0, 0, 0, 0, 0, 0, 0, 0},
};

WantBanner shimmer_want(int n) {
    WantBanner w;
    w.put(34, '[', 10);
    w.put(46, ']', 10);
    const std::string word = "PrEsS eNtEr";
    // Where the highlight stands, counted in letters from each end. It runs from -1 to 6 and
    // starts again every 8 frames, so three times in a cycle; at -1 only the end letters are lit,
    // light grey, and at 6 no letter is.
    const int h = (n - 1) % 8 - 1;
    for (int i = 0; i < 11; ++i) {
        // Distance from the nearer end, 0 to 5, which makes both halves of the word light up
        // alike.
        const int d = std::min(i, 10 - i);
        const int colour = i == 5 ? any_colour : d == h ? 15 : std::abs(d - h) == 1 ? 7 : 8;
        w.put(35 + i, static_cast<uint8_t>(word[static_cast<std::size_t>(i)]), colour);
    }
    const WantShimmerBars& b = shimmer_table[n - 1];
    if (b.lt != 0) {
        int x = b.lt;
        w.put(x++, '<', 14);
        for (int i = 0; i < b.a; ++i)
            w.put(x++, dash, 13);
        for (int i = 0; i < b.b; ++i)
            w.put(x++, dash, 5);
        for (int i = 0; i < b.c; ++i)
            w.put(x++, dash, 8);
        // The right bar is laid from its head inward, so the column now counts down.
        x = b.gt;
        w.put(x--, '>', 14);
        for (int i = 0; i < b.a2; ++i)
            w.put(x--, dash, 13);
        for (int i = 0; i < b.b2; ++i)
            w.put(x--, dash, 5);
        for (int i = 0; i < b.c2; ++i)
            w.put(x--, dash, 8);
    }
    return w;
}

// ---- Slam: two blocks rush together, turn about and fly apart ----

struct WantBlock {
    char kind; // 'R' right-pointing, 'L' left-pointing
    // The columns are inclusive; centre is the number of the brightest letter, counted from 0
    // without the spaces.
    int from, to, centre;
};

// The left block comes first in each row. The blocks meet by frame 3, swap directions in frame 10
// and are back at the edges by frame 12. The two centres of a row add up to 10, so the highlights
// run in opposite directions.
const WantBlock slam_table[18][2] = {
    {{'R', 3, 27, 8}, {'L', 54, 78, 2}},  // 1
    {{'R', 11, 35, 8}, {'L', 44, 68, 2}}, // 2
    {{'R', 15, 39, 8}, {'L', 40, 64, 2}}, // 3
    {{'R', 15, 39, 7}, {'L', 40, 64, 3}}, // 4
    {{'R', 15, 39, 6}, {'L', 40, 64, 4}}, // 5
    {{'R', 15, 39, 5}, {'L', 40, 64, 5}}, // 6
    {{'R', 15, 39, 4}, {'L', 40, 64, 6}}, // 7
    {{'R', 15, 39, 3}, {'L', 40, 64, 7}}, // 8
    {{'R', 15, 39, 2}, {'L', 40, 64, 8}}, // 9
    {{'L', 15, 39, 2}, {'R', 40, 64, 8}}, // 10
    {{'L', 11, 35, 2}, {'R', 46, 70, 8}}, // 11
    {{'L', 3, 27, 2}, {'R', 54, 78, 8}},  // 12
    {{'L', 3, 27, 3}, {'R', 54, 78, 7}},  // 13
    {{'L', 3, 27, 4}, {'R', 54, 78, 6}},  // 14
    {{'L', 3, 27, 5}, {'R', 54, 78, 5}},  // 15
    {{'L', 3, 27, 6}, {'R', 54, 78, 4}},  // 16
    {{'L', 3, 27, 7}, {'R', 54, 78, 3}},  // 17
    {{'L', 3, 27, 8}, {'R', 54, 78, 2}},  // 18
};

void put_block(WantBanner& w, const WantBlock& b) {
    // Checks the table's last column, which is used nowhere else: the cells are placed from the
    // first one alone, and 4 + 3 + 2 + 1 + 13 + 1 + 1 makes 25.
    EXPECT_EQ(b.to - b.from + 1, 25);
    std::string cells;
    std::vector<int> colours;
    // Adds one colour for each character, which keeps the two lists the same length as put needs.
    auto add = [&](std::string_view text, int colour) {
        cells += text;
        colours.insert(colours.end(), text.size(), colour);
    };
    auto add_words = [&](int centre) {
        const std::string words = "Slam on Enter";
        int letter = 0;
        for (char ch : words) {
            if (ch == ' ') {
                add(" ", any_colour);
                continue;
            }
            // The count moves on only for letters, since a space has left the loop body by now.
            // With centre 8 the t of "Enter" is 15, its neighbours n and e are 9, E and r are 1
            // and the rest 8.
            const int distance = std::abs(letter++ - centre);
            add(std::string(1, ch), distance == 0 ? 15 : distance == 1 ? 9 : distance == 2 ? 1 : 8);
        }
    };
    const std::string four(4, static_cast<char>(dash)), three(3, static_cast<char>(double_dash)),
        two(2, static_cast<char>(double_dash));
    // A right-pointing block has its tail first and its head last; the other kind has the same
    // parts in reverse, but with the words still read left to right.
    if (b.kind == 'R') {
        add(four, 4), add(three, 12), add(two, 14), add("[", 14);
        add_words(b.centre);
        add("]", 7), add(">", 10);
    } else {
        add("<", 10), add("[", 7);
        add_words(b.centre);
        add("]", 14), add(two, 14), add(three, 12), add(four, 4);
    }
    w.put(b.from, cells, colours);
}

WantBanner slam_want(int n) {
    WantBanner w;
    put_block(w, slam_table[n - 1][0]);
    put_block(w, slam_table[n - 1][1]);
    return w;
}

struct Design {
    const char* name;
    int16_t style;
    int frames;
    // Takes frame numbers from 1 to frames; the functions index their tables with n - 1 and don't
    // check it.
    WantBanner (*want)(int n);
    int last_column; // the design never writes beyond it
};

const Design designs[] = {
    {"window (style 1)", 1, 16, window_want, 78},   {"spinner (style 2)", 2, 25, spinner_want, 56},
    {"window (style 3)", 3, 16, window_want, 78},   {"shimmer (style 4)", 4, 24, shimmer_want, 78},
    {"shimmer (style 5)", 5, 24, shimmer_want, 78}, {"slam (style 6)", 6, 18, slam_want, 78},
};

// Row 21 from column 2 to 80: the frame characters, the banner, column 80 as cleared.
WantScreen row21_want(const WantBanner& banner) {
    WantScreen want;
    want.at(2, 21) = {0xDE, 1, 0};
    // Only these columns are taken from the banner, so a design can't change what is expected of
    // the frame characters on either side.
    for (int x = 3; x <= 78; ++x)
        want.at(x, 21) = banner.cells[x];
    want.at(79, 21) = {0xDD, 1, 0};
    want.at(80, 21) = {' ', 7, 0};
    return want;
}

// The characters a frame's bytes put on the row: everything after the cursor
// move but the colour sequences, which are the only sequences allowed in it.
std::string frame_text(const std::string& frame_bytes, std::string& problems) {
    // Puts the cursor on row 21, column 3, the first column a banner may write.
    const std::string go = "\x1b[21;3f";
    if (frame_bytes.compare(0, go.size(), go) != 0)
        problems += "the frame does not begin at column 3 of row 21; ";
    std::string text;
    for (std::size_t i = go.size(); i < frame_bytes.size(); ++i) {
        if (frame_bytes[i] == '\x1b') {
            const std::size_t end = frame_bytes.find_first_not_of("[0123456789;", i + 1);
            if (end == std::string::npos || frame_bytes[end] != 'm')
                problems += "a sequence other than a colour; ";
            i = end;
        } else {
            text += frame_bytes[i];
        }
    }
    return text;
}

class Banners : public ::testing::Test {
  protected:
    void SetUp() override { fakes_install(); }
    void TearDown() override { fakes_remove(); }

    void start(int16_t style) {
        // Installed again although SetUp has done it, because one test starts several styles and
        // compares the pauses and the caller's bytes of each on their own.
        fakes_install();
        // The frame has to be on the screen first, since banners leave columns 2 and 79 alone and
        // the comparison expects its characters there.
        draw_title_frame();
        program_state.banner_style = style;
        // Set together with the style, as the two must match for the cycle to wrap at the right
        // frame.
        program_state.banner_frame_count = banner_frame_count_of(style);
    }
};

TEST_F(Banners, DescriptionTablesAreSane) {
    // Frames per cycle of each style; only style 2 has 25 frames.
    for (const Design& d : designs)
        EXPECT_EQ(banner_frame_count_of(d.style), d.frames) << d.name;
    // The examples of the window text: frame 5 shows "PrEsS" in 1, 9, 15, 9, 1,
    // frame 11 "EnTeR", frame 15 only "R", frame 16 no letter.
    const WantBanner f5 = window_want(5), f11 = window_want(11), f15 = window_want(15),
                     f16 = window_want(16);
    // The window starts at letter 0 in frame 5 and at letter 6, past the space, in frame 11, hence
    // columns 35 and 41.
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(f5.cells[35 + t].fg,
                  (std::vector<int>{1, 9, 15, 9, 1})[static_cast<std::size_t>(t)]);
        EXPECT_EQ(f11.cells[41 + t].ch, static_cast<uint8_t>("EnTeR"[t]));
    }
    for (int x = 35; x <= 44; ++x)
        EXPECT_EQ(f15.cells[x].ch, ' ');
    EXPECT_EQ(f15.cells[45].ch, 'R');
    for (int x = 35; x <= 45; ++x)
        EXPECT_EQ(f16.cells[x].ch, ' ');
    // The examples of the shimmer: frame 2 has "P" and the last "r" white and
    // their inner neighbours light grey; frame 7 only "S" and "e" light grey; frame 8 all dark
    // grey.
    const WantBanner s2 = shimmer_want(2), s7 = shimmer_want(7), s8 = shimmer_want(8);
    EXPECT_EQ(s2.cells[35].fg, 15);
    EXPECT_EQ(s2.cells[45].fg, 15);
    EXPECT_EQ(s2.cells[36].fg, 7);
    EXPECT_EQ(s2.cells[44].fg, 7);
    // In frame 7 the highlight is at 5, on the space itself, so only its neighbours at distance 4
    // are lit.
    EXPECT_EQ(s7.cells[39].fg, 7);
    EXPECT_EQ(s7.cells[41].fg, 7);
    // Columns 39 and 41 are left out as frame 7 has them light grey, and 40 is the space.
    for (int x : {35, 36, 37, 38, 42, 43, 44, 45}) {
        EXPECT_EQ(s7.cells[x].fg, 8);
        EXPECT_EQ(s8.cells[x].fg, 8);
    }
}

TEST_F(Banners, EveryFrameOfEveryDesignTwiceRound) {
    for (const Design& d : designs) {
        SCOPED_TRACE(d.name);
        start(d.style);
        VtermHarness caller;
        // The terminal gets the title frame's bytes first, as a caller's would, and then keeps its
        // screen from frame to frame, so cells that a banner fails to clear show up as
        // differences.
        caller.feed_caller_bytes(caller_stream());
        std::size_t sent_before = caller_stream().size();
        // Two whole cycles and one frame more, so the wrap back to frame 1 is crossed twice: 33
        // steps for 16 frames.
        for (int step = 0; step < 2 * d.frames + 1; ++step) {
            const int n = step % d.frames + 1;
            SCOPED_TRACE("frame " + std::to_string(n));
            banner_step(program_state);
            EXPECT_EQ(program_state.banner_frame, n);
            const WantScreen want = row21_want(d.want(n));
            EXPECT_EQ(local_differences(want, local_screen, 21, 21, 2, 80), "");

            // Only the bytes sent by this step, so each frame must place the cursor itself.
            const std::string frame_bytes = caller_stream().substr(sent_before);
            caller.feed_caller_bytes(frame_bytes);
            EXPECT_EQ(caller_differences(want, caller, 21, 21, 2, 80), "");
            sent_before = caller_stream().size();
            std::string problems;
            const std::string text = frame_text(frame_bytes, problems);
            EXPECT_EQ(problems, "");
            // Writing starts at column 3, so a last column of 56 allows 54 characters.
            EXPECT_LE(static_cast<int>(text.size()), d.last_column - 2);
        }
        // One pause of 120 ms before each frame, none between the cycles.
        EXPECT_EQ(fake_clock.pauses,
                  std::vector<unsigned>(static_cast<std::size_t>(2 * d.frames + 1), 120u));
    }
}

TEST_F(Banners, StylesSharingADesignSendTheSameBytes) {
    auto cycle_bytes = [this](int16_t style) {
        start(style);
        // Sixty steps pass the wrap of both lengths and stop within a cycle: three rounds of 16
        // frames or two of 24, and 12 more.
        for (int i = 0; i < 60; ++i)
            banner_step(program_state);
        return caller_stream();
    };
    EXPECT_EQ(cycle_bytes(1), cycle_bytes(3));
    EXPECT_EQ(cycle_bytes(4), cycle_bytes(5));
    // Shows that the streams do depend on the design, without which the two equalities would prove
    // little.
    EXPECT_NE(cycle_bytes(1), cycle_bytes(4));
}

TEST_F(Banners, SpinnerTurnsFromTheTriangleBackToTheSlash) {
    start(2);
    for (int i = 0; i < 25; ++i)
        banner_step(program_state);
    EXPECT_EQ(local_screen.at(25, 21).ch, 0x1E);
    EXPECT_EQ(local_screen.at(55, 21).ch, 0x1E);
    // Step 26 wraps to frame 1, so the triangle gives way to the slash.
    banner_step(program_state);
    EXPECT_EQ(program_state.banner_frame, 1);
    EXPECT_EQ(local_screen.at(25, 21).ch, '/');
    EXPECT_EQ(local_screen.at(55, 21).ch, '/');
}

} // namespace
