// The glyphs of a screen row as text, from the local screen model or from a
// terminal emulator's cells, for tests that look for words on a screen.
#pragma once

#include "tests/support/vterm_harness.h"
#include "platform/pure/local_screen.h"

#include <string>

// The CP437 bytes of count cells from column x of row y, blanks kept.
std::string screen_row_text(const LocalScreen& screen, int y, int x = 1,
                            int count = screen_columns);
std::string screen_row_text(const VtermHarness& terminal, int y, int x = 1,
                            int count = screen_columns);

// The text with its trailing blanks removed.
std::string without_trailing_blanks(std::string text);
