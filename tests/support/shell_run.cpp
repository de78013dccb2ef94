/*
 * Runs a command line through popen, reading its output to the end before pclose collects the
 * status.
 */
#include "tests/support/shell_run.h"

#include <cstdio>

ShellRun shell_run(const std::string& command) {
    ShellRun run;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    run.status = pclose(pipe);
    return run;
}

bool shell_has(const std::string& program) {
    return shell_run("command -v " + shell_quoted(program) + " >/dev/null").status == 0;
}

std::string shell_quoted(const std::string& text) {
    // An apostrophe closes the quotes, adds an escaped one and opens them again: it's becomes
    // 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
