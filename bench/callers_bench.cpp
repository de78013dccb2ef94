// Time to fill the nine caller slots from a board's own history of very
// different sizes: an ENiGMA½ board of 100 logins against one of 4 000 000
// (the board's schema and indexes, each login with its login and logoff
// events), read as it stands, beside a running board (a connection held
// open in another process, so that its -wal and -shm files are there) and
// after that board was killed and its -shm lost (its -wal, with one more
// write, read in place); and a Synchronet
// logon.jsonl of 10 lines against one of 1 GB (a sparse file whose last
// megabyte is logons). The readers go straight to the newest entries, so the
// goal is each large case within 2x of its small one.
#include "program/callers_enigma.h"
#include "program/callers_synchronet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if VARNEL_HAVE_SQLITE
#include "bench/enigma_board.h"
#endif

namespace {

constexpr int repetitions = 201;

template <typename Read>
[[maybe_unused]] double median_us(Read read, int count = repetitions) {
    std::vector<double> times;
    for (int i = 0; i < count + 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        read();
        auto end = std::chrono::steady_clock::now();
        if (i >= 5) times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::nth_element(times.begin(), times.begin() + count / 2, times.end());
    return times[static_cast<std::size_t>(count / 2)];
}

[[maybe_unused]] void check_last(const CallerRow (&rows)[caller_slot_count], const std::string& name) {
    if (rows[caller_slot_count - 1].name != name) {
        std::fprintf(stderr, "wrong last caller: \"%s\", not \"%s\"\n",
                     rows[caller_slot_count - 1].name.c_str(), name.c_str());
        std::exit(1);
    }
}

#if VARNEL_HAVE_SQLITE

// The board's connection in a child process, held open until kill() or the
// end of its scope: killed, it leaves its -wal and -shm behind, with one
// more write in the -wal.
struct RunningBoard {
    pid_t pid = -1;
    explicit RunningBoard(const std::string& path) {
        int ready[2];
        if (pipe(ready) != 0) std::exit(1);
        pid = fork();
        if (pid == 0) {
            sqlite3* board = open_rw(path);
            exec(board, "PRAGMA wal_autocheckpoint = 0;"
                        " INSERT OR REPLACE INTO user_event_log (timestamp, user_id, session_id, log_name,"
                        " log_value) VALUES ('2000-01-01', 1, 'x', 'held', '1')");
            if (write(ready[1], "r", 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        char c;
        if (read(ready[0], &c, 1) != 1) std::exit(1);
        close(ready[0]);
        close(ready[1]);
    }
    void kill() {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~RunningBoard() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void bench_enigma(const std::string& base) {
    const long sizes[] = {100, 4000000};
    double quiet[2], running[2], leftover[2];
    for (int k = 0; k < 2; ++k) {
        const std::string dir = base + "/enigma" + std::to_string(sizes[k]);
        std::filesystem::create_directory(dir);
        const auto made = std::chrono::steady_clock::now();
        make_enigma_board(dir, sizes[k]);
        std::printf("(ENiGMA board of %ld logins made in %.1f s)\n", sizes[k],
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count());
        std::fflush(stdout);
        CallerRow rows[caller_slot_count];
        const std::string last = "user " + std::to_string(1 + sizes[k] % 50);
        quiet[k] = median_us([&] { read_enigma_callers(dir, 0, rows); });
        check_last(rows, last);
        // The board running, in a process of its own (the reader tells it by
        // its locks): its connection keeps the -wal and -shm files.
        {
            const RunningBoard board(dir + "/system.sqlite3");
            running[k] = median_us([&] { read_enigma_callers(dir, 0, rows); });
            check_last(rows, last);
        }
        // What a killed board leaves, its -shm lost: the -wal without a
        // board, read in place.
        {
            RunningBoard board(dir + "/system.sqlite3");
            board.kill();
            std::filesystem::remove(dir + "/system.sqlite3-shm");
            leftover[k] = median_us([&] { read_enigma_callers(dir, 0, rows); });
            check_last(rows, last);
        }
        std::filesystem::remove(dir + "/system.sqlite3-wal");
        std::filesystem::remove(dir + "/system.sqlite3-shm");
        std::printf("ENiGMA %8ld logins (%6.1f MB): %8.1f us as it stands, %8.1f us beside the"
                    " running board, %8.1f us with a crash's -wal and no -shm (median of %d)\n",
                    sizes[k], static_cast<double>(std::filesystem::file_size(dir + "/system.sqlite3")) / 1e6,
                    quiet[k], running[k], leftover[k], repetitions);
    }
    std::printf("ratio 4 000 000 / 100 logins: %.2f as it stands, %.2f beside the board,"
                " %.2f with the crash's -wal (goal < 2; deadline 2 s)\n",
                quiet[1] / quiet[0], running[1] / running[0], leftover[1] / leftover[0]);
}

#endif

#if VARNEL_HAVE_JSON

std::string logon_line(long i) {
    return "{\"time\":" + std::to_string(1700000000 + i * 60) + ",\"node\":" + std::to_string(1 + i % 4) +
           ",\"total\":" + std::to_string(i) + ",\"protocol\":\"Telnet\",\"user\":{\"alias\":\"caller " +
           std::to_string(i) + "\",\"name\":\"A Name\",\"location\":\"Somewhere\",\"connection\":"
           "\"Telnet\",\"stats\":{\"total_logons\":" + std::to_string(i) + ",\"logons_today\":1,"
           "\"total_timeon\":100,\"files_uploaded\":0,\"bytes_downloaded\":0}},\"terminal\":"
           "{\"desc\":\"syncterm\",\"type\":\"ANSI\",\"charset\":\"CP437\",\"columns\":80,\"rows\":25}}\n";
}

void bench_synchronet(const std::string& base) {
    const std::string small = base + "/small", large = base + "/large";
    std::filesystem::create_directories(small);
    std::filesystem::create_directories(large);
    std::string lines;
    for (long i = 1; i <= 10; ++i)
        lines += logon_line(i);
    std::ofstream(small + "/logon.jsonl") << lines;
    // 1 GB: a hole, then a megabyte of logons ending with the same ten.
    std::string tail;
    for (long i = 11; tail.size() < (1u << 20); ++i)
        tail += logon_line(i);
    tail += lines;
    const std::string path = large + "/logon.jsonl";
    {
        std::ofstream out(path);
        out << "\n";
    }
    std::filesystem::resize_file(path, (1ull << 30) - tail.size());
    std::ofstream(path, std::ios::app) << tail;

    CallerRow rows[caller_slot_count];
    const double t_small = median_us([&] { read_synchronet_callers(small, rows); });
    check_last(rows, "caller 10");
    const double t_large = median_us([&] { read_synchronet_callers(large, rows); });
    check_last(rows, "caller 10");
    std::printf("Synchronet logon.jsonl of 10 lines: %8.1f us; of %.2f GB: %8.1f us (median of %d)\n",
                t_small, static_cast<double>(std::filesystem::file_size(path)) / (1u << 30), t_large,
                repetitions);
    std::printf("ratio 1 GB / 10 lines: %.2f (goal < 2)\n", t_large / t_small);
}

#endif

} // namespace

int main() {
    std::string base = (std::filesystem::temp_directory_path() / "varnel-callers-bench-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
#if VARNEL_HAVE_SQLITE
    bench_enigma(base);
#endif
#if VARNEL_HAVE_JSON
    bench_synchronet(base);
#endif
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return 0;
}
