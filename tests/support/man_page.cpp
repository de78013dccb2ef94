/*
 * Reads a roff manual page into tagged items and running text, and collects the string literals of
 * the program's sources. On the page side, man_page_read goes line by line and sends text through
 * font_line and decode, which turn escapes into runs of one font; markup they don't know is noted
 * in problems. On the source side, source_literals lists the files, blanks their comments, joins
 * neighbouring literals and drops those that excluded_context turns down. man_normal reduces any
 * text to single-spaced printable ASCII.
 */
#include "tests/support/man_page.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

// A file that can't be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// --- the roff reader -------------------------------------------------------

struct Escapes {
    // The name as it stands after \( or between \[ and ].
    std::string_view name;
    // Its replacement, in UTF-8 where ASCII has no such character.
    std::string_view text;
};
// The special characters the page may use; any other is a problem.
constexpr Escapes special_characters[] = {
    {"dq", "\""},
    {"aq", "'"},
    {"bu", "\xE2\x80\xA2"},
    {"br", "\xE2\x94\x82"},
    {"em", "\xE2\x80\x94"},
    {"en", "\xE2\x80\x93"},
    {"rs", "\\"},
    {"ti", "~"},
    {"ha", "^"},
    {"lq", "\xE2\x80\x9C"},
    {"rq", "\xE2\x80\x9D"},
    {"12", "\xC2\xBD"},
};

// Only italic is told apart; bold and roman both count as not italic.
struct FontState {
    bool italic = false;
    // The font before the last change, which \fP returns to.
    bool previous = false;
};

// Extends the last run when the font is the same, so neighbouring runs differ in font and none is
// empty.
void add_run(std::vector<ManRun>& runs, std::string text, bool italic) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().italic == italic)
        runs.back().text += text;
    else
        runs.push_back({std::move(text), italic});
}

// An unknown font is noted and the current one stays in force. Because each change also saves the
// font it leaves, \fP swaps the two: in \fIx\fPy\fPz, x is italic, y is not and z is italic again.
void set_font(FontState& font, char f, std::vector<std::string>& problems) {
    bool italic = font.italic;
    if (f == 'I')
        italic = true;
    else if (f == 'B' || f == 'R')
        italic = false;
    else if (f == 'P')
        italic = font.previous;
    else
        problems.push_back(std::string("font \\f") + f);
    font.previous = font.italic;
    font.italic = italic;
}

// Resolves the escapes of one piece of text in the font given.
void decode(std::string_view in, FontState& font, std::vector<ManRun>& runs,
            std::vector<std::string>& problems) {
    std::string text;
    // Hands over the text gathered so far in the font that was in force while it was read.
    auto flush = [&] {
        add_run(runs, text, font.italic);
        text.clear();
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as a character.
        if (in[i] != '\\' || i + 1 == in.size()) {
            text += in[i];
            continue;
        }
        // The escapes \&, \c, \| and \^ are accepted but add nothing to the text.
        const char e = in[++i];
        if (e == 'f') {
            // Must come before set_font, or the text already gathered would get the new font.
            flush();
            char f = i + 1 < in.size() ? in[++i] : '?';
            if (f == '[') {
                // Takes the bracketed form \f[I], with a name of one letter. A longer name or a
                // lost bracket becomes '?', which set_font reports. The index is left on the
                // bracket, and the loop steps over it.
                std::size_t end = in.find(']', i);
                f = end == i + 2 ? in[i + 1] : '?';
                i = end == std::string_view::npos ? in.size() : end;
            }
            set_font(font, f, problems);
        } else if (e == '-') {
            text += '-';
        } else if (e == 'e' || e == '\\') {
            text += '\\';
        } else if (e == ' ' || e == '~') {
            text += ' ';
        } else if (e == '&' || e == 'c' || e == '|' || e == '^') {
        } else if (e == '(' || e == '[') {
            std::string name;
            // \(em and \[em] both look up "em": the first form has exactly two characters, the
            // second runs to the bracket.
            if (e == '(') {
                name = std::string(in.substr(i + 1, 2));
                i += 2;
            } else {
                std::size_t end = in.find(']', i);
                name = std::string(in.substr(i + 1, end - i - 1));
                i = end == std::string_view::npos ? in.size() : end;
            }
            auto known = std::find_if(std::begin(special_characters), std::end(special_characters),
                                      [&](const Escapes& s) { return s.name == name; });
            if (known != std::end(special_characters))
                text += known->text;
            else
                problems.push_back("special character " + name);
        } else {
            problems.push_back(std::string("escape \\") + e);
        }
    }
    flush();
}

// The arguments of a request line: blanks separate them, "..." groups, and
// "" inside quotes is one quote.
std::vector<std::string> request_arguments(std::string_view rest) {
    // From foo "a ""b"" c" d come three arguments: foo, a "b" c, and d. A pair of quotes standing
    // alone gives an empty argument, an unclosed quote runs to the end of the line, and a quote
    // inside an unquoted word is an ordinary character.
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ')
            ++i;
        if (i == rest.size()) break;
        std::string arg;
        if (rest[i] == '"') {
            ++i;
            while (i < rest.size()) {
                if (rest[i] == '"') {
                    if (i + 1 < rest.size() && rest[i + 1] == '"') {
                        arg += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                arg += rest[i++];
            }
        } else {
            while (i < rest.size() && rest[i] != ' ')
                arg += rest[i++];
        }
        args.push_back(arg);
    }
    return args;
}

// One blank goes between arguments, however many the line had.
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

std::string runs_text(const std::vector<ManRun>& runs) {
    std::string text;
    for (const ManRun& r : runs)
        text += r.text;
    return text;
}

// The runs of a font macro line (B, I, BI, BR, ...), or of a text line when
// macro is empty.
bool font_line(const std::string& macro, std::string_view rest, std::vector<ManRun>& runs,
               std::vector<std::string>& problems) {
    // Returns false for a macro it doesn't know, leaving runs untouched, so that the caller can
    // report it.
    FontState font;
    if (macro.empty()) {
        decode(rest, font, runs, problems);
        return true;
    }
    const std::vector<std::string> args = request_arguments(rest);
    if (macro == "B" || macro == "I" || macro == "SB" || macro == "SM") {
        // This is just the starting font; an escape inside the arguments can still change it.
        font.italic = macro == "I";
        decode(joined(args), font, runs, problems);
        return true;
    }
    static const char* const alternating[] = {"BI", "IB", "BR", "RB", "IR", "RI"};
    if (std::find(std::begin(alternating), std::end(alternating), macro) == std::end(alternating))
        return false;
    for (std::size_t n = 0; n < args.size(); ++n) {
        // The two letters take turns and no blank is put between the arguments: .BI a b c gives
        // "abc" with only the b in italics.
        font.italic = macro[n % 2] == 'I';
        decode(args[n], font, runs, problems);
    }
    return true;
}

} // namespace

// A .TP line sets want_tag, the next text becomes the item's tag, and the text after that is added
// to its body until a heading or paragraph macro ends the item. For .TP, .B \-n and "Sets it." the
// item has the tag "-n" and the body " Sets it.".
ManPage man_page_read(const std::string& roff) {
    ManPage page;
    std::string section, subsection;
    ManItem* item = nullptr; // the item whose body is being read
    bool want_tag = false;

    // Items are filed under "SECTION", or "SECTION/Subsection" inside an .SS part.
    auto key = [&] { return subsection.empty() ? section : section + "/" + subsection; };
    auto add_text = [&](const std::vector<ManRun>& runs) {
        const std::string text = runs_text(runs);
        // Page text is kept whether or not an item is open; the blank stops words of two lines
        // from running together.
        page.text += " " + text;
        if (want_tag) {
            auto& list = page.items[key()];
            list.push_back({runs, text, {}});
            // push_back may move the list's elements, so the address is taken anew after each one.
            item = &list.back();
            want_tag = false;
        } else if (item != nullptr) {
            item->body += " " + text;
        }
    };

    std::istringstream in(roff);
    std::string line;
    while (std::getline(in, line)) {
        // Both spellings of a roff comment line, .\" and '\", are skipped.
        if (line.starts_with(".\\\"") || line.starts_with("'\\\"")) continue;
        std::vector<ManRun> runs;
        if (!line.starts_with(".")) {
            font_line("", line, runs, page.problems);
            add_text(runs);
            continue;
        }
        // In ".SH NAME" the blank is at 3, so the macro is the two characters from 1 and the rest
        // starts at 4.
        const std::size_t space = line.find(' ');
        const std::string macro =
            line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (macro == "SH" || macro == "SS") {
            (macro == "SH" ? section : subsection) = joined(request_arguments(rest));
            // Otherwise items of the new section would be filed under the old subsection.
            if (macro == "SH") subsection.clear();
            item = nullptr;
            want_tag = false;
        } else if (macro == "TP") {
            item = nullptr;
            want_tag = true;
        } else if (macro == "PP" || macro == "IP" || macro == "LP" || macro == "P") {
            item = nullptr;
            want_tag = false;
            if (macro == "IP" && !rest.empty()) {
                std::vector<ManRun> tag;
                FontState font;
                // The first argument of .IP is its tag; a second would be an indent and is no
                // text. The tag reaches page.text but starts no item.
                decode(request_arguments(rest).front(), font, tag, page.problems);
                page.text += " " + runs_text(tag);
            }
        } else if (macro == "TH" || macro == "PD" || macro == "RS" || macro == "RE" ||
                   macro == "nf" || macro == "fi" || macro == "br" || macro == "sp") {
        } else if (font_line(macro, rest, runs, page.problems)) {
            add_text(runs);
        } else {
            // The text of an unknown macro stays out of the page; the entry in problems is its
            // only trace.
            page.problems.push_back("macro ." + macro);
        }
    }
    return page;
}

// Blanks, control characters and bytes from 0x7F up all count as blank, and a row of them becomes
// one. A UTF-8 bullet between two words, with blanks around it, therefore leaves a single blank.
std::string man_normal(std::string_view text) {
    std::string out;
    bool blank = true; // drops leading blanks
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= ' ' || b >= 0x7F) {
            if (!blank) out += ' ';
            blank = true;
        } else {
            out += c;
            blank = false;
        }
    }
    // Rows are already collapsed, so at most one blank can stand at the end.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// --- the sources -----------------------------------------------------------

const std::vector<std::string> program_source_folders = {
    "program", "callers", "door", "rows", "platform", "monitor_viewer", "main.cpp"};

// An entry may name a folder, searched to any depth for .cpp files, or a single file, taken
// whatever its extension. An entry that is neither is passed over. The paths returned are relative
// to source_dir.
std::vector<std::string> source_files(const std::string& source_dir,
                                      const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        const fs::path path = fs::path(source_dir) / folder;
        if (fs::is_regular_file(path)) {
            files.push_back(folder);
            continue;
        }
        if (!fs::is_directory(path)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (entry.is_regular_file() && entry.path().extension() == ".cpp")
                files.push_back(fs::relative(entry.path(), source_dir).string());
    }
    // Directory iteration has no fixed order; sorting makes the result the same on each run.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

bool is_identifier(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

// Comments are overwritten with blanks rather than cut out, and their newlines stay, so every
// offset and line start still matches the source. Literals have to be followed as well: the
// slashes in "a//b" start no comment, and a quote inside a comment opens no literal.
std::string source_without_comments(const std::string& code) {
    std::string out = code;
    enum { plain, line_comment, block_comment, string_literal, char_literal } state = plain;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        const char next = i + 1 < code.size() ? code[i + 1] : '\0';
        switch (state) {
        case plain:
            if (c == '/' && next == '/') {
                state = line_comment;
                out[i] = ' ';
            } else if (c == '/' && next == '*') {
                state = block_comment;
                out[i] = out[i + 1] = ' ';
                ++i;
            } else if (c == 'R' && next == '"' && (i == 0 || !is_identifier(code[i - 1]))) {
                // A raw literal: skipped whole, it may hold quotes and slashes.
                const std::size_t open = code.find('(', i + 2);
                if (open == std::string::npos) return out;
                // For R"x(...)x" the text looked for is )x" and nothing shorter ends the literal.
                const std::string delimiter = ")" + code.substr(i + 2, open - i - 2) + "\"";
                const std::size_t close = code.find(delimiter, open);
                if (close == std::string::npos) return out;
                // Leaves the index on the closing quote, which the loop then passes while still in
                // the plain state.
                i = close + delimiter.size() - 1;
            } else if (c == '"') {
                state = string_literal;
            } else if (c == '\'' &&
                       !(i > 0 && std::isxdigit(static_cast<unsigned char>(code[i - 1])) &&
                         std::isxdigit(static_cast<unsigned char>(next)))) {
                state = char_literal; // not a digit separator
            }
            break;
        case line_comment:
            if (c == '\n')
                state = plain;
            else
                out[i] = ' ';
            break;
        case block_comment:
            if (c == '*' && next == '/') {
                out[i] = out[i + 1] = ' ';
                ++i;
                state = plain;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        case string_literal:
        case char_literal:
            // The character after a backslash is skipped, so an escaped quote does not end the
            // literal.
            if (c == '\\')
                ++i;
            else if ((state == string_literal && c == '"') || (state == char_literal && c == '\''))
                state = plain;
            break;
        }
    }
    return out;
}

namespace {

// Gives -1 for anything but a hex digit, which is what ends a \x escape in literal_bytes.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of a literal's inside, C escapes resolved.
std::string literal_bytes(std::string_view inside) {
    std::string out;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] != '\\' || i + 1 == inside.size()) {
            out += inside[i];
            continue;
        }
        const char e = inside[++i];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'v':
            out += '\v';
            break;
        case 'x': {
            // Takes as many hex digits as follow, as C++ does: \x41g is the byte 0x41 and then a
            // g.
            int value = 0;
            while (i + 1 < inside.size() && hex_value(inside[i + 1]) >= 0)
                value = value * 16 + hex_value(inside[++i]);
            out += static_cast<char>(value);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                // At most three octal digits in all: \0601 is the byte 060, the character 0,
                // followed by a plain 1.
                int value = e - '0';
                for (int n = 0;
                     n < 2 && i + 1 < inside.size() && inside[i + 1] >= '0' && inside[i + 1] <= '7';
                     ++n)
                    value = value * 8 + (inside[++i] - '0');
                out += static_cast<char>(value);
            } else {
                out += e; // \\ \" \' \?
            }
        }
    }
    return out;
}

// Whether the literal starting at position at is one a test should not count
// as a text of the program: an include, an assertion, a drop-file layout row,
// an SQL statement, the usage text.
bool excluded_context(const std::string& code, std::size_t at) {
    // Only the part of the line in front of the literal is judged, so what stands on earlier lines
    // has no say.
    const std::size_t newline = code.rfind('\n', at);
    const std::size_t line_start = newline == std::string::npos ? 0 : newline + 1;
    const std::string_view before = std::string_view(code).substr(line_start, at - line_start);
    const std::size_t first = before.find_first_not_of(" \t");
    // This covers every preprocessor line, not just includes.
    if (first != std::string_view::npos && before[first] == '#') return true;
    // The usage text is a summary of the page; a test of its own holds it to
    // the page's options.
    if (before.find("usage_text[] =") != std::string_view::npos) return true;
    for (std::string_view call : {"static_assert(", "assert("}) {
        // The character in front must not belong to an identifier, so a name that merely ends in
        // assert does not match.
        const std::size_t found = before.find(call);
        if (found != std::string_view::npos && (found == 0 || !is_identifier(before[found - 1])))
            return true;
    }
    // An SQL statement given to the database, not shown to anybody.
    if (code.compare(at, 8, "\"SELECT ") == 0 || code.compare(at, 8, "\"PRAGMA ") == 0) return true;
    // A layout row: "{", a line number and a comma just before the literal.
    std::size_t end = before.find_last_not_of(" \t");
    if (end == std::string_view::npos || before[end] != ',') return false;
    end = before.find_last_not_of(" \t", end - 1);
    if (end == std::string_view::npos || !std::isdigit(static_cast<unsigned char>(before[end])))
        return false;
    // Walks back over the number: in {12, "..." it goes from the 2 to the 1, and the brace must
    // come next, blanks aside.
    while (end > 0 && std::isdigit(static_cast<unsigned char>(before[end - 1])))
        --end;
    const std::size_t brace =
        end == 0 ? std::string_view::npos : before.find_last_not_of(" \t", end - 1);
    return brace != std::string_view::npos && before[brace] == '{';
}

} // namespace

std::vector<SourceLiteral> source_literals(const std::string& source_dir) {
    std::vector<SourceLiteral> literals;
    for (const std::string& file : source_files(source_dir, program_source_folders)) {
        // The markup of the export's files (HTML, CSS, JSON, SAUCE) is read
        // by browsers and viewers, not by anybody as a message.
        if (file == "program/export_formats.cpp") continue;
        // Comments go first, or a quote inside one would be taken for the start of a literal.
        const std::string code = source_without_comments(read_file(source_dir + "/" + file));
        std::size_t i = 0;
        while ((i = code.find('"', i)) != std::string::npos) {
            // A quote inside a character literal ('"') is no literal.
            if (i > 0 && code[i - 1] == '\'' && i + 1 < code.size() && code[i + 1] == '\'') {
                i += 2;
                continue;
            }
            // A raw literal R"(...)" is taken as it stands.
            const bool raw = i > 0 && code[i - 1] == 'R' && (i < 2 || !is_identifier(code[i - 2]));
            // The context is judged where the first piece starts, while i moves on through the
            // pieces joined to it.
            const std::size_t start = i;
            std::string text;
            for (;;) {
                std::size_t end = i + 1;
                if (raw) {
                    const std::size_t open = code.find('(', end);
                    const std::string delimiter = ")" + code.substr(end, open - end) + "\"";
                    const std::size_t close = code.find(delimiter, open);
                    text += code.substr(open + 1, close - open - 1);
                    end = close + delimiter.size() - 1;
                } else {
                    while (end < code.size() && code[end] != '"') {
                        // Jumps over an escaped character, so \" does not count as the closing
                        // quote.
                        if (code[end] == '\\') ++end;
                        ++end;
                    }
                    text += literal_bytes(std::string_view(code).substr(i + 1, end - i - 1));
                }
                // Now past the closing quote, which the next search would otherwise take for an
                // opening one.
                i = end + 1;
                // Adjacent literals are one.
                std::size_t after = code.find_first_not_of(" \t\r\n", i);
                // A raw literal ends the joining, and so does anything but blanks and line ends
                // before the next quote. "one " and "two" on two lines give the single text "one
                // two".
                if (raw || after == std::string::npos || code[after] != '"') break;
                i = after;
            }
            if (!excluded_context(code, start)) literals.push_back({file, text});
        }
    }
    return literals;
}
