// How soon the caller hears from the door, and how soon the title frame
// stands on the caller's screen: the built program on the example board
// (examples/board as CONCORD, a DOOR.SYS of a remote call), the caller on an
// inherited socket (/D3) and a pty as the sysop's terminal. Each run counts
// the milliseconds from the fork until the first byte reaches the caller and
// until the title frame's heading is drawn by the caller's terminal (a real
// terminal emulator that answers the door's questions from its own cursor),
// then hangs up. The calls: no CHARSET (the stream as it always was), and
// CHARSET AUTO with a UTF-8 terminal, a CP437 one and one that never answers,
// taking turns. It prints the median, the fastest and the slowest of
// VARNEL_BENCH_RUNS (41) runs of each, and those of a call without CHARSET
// to the build VARNEL_BENCH_BASELINE names when it is set. Goal: a first byte after
// a median of at most 5 ms; the answer costs one round trip to the caller.
#include "tests/support/answering_terminal.h"
#include "tests/support/door_runs.h"
#include "tests/support/process_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

struct Call {
    const char* name;
    const char* charset; // the control file's line, or none
    TerminalKind terminal;
};

constexpr Call calls[] = {
    {"no CHARSET", nullptr, TerminalKind::cp437},
    {"AUTO, UTF-8", "CHARSET AUTO", TerminalKind::utf8},
    {"AUTO, CP437", "CHARSET AUTO", TerminalKind::cp437},
    {"AUTO, silent", "CHARSET AUTO", TerminalKind::silent_cp437},
};

struct Times {
    double first_byte = -1, title = -1;
};

double ms_since(steady::time_point start) {
    return std::chrono::duration<double, std::milli>(steady::now() - start).count();
}

Times one_call(const std::string& binary, const Call& call) {
    DoorBoard board(DoorLine::socket);
    if (call.charset != nullptr) board.control({"BBSTYPE DOORSYS", call.charset});
    E2eOptions options = board.options();
    options.binary = binary;
    options.env[1] = {"CONCORD", VARNEL_SOURCE_DIR "/examples/board"};
    E2eRun run(options);
    AnsweringTerminal terminal(run, call.terminal);
    Times times;
    const auto start = steady::now();
    run.start();
    if (run.wait_for(
            E2eSide::caller, [](const std::string& data) { return !data.empty(); }, 5000))
        times.first_byte = ms_since(start);
    if (terminal.wait_for(
            [](const VtermHarness& s) {
                return s.utf8_text(1, 2, 80).find("The Last Callers") != std::string::npos;
            },
            5000))
        times.title = ms_since(start);
    run.hang_up_caller();
    run.wait_exit();
    return times;
}

struct Figures {
    std::vector<double> first_byte, title;
    static void print_one(const char* what, std::vector<double> ms) {
        std::sort(ms.begin(), ms.end());
        if (ms.empty() || ms.front() < 0) {
            std::printf("  %-12s missing in some run\n", what);
            return;
        }
        std::printf("  %-12s %8.2f ms (median of %zu), fastest %.2f, slowest %.2f\n", what,
                    ms[ms.size() / 2], ms.size(), ms.front(), ms.back());
    }
    void print(const char* name) const {
        std::printf("%s\n", name);
        print_one("first byte", first_byte);
        if (!title.empty()) print_one("title frame", title);
    }
};

double median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

} // namespace

int main() {
    const int runs = bench_seconds("VARNEL_BENCH_RUNS", 41);
    const char* baseline = std::getenv("VARNEL_BENCH_BASELINE");
    std::vector<Figures> ours(std::size(calls));
    Figures theirs;
    for (int i = 0; i < runs; ++i) {
        for (std::size_t c = 0; c < std::size(calls); ++c) {
            const Times t = one_call(VARNEL_BINARY, calls[c]);
            ours[c].first_byte.push_back(t.first_byte);
            ours[c].title.push_back(t.title);
        }
        if (baseline != nullptr && *baseline != '\0') {
            const Times t = one_call(baseline, calls[0]);
            theirs.first_byte.push_back(t.first_byte);
            theirs.title.push_back(t.title);
        }
    }
    for (std::size_t c = 0; c < std::size(calls); ++c)
        ours[c].print(calls[c].name);
    if (!theirs.first_byte.empty()) theirs.print("baseline, no CHARSET");
    const double plain = median(ours[0].title);
    std::printf("title frame with CHARSET AUTO over without: UTF-8 %+.2f ms, CP437 %+.2f ms, "
                "silent %+.2f ms\n",
                median(ours[1].title) - plain, median(ours[2].title) - plain,
                median(ours[3].title) - plain);
    return 0;
}
