// Reading the manual page varnel.1 (the build writes it from man/varnel.1.in
// with the version filled in) and the door's own sources for the
// tests that keep the two in step. The page keeps every list item as one .TP
// with its tag on the next line; the program's options and keywords live in
// dispatch code, not in tables a test could ask for, so they are taken from
// the sources at test time.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A piece of text in one font of the page.
struct ManRun {
    std::string text; // UTF-8, roff escapes resolved
    bool italic = false;
};

// One .TP item: its tag and the text that follows it up to the next item.
struct ManItem {
    std::vector<ManRun> tag;
    std::string tag_text; // the tag's runs joined
    std::string body;
};

struct ManPage {
    // Items by section: "OPTIONS", "DIAGNOSTICS", or "CONTROL FILE/Keywords"
    // for a subsection.
    std::map<std::string, std::vector<ManItem>> items;
    std::string text;                  // all text of the page, as one line
    std::vector<std::string> problems; // escapes or macros the reader does not know
};

std::string read_file(const std::string& path);
ManPage man_page_read(const std::string& roff);

// Text as a comparison sees it: bytes that are no printable ASCII become
// blanks (CP437 glyphs and their UTF-8 forms alike), runs of blanks one blank,
// none at either end.
std::string man_normal(std::string_view text);

// The string literals of the door's C++ sources (core, door, platform and
// main.cpp; the screens' own picture texts are not messages), C escapes
// resolved, adjacent literals joined. Literals of #include lines, assertions,
// drop-file layout rows ({line, "content", use}) and the usage text
// (usage_text[] = ...) are left out, as is the markup of the export's files.
struct SourceLiteral {
    std::string file; // relative to the source tree
    std::string text; // raw bytes
};
std::vector<SourceLiteral> source_literals(const std::string& source_dir);

// The folders (and main.cpp) of the program's own code, whose texts the
// manual page describes.
extern const std::vector<std::string> program_source_folders;
// Every .cpp file under the folders, relative paths.
std::vector<std::string> source_files(const std::string& source_dir,
                                      const std::vector<std::string>& folders);
// A source file with its comments blanked out (literals kept).
std::string source_without_comments(const std::string& code);
