// The door's promise that the caller and the sysop see the same thing: random
// console operations go through the real console output; the bytes the
// caller receives are fed into a real terminal emulator, whose rows 1-24 must
// equal the local screen model after every operation.
//
// The operations follow the rules a painter follows, which are where the two
// sides are allowed to differ: after a clear or a position outside the window
// (the local cursor stays, the caller's moves; ESC[2J does not home the
// caller's cursor) the painter positions the cursor inside the window before
// it writes; text never runs into column 80 of row 24 (the local window
// scrolls there, a 25-row terminal does not); and after text that ended in
// column 80 (the caller's terminal defers the wrap) it positions the cursor
// before clearing to the end of the line.
#include "tests/support/fakes.h"
#include "tests/support/vterm_harness.h"
#include "door/console/console_output.h"
#include "platform/line.h"
#include "platform/pure/local_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Random = std::mt19937;

int draw(Random& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// Text bytes both sides draw as glyphs: all but ESC and the four bytes that
// both sides treat as controls (CR, LF, BS, BEL).
uint8_t text_byte(Random& rng) {
    for (;;) {
        auto b = static_cast<uint8_t>(draw(rng, 0, 255));
        if (b != 0x1B && b != '\r' && b != '\n' && b != '\b' && b != '\a') return b;
    }
}

// Where the painter stands: whether both cursors are known to agree.
struct Painter {
    bool placed = false;       // both cursors at the same place inside the window
    bool wrap_pending = false; // text ended in column 80: the caller's wrap is still to come
};

// One random console operation; returns what it did, for the failure message.
std::string random_operation(Random& rng, Painter& p) {
    char what[64];
    int kind = draw(rng, 0, p.placed ? 9 : 6);
    switch (kind) {
    case 0: {
        int n = draw(rng, 0, 40);
        door_set_foreground(static_cast<uint8_t>(n));
        std::snprintf(what, sizeof what, "door_set_foreground(%d)", n);
        return what;
    }
    case 1: {
        int n = draw(rng, 0, 10);
        door_set_background(static_cast<uint8_t>(n));
        std::snprintf(what, sizeof what, "door_set_background(%d)", n);
        return what;
    }
    case 2: {
        int f = draw(rng, 0, 35), b = draw(rng, 0, 9);
        door_set_colours(static_cast<uint8_t>(f), static_cast<uint8_t>(b));
        std::snprintf(what, sizeof what, "door_set_colours(%d, %d)", f, b);
        return what;
    }
    case 3:
    case 4: {
        int x = draw(rng, 1, 80), y = draw(rng, 1, 24);
        door_goto(x, y);
        p = {true, false};
        std::snprintf(what, sizeof what, "door_goto(%d, %d)", x, y);
        return what;
    }
    case 5: {
        // Outside the window: column 0 or beyond 80, row 0 or 25.
        int x = draw(rng, 1, 80), y = draw(rng, 1, 24);
        switch (draw(rng, 0, 3)) {
        case 0:
            x = 0;
            break;
        case 1:
            x = draw(rng, 81, 200);
            break;
        case 2:
            y = 0;
            break;
        default:
            y = 25;
            break;
        }
        door_goto(x, y);
        p = {false, false};
        std::snprintf(what, sizeof what, "door_goto(%d, %d) outside the window", x, y);
        return what;
    }
    case 6:
        door_clear_screen();
        p = {false, false};
        return "door_clear_screen()";
    case 7:
        if (p.wrap_pending) {
            door_goto(local_screen.cursor_x, local_screen.cursor_y);
            p.wrap_pending = false;
        }
        door_clear_eol();
        return "door_clear_eol()";
    default: {
        // Up to the cell before column 80 of row 24.
        int cell = (local_screen.cursor_y - 1) * screen_columns + local_screen.cursor_x - 1;
        int room = 24 * screen_columns - 1 - cell;
        int length = std::min(draw(rng, 1, draw(rng, 0, 3) == 0 ? 200 : 20), room);
        if (length <= 0) return "nothing (no room)";
        std::string text;
        for (int i = 0; i < length; ++i)
            text += static_cast<char>(text_byte(rng));
        door_write(text);
        p.wrap_pending = (cell + length) % screen_columns == 0;
        std::snprintf(what, sizeof what, "door_write of %d bytes", length);
        return what;
    }
    }
}

std::vector<unsigned> contract_seeds() {
    std::vector<unsigned> seeds = {1, 2, 3, 4, 5, 1987, 20250101, 0xC0FFEE};
    if (const char* extra = std::getenv("VARNEL_CONTRACT_SEED"))
        seeds.push_back(static_cast<unsigned>(std::strtoul(extra, nullptr, 0)));
    return seeds;
}

class ConsoleContract : public ::testing::Test {
  protected:
    void SetUp() override { fakes_install(); }
    void TearDown() override { fakes_remove(); }
};

TEST_F(ConsoleContract, TheCallerSeesTheLocalScreen) {
    for (unsigned seed : contract_seeds()) {
        std::printf("contract seed %u\n", seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        fakes_install();
        Random rng(seed);
        VtermHarness caller;
        Painter painter;
        std::size_t fed = 0;
        std::vector<std::string> done;
        for (int step = 0; step < 400; ++step) {
            done.push_back(random_operation(rng, painter));
            line_flush_output();
            caller.feed_caller_bytes(std::string_view(fake_line.sent).substr(fed));
            fed = fake_line.sent.size();
            std::string difference =
                vterm_compare(caller, local_screen, 1, 24, CellCompare::as_seen);
            if (painter.placed && !painter.wrap_pending &&
                (caller.cursor_x() != local_screen.cursor_x ||
                 caller.cursor_y() != local_screen.cursor_y))
                difference += "cursors differ: caller (" + std::to_string(caller.cursor_x()) +
                              ", " + std::to_string(caller.cursor_y()) + "), local (" +
                              std::to_string(local_screen.cursor_x) + ", " +
                              std::to_string(local_screen.cursor_y) + ")\n";
            if (!difference.empty()) {
                std::string last;
                for (std::size_t i = done.size() > 8 ? done.size() - 8 : 0; i < done.size(); ++i)
                    last += "  " + done[i] + "\n";
                FAIL() << "after step " << step << ":\n"
                       << difference << "last operations:\n"
                       << last << "caller:\n"
                       << caller.dump(1, 24) << "local:\n"
                       << local_screen_dump(local_screen, 1, 24);
            }
        }
    }
}

} // namespace
