// The manual page against the program: every option, control-file keyword,
// BBS type, drop file, message and exit code the page lists is one the
// program has, and the program has none the page leaves out. The program's
// side is read from its sources at test time: the options are the cases of
// the option dispatch, the keywords the comparisons of the control-file
// dispatch, the messages the texts in the door's sources.

// GCC 12 with the sanitizers takes std::regex's std::function members for
// maybe uninitialized, a false positive inside the library: silenced in this
// file, before any header brings std::function in.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

#include "tests/support/man_page.h"
#include "program/program_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::string source_dir = VARNEL_SOURCE_DIR;

const ManPage& page() {
    // The page as the build writes it, the version filled in.
    static const ManPage read =
        man_page_read(read_file(std::string(VARNEL_BUILD_DIR) + "/man/varnel.1"));
    return read;
}

const std::vector<ManItem>& items(const std::string& section) {
    static const std::vector<ManItem> none;
    auto it = page().items.find(section);
    return it == page().items.end() ? none : it->second;
}

// The first word of each tag of a section (an option, a keyword, a code),
// without its italic value (the n of /Bn).
std::set<std::string> tag_words(const std::string& section) {
    std::set<std::string> words;
    for (const ManItem& item : items(section)) {
        const std::string first = item.tag.empty() ? "" : item.tag.front().text;
        words.insert(first.substr(0, first.find(' ')));
    }
    return words;
}

// Every match of the pattern's first group in the files.
std::set<std::string> matches_in(const std::vector<std::string>& files,
                                 const std::string& pattern) {
    std::set<std::string> found;
    const std::regex re(pattern);
    for (const std::string& file : files) {
        const std::string code = source_without_comments(read_file(source_dir + "/" + file));
        for (auto it = std::sregex_iterator(code.begin(), code.end(), re);
             it != std::sregex_iterator(); ++it)
            found.insert((*it)[1].str());
    }
    return found;
}

const std::vector<std::string>& program_files() {
    static const std::vector<std::string> files = source_files(source_dir, program_source_folders);
    return files;
}

std::string listed(const std::set<std::string>& words) {
    std::string text;
    for (const std::string& w : words)
        text += " " + w;
    return text;
}

// What one side has and the other lacks, both ways.
void expect_same(const std::set<std::string>& manual, const std::set<std::string>& program) {
    std::set<std::string> only_manual, only_program;
    std::set_difference(manual.begin(), manual.end(), program.begin(), program.end(),
                        std::inserter(only_manual, only_manual.end()));
    std::set_difference(program.begin(), program.end(), manual.begin(), manual.end(),
                        std::inserter(only_program, only_program.end()));
    EXPECT_TRUE(only_manual.empty())
        << "in the manual page, not in the program:" << listed(only_manual);
    EXPECT_TRUE(only_program.empty())
        << "in the program, not in the manual page:" << listed(only_program);
    EXPECT_FALSE(program.empty()) << "nothing found in the sources: has the code moved?";
}

TEST(ManualPage, ReadsWithoutUnknownMarkup) {
    EXPECT_TRUE(page().problems.empty()) << page().problems.front();
    for (const char* section :
         {"OPTIONS", "ENVIRONMENT", "CONTROL FILE/Keywords", "CONTROL FILE/BBS types", "DROP FILES",
          "DIAGNOSTICS", "EXIT STATUS"})
        EXPECT_FALSE(items(section).empty()) << section;
}

TEST(ManualPage, OptionsAreTheProgramsOptions) {
    // The door's options: one case of the letter in the option dispatch.
    std::set<std::string> program;
    for (const std::string& letter :
         matches_in({"door/setup/command_options.cpp"}, R"(case '([A-Z])':)"))
        program.insert("/" + letter);
    // The program's own switch and its long options.
    if (!matches_in({"program/local_switch.cpp"}, R"x("(/SL)")x").empty()) program.insert("/SL");
    for (const std::string& option : matches_in(program_files(), R"x("(--[a-z][a-z-]+)")x"))
        program.insert(option);
    expect_same(tag_words("OPTIONS"), program);
}

TEST(ManualPage, TheUsageTextNamesEveryOptionOfThePage) {
    // An option is in the usage as a word of its own or with its value
    // written after it in lower case (/Bn, /Pdir).
    std::istringstream words(program_usage_text());
    std::set<std::string> usage;
    for (std::string word; words >> word;) {
        word.erase(0, word.find_first_not_of("[|"));
        word.erase(word.find_last_not_of("],") + 1);
        const std::size_t value = word.find_first_of("abcdefghijklmnopqrstuvwxyz", 1);
        if (word.starts_with("/") && value != std::string::npos) word.erase(value);
        usage.insert(word);
    }
    for (const std::string& option : tag_words("OPTIONS"))
        EXPECT_TRUE(usage.count(option)) << option << " is not in the usage text";
    EXPECT_NE(program_usage_text().find("man varnel"), std::string::npos);
}

TEST(ManualPage, KeywordsAreTheControlFilesKeywords) {
    std::vector<std::string> door_files;
    for (const std::string& f : program_files())
        if (f.starts_with("door/")) door_files.push_back(f);
    std::set<std::string> program = matches_in(door_files, R"x(keyword\s*==\s*"([A-Z0-9]+)")x");
    // A numbered family (PORT1 to PORT4) is matched by its stem and a digit range.
    const std::regex family(
        R"x(keyword\.starts_with\("([A-Z]+)"\)[^;]*?>=\s*'(\d)'[^;]*?<=\s*'(\d)')x");
    for (const std::string& file : door_files) {
        const std::string code = source_without_comments(read_file(source_dir + "/" + file));
        for (auto it = std::sregex_iterator(code.begin(), code.end(), family);
             it != std::sregex_iterator(); ++it)
            for (char n = (*it)[2].str()[0]; n <= (*it)[3].str()[0]; ++n)
                program.insert((*it)[1].str() + n);
    }
    expect_same(tag_words("CONTROL FILE/Keywords"), program);

    // Each keyword says its default.
    for (const ManItem& item : items("CONTROL FILE/Keywords"))
        EXPECT_NE(item.body.find("efault"), std::string::npos)
            << item.tag_text << " gives no default";
}

TEST(ManualPage, BbsTypesAreTheProgramsTypes) {
    std::set<std::string> program =
        matches_in({"door/setup/control_file.cpp"}, R"x(\{\s*"([A-Z0-9]+)"\s*,\s*DropFileType::)x");
    expect_same(tag_words("CONTROL FILE/BBS types"), program);
}

TEST(ManualPage, DropFilesAreTheOnesTheReadersOpen) {
    std::vector<std::string> readers;
    for (const std::string& f : program_files())
        if (f.starts_with("door/setup/drop_file")) readers.push_back(f);
    std::set<std::string> program;
    for (const std::string& name : matches_in(readers, R"x("([A-Za-z0-9]+\.[A-Za-z]{3})")x")) {
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        program.insert(upper);
    }
    // DORINFOn.DEF is made from its two ends and the node.
    if (!matches_in(readers, R"x("(DORINFO)")x").empty() &&
        !matches_in(readers, R"x("(\.DEF)")x").empty())
        program.insert("DORINFO.DEF");

    std::set<std::string> manual;
    for (const ManItem& item : items("DROP FILES")) {
        std::string name; // the tag without its italic part (the n of DORINFOn.DEF)
        for (const ManRun& run : item.tag)
            if (!run.italic) name += run.text;
        manual.insert(name);
    }
    expect_same(manual, program);
}

TEST(ManualPage, ExitCodesAreTheProgramsCodes) {
    std::set<std::string> program = {"0"};
    for (const std::string& code :
         matches_in({"platform/files.h"}, R"(constexpr int dos_\w+ = (\d+);)"))
        program.insert(code);
    for (const std::string& code :
         matches_in(program_files(), R"(\b(?:program_exit|_exit|std::exit)\((\d+)\))"))
        program.insert(code);
    // A program that main() runs instead of the door returns its own codes.
    for (const std::string& entry : matches_in({"main.cpp"}, R"(return\s+(\w+_main)\s*\()"))
        for (const std::string& file : program_files()) {
            const std::string code = source_without_comments(read_file(source_dir + "/" + file));
            const std::regex definition("\\bint\\s+" + entry + "\\s*\\([^)]*\\)\\s*\\{");
            std::smatch m;
            if (!std::regex_search(code, m, definition)) continue;
            // The body, up to its closing brace.
            std::size_t end = static_cast<std::size_t>(m.position(0) + m.length(0));
            for (int depth = 1; end < code.size() && depth > 0; ++end)
                depth += code[end] == '{' ? 1 : code[end] == '}' ? -1 : 0;
            const std::string body = code.substr(static_cast<std::size_t>(m.position(0)),
                                                 end - static_cast<std::size_t>(m.position(0)));
            const std::regex returned(R"(\breturn\s+(\d+)\s*;)");
            for (auto it = std::sregex_iterator(body.begin(), body.end(), returned);
                 it != std::sregex_iterator(); ++it)
                program.insert((*it)[1].str());
        }
    std::set<std::string> manual = tag_words("EXIT STATUS");
    // Any other error of the system is its errno: one item says so.
    EXPECT_EQ(manual.erase("other"), 1u) << "no item for the other error numbers";
    expect_same(manual, program);
}

// The texts of the door's messages: the literals of its sources that read as
// words, cut at printf conversions.
std::vector<std::pair<std::string, std::string>> program_texts() {
    std::vector<std::pair<std::string, std::string>> texts;
    const std::regex conversion(R"(%[-+ #0]*(\*|\d+)?(\.(\*|\d+))?[a-zA-Z%])");
    const std::regex words(R"([A-Za-z]{2,})");
    for (const SourceLiteral& literal : source_literals(source_dir)) {
        for (auto it = std::sregex_token_iterator(literal.text.begin(), literal.text.end(),
                                                  conversion, -1);
             it != std::sregex_token_iterator(); ++it) {
            const std::string text = man_normal(it->str());
            if (text.find(' ') != std::string::npos && std::regex_search(text, words))
                texts.emplace_back(literal.file, text);
        }
    }
    return texts;
}

TEST(ManualPage, EveryTextOfTheDoorIsInThePage) {
    const std::string manual = man_normal(page().text);
    const auto texts = program_texts();
    EXPECT_GT(texts.size(), 20u);
    for (const auto& [file, text] : texts)
        EXPECT_NE(manual.find(text), std::string::npos)
            << file << ": \"" << text << "\" is not in the manual page";
}

// Whether text is made of the door's literals as the door puts messages
// together: inside one literal, or the end of one, whole ones, and the start
// of another ("Can't open " + "DORINFO" + node + ".DEF").
bool made_of_literals(const std::string& text, const std::vector<std::string>& literals) {
    for (const std::string& l : literals)
        if (l.find(text) != std::string::npos) return true;
    // reach[p]: text[0, p) is covered by pieces, the last of which ended a literal.
    std::vector<bool> reach(text.size() + 1, false);
    for (const std::string& l : literals)
        for (std::size_t n = 1; n <= std::min(l.size(), text.size()); ++n)
            if (text.compare(0, n, l, l.size() - n, n) == 0) reach[n] = true;
    for (std::size_t p = 1; p < text.size(); ++p) {
        if (!reach[p]) continue;
        for (const std::string& l : literals) {
            if (text.compare(p, l.size(), l) == 0 && p + l.size() <= text.size())
                reach[p + l.size()] = true;
            // The last piece: the start of a literal.
            const std::size_t rest = text.size() - p;
            if (rest <= l.size() && l.compare(0, rest, text, p, rest) == 0)
                reach[text.size()] = true;
        }
    }
    return reach[text.size()];
}

TEST(ManualPage, EveryMessageOfThePageIsTheDoors) {
    // All literals of the door, cut at printf conversions, blanks collapsed
    // but kept at their ends, where literals are joined.
    std::vector<std::string> literals;
    const std::regex conversion(R"(%[-+ #0]*(\*|\d+)?(\.(\*|\d+))?[a-zA-Z%])");
    for (const SourceLiteral& literal : source_literals(source_dir)) {
        for (auto it = std::sregex_token_iterator(literal.text.begin(), literal.text.end(),
                                                  conversion, -1);
             it != std::sregex_token_iterator(); ++it) {
            const std::string padded = man_normal("x" + it->str() + "x");
            if (padded.size() > 2) literals.push_back(padded.substr(1, padded.size() - 2));
        }
    }
    // The two frames the door puts around a text: the setup error's and the
    // line on standard error.
    std::vector<std::string> prefixes;
    for (const std::string prefix : {"ERROR: ", "varnel: "})
        if (std::any_of(literals.begin(), literals.end(),
                        [&](const std::string& l) { return l.find(prefix) != std::string::npos; }))
            prefixes.push_back(prefix);
    EXPECT_EQ(prefixes.size(), 2u);

    const std::regex words(R"([A-Za-z]{2,})");
    for (const ManItem& item : items("DIAGNOSTICS")) {
        std::vector<ManRun> runs = item.tag;
        for (const std::string& prefix : prefixes)
            if (!runs.empty() && !runs.front().italic && runs.front().text.starts_with(prefix))
                runs.front().text.erase(0, prefix.size());
        // Each fixed part of the message (its italic parts vary) is the door's.
        for (const ManRun& run : runs) {
            const std::string fragment = man_normal(run.text);
            if (run.italic || !std::regex_search(fragment, words)) continue;
            EXPECT_TRUE(made_of_literals(fragment, literals))
                << "\"" << item.tag_text << "\": \"" << fragment << "\" is no text of the program";
        }
    }
}

TEST(ManualPage, NamesTheEnvironmentVariable) {
    EXPECT_EQ(tag_words("ENVIRONMENT"), std::set<std::string>{"CONCORD"});
    EXPECT_FALSE(matches_in({"callers/caller_log.cpp"}, R"x(getenv\("(CONCORD)"\))x").empty());
}

} // namespace
