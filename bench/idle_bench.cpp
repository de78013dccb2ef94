// What the door costs while it waits for a key: the built program, with a pty
// as the sysop's terminal, is held for ten seconds in the banner wait and ten
// seconds in the key wait (F1 pressed during the banner: the closing plays,
// then the drain's door_read_key carries out F1 and waits for a further key).
// For each wait it prints the processor time the program used (utime + stime
// from /proc/<pid>/stat) as seconds and as a share of one core, and at the end
// its peak resident memory (VmHWM). Goals: at most 1 % of one core in each
// wait, at most 4 MiB of memory. Two runs: a remote caller on an inherited
// socket (/D3), and a local call with the sysop's terminal only.
#include "tests/support/e2e_runner.h"
#include "tests/support/lastcall_writer.h"
#include "tests/support/vterm_harness.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int hold_ms = 10000;

// A DOOR.SYS for a remote caller with ANSI graphics and 60 minutes left.
const char door_sys[] = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\n"
                        "Town\r\n1\r\n2\r\nX\r\n100\r\n1\r\n01/01/99\r\n3600\r\n60\r\nGR\r\n";

// Processor time of the process so far, in clock ticks (utime + stime).
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks: the fields are counted after its ')'.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int n = 3; fields >> field; ++n) {
        if (n == 14) utime = std::stol(field);
        if (n == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

// Time on the processor so far in nanoseconds (/proc/<pid>/schedstat), finer
// than the clock ticks of stat; -1 where the kernel does not keep it.
long long cpu_ns(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    if (!(schedstat >> ns)) return -1;
    return ns;
}

// A line of /proc/<pid>/status in kB, or -1.
long status_kb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// The sysop's picture, fed with what the pty has received so far.
struct SysopView {
    VtermHarness terminal;
    std::size_t fed = 0;
    void update(E2eRun& run) {
        const std::string& got = run.received(E2eSide::sysop);
        terminal.feed_utf8(std::string_view(got).substr(fed));
        fed = got.size();
    }
    std::string row(int y) const {
        std::string text;
        for (int x = 1; x <= screen_columns; ++x)
            text += static_cast<char>(terminal.cell(x, y).ch);
        return text;
    }
};

// Waits until the sysop's row y holds text.
bool wait_for_sysop_row(E2eRun& run, SysopView& view, int y, const std::string& text,
                        int timeout_ms) {
    return run.wait_for(
        E2eSide::sysop,
        [&](const std::string&) {
            view.update(run);
            return view.row(y).find(text) != std::string::npos;
        },
        timeout_ms);
}

bool row_blank(const std::string& row) {
    return row.find_first_not_of(' ') == std::string::npos;
}

// Holds the program where it is for hold_ms, reading what it sends meanwhile,
// and prints the processor time it used.
bool hold_and_measure(E2eRun& run, const char* what) {
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    const long before = cpu_ticks(run.pid());
    const long long before_ns = cpu_ns(run.pid());
    run.wait_for(
        E2eSide::sysop, [](const std::string&) { return false; }, hold_ms);
    const long after = cpu_ticks(run.pid());
    const long long after_ns = cpu_ns(run.pid());
    if (before < 0 || after < 0) {
        std::printf("  %-12s the program ended early\n", what);
        return false;
    }
    const double seconds =
        static_cast<double>(after - before) / static_cast<double>(ticks_per_second);
    std::printf("  %-12s %6.2f s of processor time in %d s: %5.2f %% of one core (goal 1 %%)\n",
                what, seconds, hold_ms / 1000, 100.0 * seconds * 1000.0 / hold_ms);
    if (before_ns >= 0 && after_ns >= 0) {
        const double precise = static_cast<double>(after_ns - before_ns) / 1e9;
        std::printf("  %-12s %6.3f s on the processor (schedstat): %5.2f %% of one core\n", "",
                    precise, 100.0 * precise * 1000.0 / hold_ms);
    }
    return true;
}

// One run: the banner wait, then F1 and the key wait, then Enter to end it.
void measure_run(const char* title, bool remote) {
    std::printf("%s\n", title);
    TempBoard board;
    lastcall_write(board.file("LASTCALL.DAT"), {LastCallEntry{"Ann Bell", "Oslo", 288, 1},
                                                LastCallEntry{"Bo Chan", "Lund", 144, 2}});
    E2eTempDir dir;
    E2eOptions options;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"CONCORD", board.path}, {"TERM", "xterm"}};
    options.working_dir = dir.path;
    if (remote) {
        dir.write("DOOR.SYS", door_sys);
        dir.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\n");
        options.caller = E2eCaller::fd_socket;
        options.args = {"/D3"};
    } else {
        dir.write("VARNEL.CTL", "BBSTYPE LOCAL\r\n");
        options.caller = E2eCaller::none;
    }
    E2eRun run(options);
    run.start();
    SysopView view;

    // A local logon asks for the caller's name first: Enter takes the sysop's.
    const bool banner_or_prompt = run.wait_for(
        E2eSide::sysop,
        [&](const std::string&) {
            view.update(run);
            for (int y = 1; y <= 24; ++y)
                if (view.row(y).find("leave blank") != std::string::npos) return true;
            return !row_blank(view.row(21));
        },
        10000);
    if (banner_or_prompt && row_blank(view.row(21))) {
        run.send(E2eSide::sysop, "\r");
    }
    if (!run.wait_for(
            E2eSide::sysop,
            [&](const std::string&) {
                view.update(run);
                return !row_blank(view.row(21));
            },
            10000)) {
        std::printf("  the banner did not appear\n");
        return;
    }
    if (!hold_and_measure(run, "banner wait")) return;

    // The drain's first pass carries out F1; its first status update then
    // draws the status line over the help text.
    run.send(E2eSide::sysop, "\x1bOP"); // F1
    if (!wait_for_sysop_row(run, view, 25, " - Node ", 5000)) {
        std::printf("  the status line did not appear after the closing\n");
        return;
    }
    if (!hold_and_measure(run, "key wait")) return;

    const long peak_kb = status_kb(run.pid(), "VmHWM");
    const long now_kb = status_kb(run.pid(), "VmRSS");
    std::printf("  memory       peak resident %ld kB (%.2f MiB, goal 4 MiB), now %ld kB\n", peak_kb,
                static_cast<double>(peak_kb) / 1024.0, now_kb);

    run.send(remote ? E2eSide::caller : E2eSide::sysop, "\r");
    const E2eResult result = run.wait_exit(5000);
    std::printf("  ended with exit code %d\n", result.exit_code);
}

} // namespace

int main() {
    std::printf("idle: the built program (%s) waiting for a key\n", VARNEL_BINARY);
    measure_run("remote caller on the /D3 socket, sysop's terminal on a pty", true);
    measure_run("local call, sysop's terminal on a pty", false);
    return 0;
}
