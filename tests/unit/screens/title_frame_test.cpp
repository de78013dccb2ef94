// The title frame against its layout table, cell by cell, and the bytes and
// state it leaves.
#include "screens/title_frame.h"
#include "tests/unit/screens/screen_expect.h"
#include "door/console/console_context.h"
#include "door/console/console_output.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr char up = '\x1E', down = '\x1F';

// Nine triangles from column x on, every second column, starting with ▲.
void put_ornament(WantScreen& w, int x, int y) {
    // From x = 9 the triangles land on columns 9, 11 and so on to 25. The cells between are left
    // alone, so the background must be filled before this is called.
    for (int i = 0; i < 9; ++i)
        w.at(x + 2 * i, y) = {static_cast<uint8_t>(i % 2 == 0 ? up : down), 3, 1};
}

// The width runs up to the next heading's column, for example 8 + 21 = 29 for "Name", so the seven
// fields cover columns 4 to 78 without a gap.
struct WantHeading {
    const char* text;
    int column, width;
};

struct WantLegendItem {
    int row, column;
    char letter;
    std::vector<std::string> words;
};

// Each word of a description: light grey, cyan, light cyan, then white;
// "up" alone has a white second letter.
std::vector<int> word_colours(const std::string& word) {
    // By the general rule below, the "p" would be cyan.
    if (word == "up") return {7, 15};
    std::vector<int> colours;
    // "Read" gives 7, 3, 11, 15, and "QWK" stops at 7, 3, 11.
    for (std::size_t i = 0; i < word.size(); ++i)
        colours.push_back(i == 0 ? 7 : i == 1 ? 3 : i == 2 ? 11 : 15);
    return colours;
}

// Builds the expected picture in layers, where a later write replaces an earlier one. The fills
// therefore come before the ornaments, letters and joints laid over them. Cells that no later
// layer touches, such as column 80 and rows 23 to 25, must still look like the cleared screen.
WantScreen title_want() {
    WantScreen w;
    for (int y = 1; y <= 25; ++y)
        w.fill(1, y, 80, ' ', 7); // what the cleared screen holds

    for (int y = 1; y <= 22; ++y) {
        w.at(1, y) = {' ', y == 1 ? any_colour : 1, 0}; // row 1: the colours then current
        w.at(2, y) = {0xDE, 1, 0};
        w.at(79, y) = {0xDD, 1, 0};
    }
    w.fill(3, 1, 76, '\xC4', 10, 1);
    w.fill(3, 3, 76, '\xC4', 10, 1);

    // The five stretches of row 2 add up to the inner width: 6 + 24 + 16 for the title + 7 + 23 =
    // 76, columns 3 to 78.
    w.fill(3, 2, 6, ' ', 1, 1);
    w.fill(9, 2, 24, ' ', 3, 1);
    put_ornament(w, 9, 2);
    w.put(33, 2, "The Last Callers", 15, 1);
    w.fill(49, 2, 7, ' ', 15, 1);
    w.fill(56, 2, 23, ' ', 3, 1);
    put_ornament(w, 56, 2);

    // Three blanks and the 73 characters of the credit line make up the same 76 columns.
    w.fill(3, 4, 3, ' ', 1, 1);
    w.put(6, 4, credit_line, 7, 1);

    w.fill(3, 5, 76, '\xDF', 1);

    w.at(3, 6) = {' ', 1, 0};
    const WantHeading headings[] = {{"Li.", 4, 4},    {"Name", 8, 21},  {"Location", 29, 20},
                                    {"Bps", 49, 6},   {"Login", 55, 7}, {"Logoff", 62, 7},
                                    {"Flags", 69, 10}};
    for (const WantHeading& h : headings) {
        const std::string text = h.text;
        // The blanks after a heading keep the colour of its last letter, and that colour is
        // compared too: yellow after the three-letter "Li." and "Bps", white after the longer
        // ones.
        w.fill(h.column, 6, h.width, ' ', text.size() == 3 ? 14 : 15);
        for (std::size_t i = 0; i < text.size(); ++i) {
            // "Name" comes out as red N, light red a, yellow m and white e.
            const int colour = i == 0 ? 4 : i == 1 ? 12 : i == 2 ? 14 : 15;
            w.at(h.column + static_cast<int>(i), 6) = {static_cast<uint8_t>(text[i]), colour, 0};
        }
    }

    w.fill(3, 7, 76, '\xC4', 8);
    for (int y = 8; y <= 16; ++y)
        w.fill(3, y, 76, ' ', 1);
    w.fill(3, 21, 76, ' ', 1);
    w.fill(3, 22, 76, '\xDC', 1);

    // The joints share their columns with the vertical bars of rows 18 and 19. The bars at 5 and
    // 76 come from the three-character edge texts, which start at columns 3 and 76.
    for (int y : {17, 20}) {
        w.fill(3, y, 76, '\xC4', 8);
        for (int x : {5, 23, 40, 58, 76})
            w.at(x, y) = {static_cast<uint8_t>(y == 17 ? 0xC2 : 0xC1), 8, 0};
    }

    const WantLegendItem items[] = {
        {18, 7, 'D', {"Download"}},      {18, 26, 'U', {"Upload"}},
        {18, 43, 'R', {"Read", "msgs"}}, {18, 61, 'W', {"Write", "msgs"}},
        {19, 7, 'P', {"Sysop", "page"}}, {19, 26, 'N', {"New", "User"}},
        {19, 43, 'Q', {"Use", "QWK"}},   {19, 61, 'H', {"Hang", "up"}},
    };
    for (int y : {18, 19}) {
        // Unlike the blue blanks of rows 8 to 16, these may have any foreground; only the
        // character and the black background count.
        w.blank(3, y, 76);
        w.put(3, y, "\xFA\xFA\xB3", 8);
        for (int x : {23, 40, 58})
            w.put(x, y, "\xB3", 8);
        w.put(76, y, "\xB3\xFA\xFA", 8);
    }
    for (const WantLegendItem& item : items) {
        w.put(item.column, item.row, std::string(1, item.letter), 10);
        w.put(item.column + 2, item.row, "- ", 15);
        // For an item at column 43 the letter is at 43, the dash at 45 and the words start at 47:
        // "Read" takes 47-50, and the step of size + 1 puts "msgs" at 52.
        int x = item.column + 4;
        for (const std::string& word : item.words) {
            const std::vector<int> colours = word_colours(word);
            for (std::size_t i = 0; i < word.size(); ++i)
                w.put(x + static_cast<int>(i), item.row, word.substr(i, 1), colours[i]);
            x += static_cast<int>(word.size()) + 1;
        }
    }
    return w;
}

class TitleFrame : public ::testing::Test {
  protected:
    void SetUp() override { fakes_install(); }
    void TearDown() override { fakes_remove(); }
};

TEST_F(TitleFrame, BothSidesMatchTheLayoutTable) {
    // With 73 characters from column 6 the credit line ends at column 78. A longer one would
    // overwrite the right edge at 79 in the expected picture.
    ASSERT_EQ(credit_line.size(), 73u);
    draw_title_frame();
    EXPECT_EQ(local_differences(title_want(), local_screen), "");
    VtermHarness caller;
    caller.feed_caller_bytes(caller_stream());
    EXPECT_EQ(caller_differences(title_want(), caller), "");
    EXPECT_EQ(vterm_compare(caller, local_screen, 1, 24, CellCompare::exact), "");
}

TEST_F(TitleFrame, LeavesTheCursorAfterColumn79OfRow22InLightGreyOnBlack) {
    draw_title_frame();
    EXPECT_EQ(local_screen.cursor_x, 80);
    EXPECT_EQ(local_screen.cursor_y, 22);
    EXPECT_EQ(console_context().output.current_fore, 7);
    EXPECT_EQ(console_context().output.current_back, 0);
    EXPECT_EQ(local_screen.attr, 0x07);
    EXPECT_TRUE(fake_clock.pauses.empty()); // drawn at one go

    VtermHarness caller;
    caller.feed_caller_bytes(caller_stream());
    EXPECT_EQ(caller.cursor_x(), 80);
    EXPECT_EQ(caller.cursor_y(), 22);
    caller.feed_caller_bytes("X"); // the caller's pen: light grey on black
    // The letter lands where the cursor stood and takes on the pen's colours. It also moves the
    // cursor, so the position is checked before it is fed.
    const VtermCell x = caller.cell(80, 22);
    EXPECT_EQ(x.ch, 'X');
    EXPECT_EQ(x.fg, 7);
    EXPECT_EQ(x.bg, 0);
}

TEST_F(TitleFrame, SendsTheColourCallsInTheirOrder) {
    draw_title_frame();
    const std::string& sent = caller_stream();
    // Row 1 from light grey on black: the blank before any colour call; blue for
    // "▐"; bright green on blue for the line; back to black and blue for "▌".
    const std::string row1 = "\x1b[2J\x1b[1;1f \x1b[34m\xDE\x1b[1;32m\x1b[44m" +
                             std::string(76, '\xC4') + "\x1b[40m\x1b[0;34m\xDD";
    // A stream shorter than the row just gives a shorter substring and fails the comparison, so no
    // size check is needed here.
    EXPECT_EQ(sent.substr(0, row1.size()), row1);
    // Row 22 is one text; the light grey at the end resets.
    const std::string row22 = "\x1b[22;1f \xDE" + std::string(76, '\xDC') + "\xDD\x1b[0m";
    // Without this check a short stream would make the unsigned subtraction below wrap round, and
    // substr would throw.
    ASSERT_GE(sent.size(), row22.size());
    EXPECT_EQ(sent.substr(sent.size() - row22.size()), row22);
    // Nothing ever reaches column 80 or rows 23 to 25.
    EXPECT_EQ(sent.find(";80f"), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[23;"), std::string::npos);
}

TEST_F(TitleFrame, Row1BlankKeepsTheColoursThenCurrent) {
    // A background other than black is needed, since a blank shows only its background. Cell (1,
    // 1) must keep the 3, while the blank below it is already drawn on black.
    door_set_colours(14, 3);
    draw_title_frame();
    EXPECT_EQ(seen_on(local_screen, 1, 1).bg, 3);
    EXPECT_EQ(seen_on(local_screen, 1, 2).bg, 0);
}

} // namespace
