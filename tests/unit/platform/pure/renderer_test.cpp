// The renderer against a real terminal emulator: whatever the terminal showed
// before, after the renderer's bytes it shows the wanted picture exactly.
#include "tests/support/vterm_harness.h"
#include "platform/pure/cp437.h"
#include "platform/pure/terminal_render.h"

#include <gtest/gtest.h>

#include <vterm.h>
#include <algorithm>

#include <random>

namespace {

using Random = std::mt19937;

// Both ends are included, and low must not exceed high. Every call moves the generator on, so
// adding or reordering draws changes all later pictures of a seed.
int draw(Random& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

ScreenCell random_cell(Random& rng) {
    return {static_cast<uint8_t>(draw(rng, 0, 255)), static_cast<uint8_t>(draw(rng, 0, 255))};
}

LocalScreen random_picture(Random& rng) {
    LocalScreen s;
    for (auto& row : s.cells)
        for (auto& cell : row)
            cell = random_cell(rng);
    // Cursor positions count from 1, unlike the indexes of the cells array.
    s.cursor_x = draw(rng, 1, screen_columns);
    s.cursor_y = draw(rng, 1, screen_rows);
    s.cursor_shape = draw(rng, 0, 1) ? CursorShape::hidden : CursorShape::underline;
    s.bells = static_cast<unsigned>(draw(rng, 0, 3));
    return s;
}

// A picture a little changed from another, as a door's frames are: single
// cells, short runs with one attribute, whole rows, and the cursor.
LocalScreen changed_picture(Random& rng, const LocalScreen& from) {
    LocalScreen s = from;
    int changes = draw(rng, 0, 40);
    for (int i = 0; i < changes; ++i) {
        int x = draw(rng, 1, screen_columns), y = draw(rng, 1, screen_rows);
        // One run in three is a single cell. The others end by column 80: from x = 75 the length
        // is at most 6, which covers columns 75 to 80.
        int length = draw(rng, 0, 2) == 0 ? 1 : draw(rng, 1, 81 - x);
        ScreenCell cell = random_cell(rng);
        // With one attribute the run changes only its characters, which lets the renderer keep a
        // colour; otherwise every cell brings its own.
        bool same_attribute = draw(rng, 0, 1) == 0;
        for (int k = 0; k < length; ++k) {
            s.at(x + k, y) = cell;
            if (!same_attribute)
                cell = random_cell(rng);
            else
                cell.ch = static_cast<uint8_t>(draw(rng, 0, 255));
        }
    }
    if (draw(rng, 0, 2) == 0) {
        s.cursor_x = draw(rng, 1, screen_columns);
        s.cursor_y = draw(rng, 1, screen_rows);
    }
    if (draw(rng, 0, 3) == 0)
        s.cursor_shape =
            s.cursor_shape == CursorShape::hidden ? CursorShape::underline : CursorShape::hidden;
    // Bells are a running count, not a flag, so a change only ever adds to it.
    s.bells += static_cast<unsigned>(draw(rng, 0, 1));
    return s;
}

void expect_shows(const VtermHarness& terminal, const LocalScreen& s) {
    // An empty text from the comparison means no difference. The assertion leaves only this
    // helper, so a caller that must stop has to ask HasFatalFailure.
    ASSERT_EQ(vterm_compare(terminal, s, 1, screen_rows, CellCompare::exact), "");
    EXPECT_EQ(terminal.cursor_x(), s.cursor_x);
    EXPECT_EQ(terminal.cursor_y(), s.cursor_y);
    bool visible = s.cursor_shape == CursorShape::underline;
    EXPECT_EQ(terminal.modes().cursor_visible, visible);
    // The shape is compared only while the cursor is visible.
    if (visible) {
        EXPECT_EQ(terminal.modes().cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    }
}

TEST(Renderer, RandomPairsOfPicturesShowExactly) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random rng(seed);
        LocalScreen a = random_picture(rng);
        // Odd seeds test a small difference, even seeds a jump to an unrelated picture.
        LocalScreen b = seed % 2 ? changed_picture(rng, a) : random_picture(rng);
        VtermHarness terminal;
        // Half the runs take the terminal as the door does: autowrap off.
        if (seed % 3 == 0) terminal.feed_utf8(terminal_take_sequence);
        terminal.feed_utf8(terminal_render(nullptr, a));
        expect_shows(terminal, a);
        // Taken after the first frame, so that bells rung by it are not charged to the second.
        unsigned bells_before = terminal.modes().bells;
        terminal.feed_utf8(terminal_render(&a, b));
        expect_shows(terminal, b);
        // An unrelated picture may hold fewer bells than the one before. The unsigned difference
        // would then wrap to a huge number, so that case expects none.
        EXPECT_EQ(terminal.modes().bells - bells_before,
                  b.bells > a.bells ? std::min(b.bells - a.bells, max_bells_a_frame) : 0u);
    }
}

TEST(Renderer, ASequenceOfSmallChangesStaysInStep) {
    Random rng(7);
    LocalScreen shown = random_picture(rng);
    VtermHarness terminal;
    terminal.feed_utf8(terminal_render(nullptr, shown));
    // One terminal lives through all frames, so an error left behind by one difference shows up in
    // a later comparison.
    for (int frame = 0; frame < 200; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        LocalScreen next = changed_picture(rng, shown);
        terminal.feed_utf8(terminal_render(&shown, next));
        expect_shows(terminal, next);
        // Once the terminal is out of step, all later frames would only repeat the failure.
        if (HasFatalFailure()) return;
        shown = next;
    }
}

TEST(Renderer, IdenticalPicturesSendNothing) {
    Random rng(3);
    for (int i = 0; i < 5; ++i) {
        LocalScreen a = random_picture(rng);
        EXPECT_EQ(terminal_render(&a, a), "");
    }
    LocalScreen blank;
    EXPECT_EQ(terminal_render(&blank, blank), "");
}

TEST(Renderer, NoCellReachesTheTerminalAsAControlByte) {
    LocalScreen a, b;
    // The 2000 cells run through every character byte, and since 7 is odd, i * 7 % 256 runs
    // through every attribute too. The second picture has 255 minus the character, which never
    // equals it, so every cell must be redrawn: cell 27 goes from 27 to 228.
    for (int i = 0; i < screen_rows * screen_columns; ++i) {
        ScreenCell cell{static_cast<uint8_t>(i % 256), static_cast<uint8_t>(i * 7 % 256)};
        a.cells[i / screen_columns][i % screen_columns] = cell;
        b.cells[i / screen_columns][i % screen_columns] = {static_cast<uint8_t>(255 - i % 256),
                                                           cell.attr};
    }
    b.bells = 2;
    b.cursor_shape = CursorShape::hidden;
    for (const std::string& bytes : {terminal_render(nullptr, a), terminal_render(&a, b)}) {
        for (char c : bytes) {
            auto byte = static_cast<uint8_t>(c);
            // Only ESC and BEL may appear below 0x20; a carriage return or line feed would fail
            // here too.
            if (byte < 0x20) {
                EXPECT_TRUE(byte == 0x1B || byte == '\a') << "byte " << int(byte);
            }
            EXPECT_NE(byte, 0x7F);
        }
        // C1 controls are looked for in decoded characters, not bytes, because UTF-8 uses the same
        // values inside glyphs: U+2500 is sent as E2 94 80.
        for (char32_t cp : utf8_decode(bytes))
            EXPECT_FALSE(cp >= 0x80 && cp <= 0x9F) << "C1 " << static_cast<unsigned>(cp);
    }
    EXPECT_TRUE(terminal_render(&a, b).ends_with("\a\a")); // two new bells, two BELs
    b.bells = 1000;
    const std::string flood = terminal_render(&a, b);
    EXPECT_EQ(std::count(flood.begin(), flood.end(), '\a'), max_bells_a_frame)
        << "a flood of bells rings only a few";
}

TEST(Renderer, FullPicturesStaySmall) {
    // Box drawing in one colour: every cell a three-byte glyph.
    LocalScreen boxes;
    for (auto& row : boxes.cells)
        for (auto& cell : row)
            cell = {0xC4, 0x1E};
    std::string full = terminal_render(nullptr, boxes);
    // The limit is 25 rows of 80 three-byte glyphs with 8 spare bytes each, and 64 more for the
    // frame: 6264 bytes. With one-byte blanks the same sum gives 2264.
    EXPECT_LE(full.size(), 25u * (80 * 3 + 8) + 64);
    LocalScreen blank;
    EXPECT_LE(terminal_render(nullptr, blank).size(), 25u * (80 + 8) + 64);
    // One changed cell costs a cursor move, a colour and the glyph.
    LocalScreen one = boxes;
    one.at(40, 12) = {'X', 0x4F};
    EXPECT_LE(terminal_render(&boxes, one).size(), 40u);
}

TEST(Renderer, ColumnEightyOfTheLastRowNeverScrolls) {
    LocalScreen a;
    // Neighbouring rows carry different digits, so a scroll by even one line would show in the
    // comparison.
    for (int y = 1; y <= screen_rows; ++y)
        for (int x = 1; x <= screen_columns; ++x)
            a.at(x, y) = {static_cast<uint8_t>('0' + y % 10), 0x07};
    a.at(80, 25) = {'#', 0x1F};
    a.cursor_x = 80;
    a.cursor_y = 25;
    // With autowrap on, a glyph in column 80 leaves a wrap pending, and the next glyph printed
    // without a cursor move would scroll the screen. Both modes must end in the same picture.
    for (bool autowrap_off : {false, true}) {
        SCOPED_TRACE(autowrap_off ? "autowrap off" : "autowrap on");
        VtermHarness terminal;
        if (autowrap_off) terminal.feed_utf8(terminal_take_sequence);
        terminal.feed_utf8(terminal_render(nullptr, a));
        // The difference touches the first and the last cell, while the wanted cursor stays on the
        // last.
        LocalScreen b = a;
        b.at(80, 25) = {'%', 0x2E};
        b.at(1, 1) = {'!', 0x07};
        terminal.feed_utf8(terminal_render(&a, b));
        expect_shows(terminal, b);
    }
}

} // namespace

namespace {

// Every operation of the screen model, with random arguments.
void random_operation(Random& rng, LocalScreen& s) {
    switch (draw(rng, 0, 10)) {
    case 0:
        local_screen_put(s, static_cast<uint8_t>(draw(rng, 0, 255)));
        break;
    case 1:
        // The index picks one of the four control characters and never reaches the closing zero of
        // the literal.
        local_screen_put(s, static_cast<uint8_t>("\r\n\b\a"[draw(rng, 0, 3)]));
        break;
    case 2:
        local_screen_write(s, "ab\r\ncd");
        break;
    case 3:
        // The ranges go one past the picture on each side, so positions outside it are tried as
        // well.
        local_screen_goto(s, draw(rng, 0, 81), draw(rng, 0, 26));
        break;
    case 4:
        local_screen_clear_eol(s);
        break;
    case 5:
        // Clearing happens in about one of 21 picks, and the reset below in one of 51, so the
        // screen keeps content for the other operations to change.
        if (draw(rng, 0, 20) == 0) local_screen_clear_window(s);
        break;
    case 6:
        local_screen_set_window(s, draw(rng, 1, 3), draw(rng, 20, 25));
        break;
    case 7:
        local_screen_set_foreground(s, static_cast<uint8_t>(draw(rng, 0, 31)));
        local_screen_set_background(s, static_cast<uint8_t>(draw(rng, 0, 7)));
        break;
    case 8:
        local_screen_set_cursor_shape(s, draw(rng, 0, 1) ? CursorShape::hidden
                                                         : CursorShape::underline);
        break;
    case 9:
        // Writes a cell directly through at, without a local_screen function; such a change must
        // be counted too.
        s.at(draw(rng, 1, screen_columns), draw(rng, 1, screen_rows)) = random_cell(rng);
        break;
    default:
        if (draw(rng, 0, 50) == 0) local_screen_reset(s);
    }
}

} // namespace

TEST(Renderer, EveryChangeItWouldDrawIsCounted) {
    // The sysop's terminal and the monitor skip the renderer while the count
    // stands: a change left uncounted would never be drawn.
    Random rng(11);
    LocalScreen s;
    int uncounted = 0;
    for (int step = 0; step < 20000; ++step) {
        // The copy is taken anew for each step, so a missed count is caught at the operation that
        // caused it and cannot be hidden by a later one.
        const LocalScreen before = s;
        random_operation(rng, s);
        // Only one direction is an error: a count that moves without a visible change costs a
        // needless render, but a visible change under the same count is lost.
        if (s.changes == before.changes && !terminal_render(&before, s).empty()) ++uncounted;
    }
    EXPECT_EQ(uncounted, 0);
}
