// The caller's terminal over a whole run: what the door sends is drawn by a
// real terminal emulator, read as UTF-8 or as CP437 glyphs (one cell per
// byte), and what the terminal answers (its cursor-position reports, from
// its own cursor) goes back to the door. A silent one answers nothing.
#pragma once

#include "tests/support/e2e_runner.h"
#include "tests/support/vterm_harness.h"

#include <chrono>
#include <functional>
#include <string>

enum class TerminalKind {
    utf8,
    cp437,
    silent_cp437, // answers nothing
    late_cp437,   // answers, but only late_ms after the question came
};

class AnsweringTerminal {
  public:
    AnsweringTerminal(E2eRun& run, TerminalKind kind, int late_ms = 1500)
        : run_(run), kind_(kind), late_ms_(late_ms) {}

    // Draws what has come since the last look and sends the answers back.
    void look();
    // Looks until the predicate holds for the screen, or the bound passes
    // (false) or the door can send nothing more (false).
    bool wait_for(const std::function<bool(const VtermHarness&)>& done, int timeout_ms = 10000);
    // Until the screen shows text somewhere on row y.
    bool wait_for_row_text(int y, const std::string& utf8_text, int timeout_ms = 10000);

    VtermHarness& screen() { return screen_; }
    // The bytes the terminal sent back, all of them.
    const std::string& answered() const { return answered_; }

  private:
    E2eRun& run_;
    TerminalKind kind_;
    int late_ms_;
    VtermHarness screen_;
    std::string held_; // a late terminal's answers, and when they are due
    std::chrono::steady_clock::time_point held_due_{};
    std::size_t drawn_ = 0;
    std::string answered_;
};
