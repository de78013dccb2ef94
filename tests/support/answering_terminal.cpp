/*
 * Plays the caller's terminal by polling: each look() feeds the emulator the bytes not yet drawn
 * and sends back or holds its answers. The waits call look() repeatedly, and a late terminal needs
 * that, since held answers leave only in a later look().
 */
#include "tests/support/answering_terminal.h"

#include "platform/pure/local_screen.h"

#include <algorithm>
#include <chrono>
#include <thread>

void AnsweringTerminal::look() {
    const auto now = std::chrono::steady_clock::now();
    // Stands before the early return below, so due answers go out even when the door sends nothing
    // new.
    if (!held_.empty() && now >= held_due_) {
        answered_ += held_;
        run_.send(E2eSide::caller, held_);
        held_.clear();
    }
    const std::string& received = run_.received(E2eSide::caller);
    const std::string_view fresh = std::string_view(received).substr(drawn_);
    drawn_ = received.size();
    if (fresh.empty()) return;
    if (kind_ == TerminalKind::utf8)
        screen_.feed_utf8(fresh);
    else
        screen_.feed_caller_bytes(fresh);
    const std::string answers = screen_.take_answers();
    if (kind_ == TerminalKind::silent_cp437 || answers.empty()) return;
    if (kind_ == TerminalKind::late_cp437) {
        // Only the first held answer sets the time: with 1500 ms, answers at 0 and 1000 both leave
        // from 1500 on.
        if (held_.empty()) held_due_ = now + std::chrono::milliseconds(late_ms_);
        held_ += answers;
        return;
    }
    answered_ += answers;
    run_.send(E2eSide::caller, answers);
}

bool AnsweringTerminal::wait_for(const std::function<bool(const VtermHarness&)>& done,
                                 int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        look();
        if (done(screen_)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        // Tested after a look, so even a zero timeout checks the screen once.
        if (left <= 0) return false;
        const std::size_t before = run_.received(E2eSide::caller).size();
        // Wakes on the next bytes; false when none can come any more.
        if (!run_.wait_for(
                E2eSide::caller, [before](const std::string& data) { return data.size() > before; },
                static_cast<int>(std::min<long long>(left, 200))) &&
            run_.received(E2eSide::caller).size() == before) {
            // Bytes that arrived between the last look and taking the size do not end the wait;
            // this look draws them.
            look();
            if (done(screen_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the door has gone quiet
        }
    }
}

bool AnsweringTerminal::wait_for_row_text(int y, const std::string& utf8_text, int timeout_ms) {
    return wait_for(
        [&](const VtermHarness& s) {
            // The text may start in any column; an empty text matches at once.
            return s.utf8_text(1, y, screen_columns).find(utf8_text) != std::string::npos;
        },
        timeout_ms);
}
