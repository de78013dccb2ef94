// Look-alikes for letters that CP437 has no glyph for: the base letter
// without its mark (Ł as L, ż as z, ø as o), ligatures and a few signs
// spelled out (œ as oe, Þ as Th, … as ...), and the curly quotes and dashes
// as their plain forms. A look-alike may take more than one column.
#pragma once

#include <string_view>

// The CP437 text a character is shown as where CP437 lacks it, or an empty
// view when nothing fits. Characters that CP437 has are not in the table:
// ask the glyph table first.
std::string_view cp437_look_alike(char32_t code_point);
