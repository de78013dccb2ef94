// The look-alike table: Latin-1 Supplement, Latin Extended-A, the Romanian
// comma-below letters, and common punctuation.
#include "platform/pure/look_alikes.h"

#include <algorithm>
#include <iterator>

namespace {

// Latin Extended-A, U+0100 to U+017F, one base letter each; the four
// characters marked "?" here are spelled out in the list below instead.
constexpr std::string_view extended_a =
    "AaAaAaCcCcCcCcDd"  // 0100: macron, breve, ogonek; the C's acute to caron; D caron
    "DdEeEeEeEeEeGgGg"  // 0110: D stroke; the E's; G circumflex, breve
    "GgGgHhHhIiIiIiIi"  // 0120: G dot, cedilla; H; the I's
    "Ii??JjKkkLlLlLlL"  // 0130: I dot, dotless i, IJ ij; J; K; kra; the L's
    "lLlNnNnNn?NnOoOo"  // 0140: L middle dot, L stroke; the N's, 'n; eng; O macron, breve
    "Oo??RrRrRrSsSsSs"  // 0150: O double acute, OE oe; the R's; the S's
    "SsTtTtTtUuUuUuUu"  // 0160: S caron; the T's; the U's
    "UuUuWwYyYZzZzZzs"; // 0170: U double acute, ogonek; W, Y circumflex; Y diaeresis; the Z's; long
                        // s

struct LookAlike {
    char32_t code_point;
    std::string_view text;
};

// Sorted by code point for a binary search.
constexpr LookAlike spelled[] = {
    {0x00A6, "|"},   {0x00A8, "\""}, {0x00A9, "(c)"}, {0x00AD, "-"},    {0x00AE, "(r)"},
    {0x00AF, "-"},   {0x00B3, "3"},  {0x00B4, "'"},   {0x00B8, ","},    {0x00B9, "1"},
    {0x00BE, "3/4"}, {0x00C0, "A"},  {0x00C1, "A"},   {0x00C2, "A"},    {0x00C3, "A"},
    {0x00C8, "E"},   {0x00CA, "E"},  {0x00CB, "E"},   {0x00CC, "I"},    {0x00CD, "I"},
    {0x00CE, "I"},   {0x00CF, "I"},  {0x00D0, "D"},   {0x00D2, "O"},    {0x00D3, "O"},
    {0x00D4, "O"},   {0x00D5, "O"},  {0x00D7, "x"},   {0x00D8, "O"},    {0x00D9, "U"},
    {0x00DA, "U"},   {0x00DB, "U"},  {0x00DD, "Y"},   {0x00DE, "Th"},   {0x00E3, "a"},
    {0x00F0, "d"},   {0x00F5, "o"},  {0x00F8, "o"},   {0x00FD, "y"},    {0x00FE, "th"},
    {0x0132, "IJ"},  {0x0133, "ij"}, {0x0149, "'n"},  {0x0152, "OE"},   {0x0153, "oe"},
    {0x0218, "S"},   {0x0219, "s"},  {0x021A, "T"},   {0x021B, "t"},    {0x02BC, "'"},
    {0x02C6, "^"},   {0x02DC, "~"},  {0x2010, "-"},   {0x2011, "-"},    {0x2012, "-"},
    {0x2013, "-"},   {0x2014, "-"},  {0x2015, "-"},   {0x2016, "|"},    {0x2018, "'"},
    {0x2019, "'"},   {0x201A, ","},  {0x201B, "'"},   {0x201C, "\""},   {0x201D, "\""},
    {0x201E, "\""},  {0x201F, "\""}, {0x2020, "+"},   {0x2021, "+"},    {0x2022, "\xF9"},
    {0x2024, "."},   {0x2025, ".."}, {0x2026, "..."}, {0x2027, "\xFA"}, {0x2032, "'"},
    {0x2033, "\""},  {0x2039, "<"},  {0x203A, ">"},   {0x2044, "/"},    {0x20AC, "EUR"},
    {0x2122, "TM"},  {0x2212, "-"},
};

static_assert(std::is_sorted(std::begin(spelled), std::end(spelled),
                             [](const LookAlike& a, const LookAlike& b) {
                                 return a.code_point < b.code_point;
                             }));

} // namespace

std::string_view cp437_look_alike(char32_t c) {
    if (c >= 0x0100 && c <= 0x017F && extended_a[c - 0x0100] != '?')
        return extended_a.substr(c - 0x0100, 1);
    const auto it =
        std::lower_bound(std::begin(spelled), std::end(spelled), c,
                         [](const LookAlike& e, char32_t v) { return e.code_point < v; });
    if (it == std::end(spelled) || it->code_point != c) return {};
    return it->text;
}
