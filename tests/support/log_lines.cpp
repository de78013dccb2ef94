/*
 * Cuts a log into its lines, then checks and strips the fixed head of one line so that a test can
 * compare the event text alone.
 */
#include "tests/support/log_lines.h"

#include <cctype>
#include <fstream>
#include <iterator>

std::vector<std::string> log_file_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    std::vector<std::string> lines;
    // Text after the last newline is dropped: "a\nb" yields only "a".
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string log_line_event(const std::string& line, int node, pid_t pid) {
    const std::string stamp = "0000-00-00 00:00:00"; // 0 stands for a digit
    const std::string rest = " node " + std::to_string(node) + " pid " + std::to_string(pid) + ": ";
    if (line.size() < stamp.size() + rest.size()) return "(no head)";
    // Checks the shape only: each '0' of the stamp accepts any digit, while dashes, colons and the
    // blank must match exactly.
    for (std::size_t i = 0; i < stamp.size(); ++i)
        if (stamp[i] == '0' ? !std::isdigit(static_cast<unsigned char>(line[i]))
                            : line[i] != stamp[i])
            return "(no head)";
    if (line.compare(stamp.size(), rest.size(), rest) != 0) return "(no head)";
    return line.substr(stamp.size() + rest.size());
}
