/*
 * Answers the command lines that ask for text instead of a door run, and holds the messages for
 * wrong ones. A caller first asks whether the first argument is such a word, then has it carried
 * out; help and version go to standard output with status 0, anything else to standard error with
 * the usage exit code. Nothing here ends the process: the status is returned for the caller to
 * pass on. No state is kept between calls.
 */
#include "program/program_options.h"

#include "callers/caller_sources.h"
#include "platform/door_log.h"

#include <cstdio>
#include <string_view>

namespace {

// The text starts right after the opening parenthesis, so no blank line precedes it, and it ends
// with its own line feed, so the code that prints it adds none.
const char usage_text[] = R"(usage: varnel [NODE] [/SL] [DOOR-OPTIONS]
       varnel --monitor SOCKET | --monitor DIR [--node N]
       varnel --record logon|logoff [--flags LETTERS] [DOOR-OPTIONS]
       varnel --export ans|json|html [--output FILE [--mode MODE]] [--board BOARD]
                     [/SL] [DOOR-OPTIONS]
       varnel --help | --version

A BBS door: shows the caller the board's last nine callers, then returns to
the BBS. The BBS starts it once per caller in the door's directory, which
holds the control file VARNEL.CTL; CONCORD names the board's directory.

Door options, one parameter each, in any letter case, a later one winning
(n is decimal, or hexadecimal after $):
  /SL     list local logons too
  /Bn     program the serial line at n bit/s
  /Cn     COM port n
  /Dn     the caller is on the open socket descriptor n
  /F, /H  maintenance call: no drop file, no line
  /L      local logon: the caller's name is asked on this terminal
  /Mxy    read the control file VARNELxy.CTL instead
  /Nn     node number n (default 1)
  /Pdir   the drop file is in dir
  /R      RIP graphics for a local call
  /Tport  connect to the BBS on 127.0.0.1 port and take that as the line
  /U      the caller's terminal reads and sends UTF-8
  /V      local display off
  /W      count DOS 5 as networked (no effect on Linux)

Instead of the door:
  --monitor      watch a running door and use the sysop's keys (MONITOR)
  --node         the node whose monitor socket in DIR is meant (default 1)
  --record       add the caller to LASTCALL.DAT at logon, end the call at logoff
  --flags        the call's flags to set with --record, of D U R W P N Q H
  --export       write the last callers as an ANSI file (with SAUCE), JSON or
                 an HTML page, on standard output
  --output       the regular file that --export replaces at one go instead
  --mode         the octal mode of a new --output file (default 644)
  --board        the board that shows the ANSI file, of lastcall mystic wwiv
                 synchronet enigma (default: the one of CALLERS)
  --help, -h     this text
  --version, -V  the version and the caller sources of this build

The control file's keywords, the drop files, every message and the exit
codes: man varnel
)";

// Compared exactly, letter case included, unlike the door options: "-H" is not help.
bool is_help(std::string_view word) {
    return word == "--help" || word == "-h";
}
bool is_version(std::string_view word) {
    return word == "--version" || word == "-V";
}

} // namespace

// Only the first argument counts: "--help" after a node number is not seen here. Every word
// beginning with "--" is claimed, so a mistyped one is reported as unknown instead of starting the
// door.
bool program_options_wanted(int argc, char** argv) {
    if (argc < 2) return false;
    const std::string_view first = argv[1];
    return is_help(first) || is_version(first) || first.starts_with("--");
}

std::string program_usage_text() {
    return usage_text;
}

std::string program_version_text() {
    std::string text = std::string("varnel ") + VARNEL_VERSION + "\n";
    text += std::string("caller sources: ") + caller_sources_text() + "\n";
    const std::string without = caller_sources_left_out_text();
    if (!without.empty()) text += "built without: " + without + "\n";
    return text;
}

// Knows only help and version. The monitor, record and export words also pass
// program_options_wanted, so they must be dispatched before this call or they are reported as
// unknown.
int program_options_main(int argc, char** argv) {
    const std::string_view first = argc >= 2 ? argv[1] : "";
    if (is_help(first)) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (is_version(first)) {
        std::fputs(program_version_text().c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr, "varnel: unknown option %s\n%s", door_log_escaped(first).c_str(),
                 usage_text);
    return program_usage_exit;
}

int program_usage_error(std::string_view what, std::string_view usage) {
    // A string_view need not end in a NUL, so each text is printed with its length as the
    // precision.
    std::fprintf(stderr, "varnel: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(usage.size()), usage.data());
    return program_usage_exit;
}

std::string program_argument_text(std::string_view argument) {
    return door_log_escaped(argument);
}
