/*
 * Sets up whole runs of the door and judges what they leave behind. A DoorBoard writes its log,
 * control file and drop file when it is built, and options() turns the board and its line kind
 * into the environment, arguments and caller channel of an E2eRun, so any change to the files must
 * come before the run starts. Afterwards the checks take the bytes of the sysop's terminal, either
 * scanning them raw or replaying them through a terminal emulator. A fault check returns text for
 * the failure message, empty when it finds nothing.
 */
#include "tests/support/door_runs.h"

#include "tests/support/vterm_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

std::string dos_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Indexes count from 0, so lines[18] is the file's nineteenth line. The name goes in unchanged: a
// CR LF inside it would push every later field down a line.
std::string door_sys_text(std::string_view user, int minutes_left) {
    std::vector<std::string> lines(20, "0");
    lines[0] = "COM1:";
    lines[4] = "38400";
    lines[9] = std::string(user);
    lines[14] = "100";
    lines[18] = std::to_string(minutes_left);
    lines[19] = "GR";
    return dos_lines(lines);
}

std::vector<LastCallEntry> nine_callers() {
    std::vector<LastCallEntry> entries;
    for (int i = 1; i <= 9; ++i) {
        LastCallEntry e;
        e.name = "Caller " + std::to_string(i);
        e.location = "Testville";
        e.speed = 288;
        e.line = 1;
        // Calls follow each other without overlap: Caller 2 runs from 7200 to 7800, and Caller 3
        // starts at 10800.
        e.login_time = 3600 * i;
        e.logoff_time = 3600 * i + 600;
        e.flags = 0x05;
        entries.push_back(e);
    }
    return entries;
}

const char* door_line_name(DoorLine line) {
    switch (line) {
    case DoorLine::socket:
        return "socket line";
    case DoorLine::stdio:
        return "stdio line";
    case DoorLine::stdio_pty:
        break;
    }
    return "stdio line on a pty";
}

DoorBoard::DoorBoard(DoorLine line_kind) : line(line_kind) {
    log({});
    // Must agree with the switch in options(): the socket is named there by an argument, while
    // both stdio kinds need FOSSIL in the control file.
    if (line == DoorLine::socket)
        control({"BBSTYPE DOORSYS"});
    else
        control({"BBSTYPE DOORSYS", "FOSSIL"});
    file("DOOR.SYS", door_sys_text());
}

void DoorBoard::log(const std::vector<LastCallEntry>& entries) const {
    lastcall_write(board.file("LASTCALL.DAT"), entries);
}

// Replaces the whole file, so a test that changes one setting must repeat BBSTYPE, and FOSSIL on a
// stdio line.
void DoorBoard::control(const std::vector<std::string>& lines) const {
    file("VARNEL.CTL", dos_lines(lines));
}

std::string DoorBoard::file(std::string_view name, std::string_view contents) const {
    return work.write(name, contents);
}

// Overwrites the board's log and DOOR.SYS but leaves its VARNEL.CTL as the test set it.
E2eOptions two_caller_run(const DoorBoard& board, const std::string& binary) {
    std::vector<LastCallEntry> callers = nine_callers();
    callers.resize(2);
    board.log(callers);
    board.file("DOOR.SYS", door_sys_text());
    E2eOptions options = board.options();
    options.binary = binary;
    return options;
}

E2eOptions DoorBoard::options(std::vector<std::string> args) const {
    E2eOptions options;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"CONCORD", board.path}, {"TERM", "xterm"}};
    options.working_dir = work.path;
    switch (line) {
    case DoorLine::socket:
        options.caller = E2eCaller::fd_socket;
        options.caller_fd = 3;
        // The number must match caller_fd above. The argument goes in front, so {"/L"} becomes
        // {"/D3", "/L"}.
        args.insert(args.begin(), "/D3");
        break;
    case DoorLine::stdio:
        options.caller = E2eCaller::stdio_socket;
        break;
    case DoorLine::stdio_pty:
        options.caller = E2eCaller::stdio_pty;
        break;
    }
    options.args = std::move(args);
    return options;
}

namespace {

// The escape sequences of the renderer: CSI, parameter bytes, one of these finals.
constexpr std::string_view renderer_finals = "mHfJKhlqABCDG";

std::string at_offset(std::size_t i, std::string_view what) {
    return std::string(what) + " at byte " + std::to_string(i);
}

} // namespace

// Reports only the first fault. Each branch leaves i on the last byte it accepted, and the loop
// steps on from there.
std::string sysop_stream_fault(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B) {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[')
                return at_offset(i, "an escape that is not CSI");
            // For ESC [1;32m at byte 0, j starts at 2 and stops at 6 on the final m.
            std::size_t j = i + 2;
            while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x3F)
                ++j;
            if (j >= bytes.size()) return at_offset(i, "an unfinished escape sequence");
            if (renderer_finals.find(bytes[j]) == std::string_view::npos)
                return at_offset(i, "an escape sequence the renderer never sends: " +
                                        std::string(bytes.substr(i + 1, j - i)));
            i = j;
        } else if ((b < 0x20 && b != '\r' && b != '\n' && b != '\a' && b != '\b') || b == 0x7F) {
            return at_offset(i, "a raw control byte " + std::to_string(b));
        } else if (b >= 0x80) {
            // One whole UTF-8 glyph, never a C1 control.
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
            // Length 0 is a byte that cannot start a glyph: a continuation byte, 0xC0 or 0xC1. The
            // end check must come before the loop, which reads up to length - 1 bytes ahead.
            if (length == 0 || i + length > bytes.size()) return at_offset(i, "broken UTF-8");
            for (std::size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                    return at_offset(i, "broken UTF-8");
            // 0xC2 followed by 0x80 to 0x9F encodes U+0080 to U+009F; 0xC2 0x9B, for instance, is
            // the one-character form of CSI.
            if (b == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0)
                return at_offset(i, "a C1 control");
            i += length - 1;
        }
    }
    return {};
}

// libvterm 0.1.4 can crash on one very large write: the stream goes in pieces.
void feed_in_pieces(VtermHarness& terminal, std::string_view bytes) {
    // A cut may fall inside a glyph or an escape sequence, so this relies on the terminal keeping
    // its parsing state between calls.
    constexpr std::size_t piece = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        terminal.feed_utf8(bytes.substr(at, piece));
}

std::string sysop_screen_text(std::string_view bytes) {
    VtermHarness terminal;
    feed_in_pieces(terminal, bytes);
    return terminal.dump();
}

std::string sysop_give_back_fault(E2eRun& run, std::string_view sysop_bytes) {
    const E2eOptions& options = run.options();
    // On stdio_pty the runner makes no separate sysop pty, and termios_now would record a test
    // failure.
    if (!options.sysop_terminal || options.caller == E2eCaller::stdio_pty) return {};
    std::string fault;
    if (!e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)))
        fault += "termios not as before; ";
    VtermHarness terminal;
    feed_in_pieces(terminal, sysop_bytes);
    if (!terminal.modes().cursor_visible) fault += "cursor hidden; ";
    // The X takes whatever colours the door left active. The cursor then stands after it, so with
    // the cursor in column 6 the probe reads column 5.
    terminal.feed_utf8("X");
    VtermCell probe =
        terminal.cell(terminal.cursor_x() > 1 ? terminal.cursor_x() - 1 : 1, terminal.cursor_y());
    if (probe.ch != 'X' || probe.fg != 7 || probe.bg != 0 || probe.blink)
        fault += "colours not the default (fg " + std::to_string(probe.fg) + ", bg " +
                 std::to_string(probe.bg) + "); ";
    // With autowrap on, the character after column 80 starts the next row.
    terminal.feed_utf8("\x1b[1;80HAB");
    if (terminal.cell(1, 2).ch != 'B') fault += "autowrap off; ";
    return fault;
}

E2eResult door_run_pressing_enter(E2eRun& run, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Reads every channel meanwhile, and reaps the program once it has ended.
        run.wait_for(
            E2eSide::stderr_pipe, [](const std::string&) { return false; }, 300);
        // Looks once without waiting, and counts the program's whole process group. If it reaps
        // the program itself, the runner keeps the status for wait_exit below.
        if (run.no_process_left(0) || std::chrono::steady_clock::now() > deadline) break;
        // The results are ignored on purpose: a side without a channel returns false at once, so
        // one loop serves every kind of run.
        run.send(E2eSide::caller, "\r", 50);
        run.send(E2eSide::sysop, "\r", 50);
    }
    // After a timeout the program gets one more second, then wait_exit kills it and records a
    // failure.
    return run.wait_exit(1000);
}

std::string door_messages(const E2eResult& result) {
    // The sysop's bytes are replayed because escape sequences may split a message; text cleared or
    // scrolled off before the end is not found.
    return sysop_screen_text(result.sysop) + result.stderr_text;
}

long process_rss_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    // For a process that is gone the file does not open, so the loop never runs and the result is
    // 0.
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

std::string process_where(pid_t pid) {
    std::string where;
    for (const char* part : {"stat", "wchan", "syscall"}) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/" + part);
        std::string text;
        // A file that cannot be read leaves its text empty, but its name still appears in the
        // report.
        std::getline(in, text);
        where += std::string(part) + ": " + text + "\n";
    }
    return where;
}

// Answers for the build of the test binary itself. The __has_feature test is nested because a
// preprocessor without it could not parse the call in the same condition.
bool door_runs_sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

bool door_runs_sanitizer_reports(int signal_number) {
    return door_runs_sanitized() &&
           (signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE);
}
