// What a logon and a logoff cost the recorder on logs of very different
// lengths. A logon takes the length under the lock and writes at the end; a
// logoff searches from the end for the node's last call. Neither grows with
// the log: the goal is a ratio of the largest log's time to the smallest's
// under 1.5 for both. Also the whole program as a logon event runs it (start,
// control file, drop file, the record), against the same two logs.
#include "tests/support/lastcall_writer.h"
#include "callers/caller_log_write.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int repetitions = 2001;
constexpr int program_runs = 101;

double median(std::vector<double>& times) {
    const std::size_t middle = times.size() / 2;
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(middle),
                     times.end());
    return times[middle];
}

template <typename Step> double median_us(int runs, Step step) {
    std::vector<double> times;
    for (int i = 0; i < runs + 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto end = std::chrono::steady_clock::now();
        if (i >= 10)
            times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    return median(times);
}

void check(int error, const char* what) {
    if (error == 0) return;
    std::fprintf(stderr, "%s: error %d\n", what, error);
    std::exit(1);
}

// A board with a log of the given length whose newest record is node 9's
// call of JOHN DOE, and a door directory whose DOOR.SYS is that caller's.
struct Board {
    explicit Board(long records) {
        lastcall_write_numbered(log, records);
        lastcall_append(log, {{"JOHN DOE", "Town", 384, 9, 100, 100, 0}});
        std::ofstream(door.file("VARNEL.CTL"), std::ios::binary) << "BBSTYPE DOORSYS\r\n";
        std::ofstream(door.file("DOOR.SYS"), std::ios::binary)
            << "COM1:\r\n38400\r\n8\r\n9\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\nTown\r\n";
    }
    TempBoard board, door;
    const std::string log = board.file("LASTCALL.DAT");
};

struct Figures {
    double logon_us, logoff_us;
};

Figures measure_writes(const Board& b) {
    const int fd = open(b.log.c_str(), O_RDWR | O_CLOEXEC);
    uint8_t record[caller_record_size] = {};
    Figures f{};
    f.logoff_us = median_us(
        repetitions, [&] { check(caller_log_end_call(fd, "JOHN DOE", 9, 200, 0x01), "logoff"); });
    f.logon_us = median_us(repetitions, [&] { check(caller_log_append(fd, record), "logon"); });
    close(fd);
    return f;
}

// One run of the program as a logon event runs it, in the board's door directory.
void run_program(const Board& b) {
    const std::string concord = "CONCORD=" + b.board.path;
    std::vector<char*> env = {const_cast<char*>(concord.c_str()), nullptr};
    std::string binary = VARNEL_BINARY, record_arg = "--record", logon = "logon", node = "/N9";
    char* argv[] = {binary.data(), record_arg.data(), logon.data(), node.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, b.door.path.c_str());
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.data()) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the recorder failed\n");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
}

} // namespace

int main() {
    const Board small(10), large(1000000);
    const Figures a = measure_writes(small);
    const Figures b = measure_writes(large);
    // The program's runs alternate between the two boards, so that the
    // machine's noise falls on both alike.
    std::vector<double> runs[2];
    for (int i = 0; i < program_runs + 5; ++i)
        for (int which = 0; which < 2; ++which) {
            const auto start = std::chrono::steady_clock::now();
            run_program(which == 0 ? small : large);
            const auto end = std::chrono::steady_clock::now();
            if (i >= 5)
                runs[which].push_back(
                    std::chrono::duration<double, std::micro>(end - start).count());
        }
    const double program_us[2] = {median(runs[0]), median(runs[1])};
    std::printf("recorder, median of %d (the program: of %d runs), microseconds\n", repetitions,
                program_runs);
    std::printf("%-28s %12s %12s %8s\n", "", "10 records", "1e6 records", "ratio");
    std::printf("%-28s %12.2f %12.2f %8.2f\n", "logon (append, locked)", a.logon_us, b.logon_us,
                b.logon_us / a.logon_us);
    std::printf("%-28s %12.2f %12.2f %8.2f\n", "logoff (newest call)", a.logoff_us, b.logoff_us,
                b.logoff_us / a.logoff_us);
    std::printf("%-28s %12.2f %12.2f %8.2f\n", "varnel --record logon", program_us[0],
                program_us[1], program_us[1] / program_us[0]);
}
