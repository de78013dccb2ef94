// Whole runs of the built program for the fault and hostile-input tests: a
// board as a BBS leaves it for the door (CONCORD's directory with the caller
// log, the working directory with VARNEL.CTL and the drop file), the ways the
// caller's line reaches the door, and checks of the promises every end keeps
// (what the sysop's terminal received, the terminal given back).
#pragma once

#include "tests/support/e2e_runner.h"
#include "tests/support/lastcall_writer.h"

#include <string>
#include <string_view>
#include <vector>

// Text lines as DOS writes them: each ends in CR LF.
std::string dos_lines(const std::vector<std::string>& lines);

// A DOOR.SYS of a remote call on COM1 at 38400 bit/s with ANSI graphics.
std::string door_sys_text(std::string_view user = "John Doe", int minutes_left = 60);

// Nine remote callers, "Caller 1" to "Caller 9", for a log that shows nine rows.
std::vector<LastCallEntry> nine_callers();

// How the caller reaches the door in a run.
enum class DoorLine {
    socket,    // an inherited socket named by /D3; the sysop's pty shows the local screen
    stdio,     // FOSSIL: a socketpair is standard input and output; no local screen is shown
    stdio_pty, // FOSSIL on the BBS's pty (standard input, output and controlling terminal)
};
const char* door_line_name(DoorLine line);

struct DoorBoard {
    TempBoard board; // CONCORD
    E2eTempDir work; // the working directory

    // An empty log, a control file for DOOR.SYS (with FOSSIL for the stdio
    // lines) and the DOOR.SYS of a remote call.
    explicit DoorBoard(DoorLine line = DoorLine::socket);
    void log(const std::vector<LastCallEntry>& entries) const;
    void control(const std::vector<std::string>& lines) const;
    std::string file(std::string_view name, std::string_view contents) const;
    std::string path(std::string_view name) const { return work.path + "/" + std::string(name); }

    // The options of a run on this board; extra arguments after the door's own.
    E2eOptions options(std::vector<std::string> args = {}) const;

    DoorLine line;
};

// The options of a run of binary on the board with two callers in its log
// ("Caller 1", "Caller 2") and the DOOR.SYS of a remote call: the benchmarks'
// call.
E2eOptions two_caller_run(const DoorBoard& board, const std::string& binary);

// What is wrong with the bytes the sysop's terminal received: a control byte
// or an escape sequence that the renderer never sends (so one that came from
// outside), or broken UTF-8. Empty when there is nothing.
std::string sysop_stream_fault(std::string_view bytes);

// The picture a terminal shows after the bytes, as numbered rows of glyphs.
std::string sysop_screen_text(std::string_view bytes);

// What is wrong with the sysop's terminal after the run: its termios not as
// before, the cursor hidden, colours other than the default (a character
// written after the run would not show light grey on black), autowrap off. Empty when it
// was given back, or when the run had no sysop's terminal.
std::string sysop_give_back_fault(E2eRun& run, std::string_view sysop_bytes);

// Presses Enter every 300 ms on the caller's line and the sysop's keyboard (a
// local logon's name prompt and the banner both take it) until the program
// ends, then returns the result.
E2eResult door_run_pressing_enter(E2eRun& run, int timeout_ms = 30000);

// Where the door said why it ended: its local screen on the sysop's terminal
// and its standard error, together.
std::string door_messages(const E2eResult& result);

// The resident set of a running process in kilobytes (VmRSS), 0 when gone.
long process_rss_kb(pid_t pid);

// Where a process is, for the report of a run that does not end: its state,
// the kernel function it waits in and its system call.
std::string process_where(pid_t pid);

// True when the program runs under AddressSanitizer (the runs are slower and
// use more memory there, and the suites do fewer of them).
bool door_runs_sanitized();
// True when the sanitizers catch the signal themselves (SIGSEGV, SIGBUS,
// SIGFPE): a program that gives everything back and then lets it go on ends
// with the sanitizer's report and an exit code, not by the signal.
bool door_runs_sanitizer_reports(int signal_number);
