// What an export costs beside a whole call of the door on the same board of
// nine callers: the program's wall time and CPU time for each format (to
// standard output, and html replacing a file), against a call that draws the
// rows, takes a key at once, runs one banner step and closes. The export is
// started and waited for directly (fork, exec, wait4), so that its wall time
// is its own and not the test runner's polling of a child. The goal: an
// export takes under half a call's CPU time (most of it the program's start)
// and under 1% of its wall time (it never pauses), so that cron or a logon
// event may run it after every call. Also the drawing and each format in the
// process alone.
#include "tests/support/door_runs.h"
#include "tests/support/fakes.h"
#include "program/caller_export.h"
#include "rows/field_format.h"
#include "rows/program_state.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Cost {
    double wall_ms = 0, cpu_ms = 0;
};

double median(std::vector<double> values) {
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The median wall and CPU time of runs of the program.
Cost program_cost(int runs, const std::function<E2eOptions()>& options, bool press_key) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        E2eRun run(options());
        const auto start = std::chrono::steady_clock::now();
        run.start();
        if (press_key) run.send(E2eSide::caller, "\r");
        const E2eResult result = run.wait_exit(30000);
        const auto end = std::chrono::steady_clock::now();
        if (!result.exited || result.exit_code != 0) {
            std::fprintf(stderr, "a run failed: %s\n", result.stderr_text.c_str());
            std::exit(1);
        }
        wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        cpu.push_back(result.cpu_seconds * 1000.0);
    }
    return {median(wall), median(cpu)};
}

// The median wall and CPU time of the export run as a cron line runs it:
// its standard output to /dev/null, the clock stopped when wait4 returns.
Cost export_cost(int runs, const DoorBoard& board, const std::vector<std::string>& args) {
    std::vector<std::string> words = {VARNEL_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string path_env = "PATH=/usr/bin:/bin", concord_env = "CONCORD=" + board.board.path;
    char* envp[] = {path_env.data(), concord_env.data(), nullptr};
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null_fd = open("/dev/null", O_WRONLY);
            if (null_fd < 0 || dup2(null_fd, 1) < 0 || chdir(board.work.path.c_str()) != 0)
                _exit(127);
            execve(argv[0], argv.data(), envp);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "an export failed: status %d\n", status);
            std::exit(1);
        }
        wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        cpu.push_back(static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) /
                          1000.0);
    }
    return {median(wall), median(cpu)};
}

template <typename Step> double median_us(int runs, Step step) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    return median(times);
}

void fill_rows() {
    for (int i = 0; i < caller_slot_count; ++i) {
        CallerRow& row = program_state.caller_rows[i];
        row = CallerRow{};
        row.name = "Caller " + std::to_string(i + 1);
        row.location = "Testville";
        row.speed = 288;
        row.line = 1;
        row.login_time = 3600 * (i + 1);
        row.logoff_time = row.login_time + 600;
        row.flags = 0x05;
        make_row_texts(row);
    }
}

} // namespace

int main() {
    DoorBoard board;
    board.log(nine_callers());
    E2eTempDir site;

    std::printf("%-26s %10s %10s %14s %14s\n", "run", "wall ms", "cpu ms", "cpu / call's",
                "wall / call's");
    const Cost call = program_cost(
        3, [&] { return board.options(); }, true);
    std::printf("%-26s %10.1f %10.2f %14s %14s\n", "whole call (one banner)", call.wall_ms,
                call.cpu_ms, "1", "1");
    const struct {
        const char* name;
        std::vector<std::string> args;
    } exports[] = {
        {"--export ans", {"--export", "ans"}},
        {"--export ans --board wwiv", {"--export", "ans", "--board", "wwiv"}},
        {"--export json", {"--export", "json"}},
        {"--export html", {"--export", "html"}},
        {"--export html --output", {"--export", "html", "--output", site.path + "/callers.html"}},
    };
    for (const auto& e : exports) {
        const Cost cost = export_cost(31, board, e.args);
        std::printf("%-26s %10.1f %10.2f %14.3f %14.4f\n", e.name, cost.wall_ms, cost.cpu_ms,
                    cost.cpu_ms / call.cpu_ms, cost.wall_ms / call.wall_ms);
    }

    // In the process: the screen drawn on the fakes (no pauses), then each format.
    fakes_install();
    LocalScreen screen;
    std::vector<CallerRow> shown;
    const double draw_us = median_us(201, [&] {
        fill_rows();
        program_state.row_counter = 6;
        caller_export_draw(false, true, screen, shown);
    });
    ExportFacts facts;
    facts.board_name = "The Test Board";
    std::printf("\n%-26s %10s\n", "in the process", "median us");
    std::printf("%-26s %10.1f\n", "title and rows drawn", draw_us);
    std::size_t sink = 0;
    for (const auto format : {ExportFormat::ans, ExportFormat::json, ExportFormat::html}) {
        const char* names[] = {"ans", "json", "html"};
        const double us = median_us(
            201, [&] { sink += caller_export_bytes(format, screen, shown, facts).size(); });
        std::printf("%-26s %10.1f\n", names[static_cast<int>(format)], us);
    }
    fakes_remove();
    return sink == 0 ? 1 : 0;
}
