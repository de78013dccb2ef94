// How soon the caller hears from the door: the built program on the example
// board (examples/board as CONCORD, a DOOR.SYS of a remote call), the caller
// on an inherited socket (/D3) and a pty as the sysop's terminal. Each run
// counts the milliseconds from the fork until the first byte reaches the
// caller, then hangs up. It prints the median, the fastest and the slowest
// of VARNEL_BENCH_RUNS (41) runs, beside the build VARNEL_BENCH_BASELINE names
// when it is set, the runs of both taking turns. Goal: a median of at most
// 5 ms.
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

// Milliseconds from the start to the caller's first byte; -1 when none came.
double first_byte_ms(const std::string& binary) {
    DoorBoard board(DoorLine::socket);
    E2eOptions options = board.options();
    options.binary = binary;
    options.env[1] = {"CONCORD", VARNEL_SOURCE_DIR "/examples/board"};
    E2eRun run(options);
    const auto start = steady::now();
    run.start();
    const bool got = run.wait_for(
        E2eSide::caller, [](const std::string& data) { return !data.empty(); }, 5000);
    const double ms = std::chrono::duration<double, std::milli>(steady::now() - start).count();
    run.hang_up_caller();
    run.wait_exit();
    return got ? ms : -1;
}

struct Figures {
    std::vector<double> ms;
    void print(const char* name) {
        std::sort(ms.begin(), ms.end());
        if (ms.empty() || ms.front() < 0) {
            std::printf("%-10s no first byte in some run\n", name);
            return;
        }
        std::printf("%-10s first byte after %.2f ms (median of %zu), fastest %.2f, slowest %.2f\n",
                    name, ms[ms.size() / 2], ms.size(), ms.front(), ms.back());
    }
};

} // namespace

int main() {
    const int runs = bench_seconds("VARNEL_BENCH_RUNS", 41);
    const char* baseline = std::getenv("VARNEL_BENCH_BASELINE");
    Figures ours, theirs;
    for (int i = 0; i < runs; ++i) {
        ours.ms.push_back(first_byte_ms(VARNEL_BINARY));
        if (baseline != nullptr && *baseline != '\0') theirs.ms.push_back(first_byte_ms(baseline));
    }
    ours.print("this build");
    if (!theirs.ms.empty()) theirs.print("baseline");
    return 0;
}
