// Pictures for the screen tests: the cells a test expects, written from the
// screen's own description, compared with the local screen model; and a clock
// that keeps a snapshot of both sides at every pause.
#pragma once

#include "tests/support/fakes.h"
#include "tests/support/vterm_harness.h"
#include "door/console/console_pause.h"
#include "platform/clock.h"
#include "platform/line.h"
#include "platform/pure/local_screen.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr int any_colour = -1;

struct Want {
    uint8_t ch = ' ';
    int fg = any_colour; // 0-15; any_colour where only the character matters (a blank)
    int bg = 0;          // 0-7
};

// What a cell shows, on either side.
struct Seen {
    uint8_t ch;
    int fg, bg;
};

struct WantScreen {
    Want cells[screen_rows][screen_columns];

    Want& at(int x, int y) { return cells[y - 1][x - 1]; }
    const Want& at(int x, int y) const { return cells[y - 1][x - 1]; }
    // Text from column x on, all in one colour.
    void put(int x, int y, std::string_view text, int fg, int bg = 0) {
        for (std::size_t i = 0; i < text.size(); ++i)
            at(x + static_cast<int>(i), y) = {static_cast<uint8_t>(text[i]), fg, bg};
    }
    void fill(int x, int y, int count, char ch, int fg, int bg = 0) {
        put(x, y, std::string(static_cast<std::size_t>(count), ch), fg, bg);
    }
    // A whole row (or a stretch of it) of blanks whose foreground does not matter.
    void blank(int x, int y, int count, int bg = 0) { fill(x, y, count, ' ', any_colour, bg); }
};

inline Seen seen_on(const LocalScreen& screen, int x, int y) {
    const ScreenCell& c = screen.at(x, y);
    return {c.ch, c.attr & 0x0F, (c.attr >> 4) & 0x07};
}

// The differences over the given rectangle, at most a few, readable; empty
// when the picture is as wanted.
inline std::string picture_differences(const WantScreen& want,
                                       const std::function<Seen(int, int)>& seen, int first_row = 1,
                                       int last_row = screen_rows, int first_column = 1,
                                       int last_column = screen_columns) {
    std::string report;
    int shown = 0;
    for (int y = first_row; y <= last_row; ++y)
        for (int x = first_column; x <= last_column; ++x) {
            const Want& w = want.at(x, y);
            const Seen s = seen(x, y);
            if (s.ch == w.ch && s.bg == w.bg && (w.fg == any_colour || s.fg == w.fg)) continue;
            if (++shown > 8) return report + "...\n";
            char line[128];
            std::snprintf(line, sizeof line,
                          "column %d row %d: want %02X fg %d bg %d, seen %02X fg %d bg %d\n", x, y,
                          w.ch, w.fg, w.bg, s.ch, s.fg, s.bg);
            report += line;
        }
    return report;
}

inline std::string local_differences(const WantScreen& want, const LocalScreen& screen,
                                     int first_row = 1, int last_row = screen_rows,
                                     int first_column = 1, int last_column = screen_columns) {
    return picture_differences(
        want, [&](int x, int y) { return seen_on(screen, x, y); }, first_row, last_row,
        first_column, last_column);
}

inline Seen seen_on(const VtermHarness& terminal, int x, int y) {
    const VtermCell c = terminal.cell(x, y);
    return {c.ch, c.fg, c.bg};
}

inline std::string caller_differences(const WantScreen& want, const VtermHarness& terminal,
                                      int first_row = 1, int last_row = screen_rows,
                                      int first_column = 1, int last_column = screen_columns) {
    return picture_differences(
        want, [&](int x, int y) { return seen_on(terminal, x, y); }, first_row, last_row,
        first_column, last_column);
}

// Everything sent to the caller so far.
inline const std::string& caller_stream() {
    line_flush_output();
    return fake_line.sent;
}

// A fake clock that also keeps, at every pause, the local picture and the
// caller's stream as they stand: delay_ms sends the queued output first, so
// the stream is what the caller sees during the pause.
struct PauseSnapshot {
    unsigned ms;
    LocalScreen local;
    std::string stream;
};

inline std::vector<PauseSnapshot>& pause_snapshots() {
    static std::vector<PauseSnapshot> snapshots;
    return snapshots;
}

inline void snapshot_sleep(unsigned ms) {
    pause_snapshots().push_back({ms, local_screen, fake_line.sent});
    fake_clock_device.sleep_ms(ms);
}

inline const Clock snapshot_clock = {[] { return fake_clock_device.time_of_day(); }, snapshot_sleep,
                                     [] { return fake_clock_device.monotonic_ms(); }};

// fakes_install, with the snapshot clock in place of the plain fake one.
inline void fakes_install_with_snapshots() {
    fakes_install();
    pause_snapshots().clear();
    clock_use(&snapshot_clock);
}
