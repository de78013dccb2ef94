/*
 * Collects a row's glyph bytes cell by cell, columns and rows counted from 1.
 */
#include "tests/support/screen_text.h"

std::string screen_row_text(const LocalScreen& screen, int y, int x, int count) {
    std::string text;
    for (int column = x; column < x + count; ++column)
        text += static_cast<char>(screen.at(column, y).ch);
    return text;
}

std::string screen_row_text(const VtermHarness& terminal, int y, int x, int count) {
    std::string text;
    for (int column = x; column < x + count; ++column)
        text += static_cast<char>(terminal.cell(column, y).ch);
    return text;
}

std::string without_trailing_blanks(std::string text) {
    // For an all-blank text the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}
