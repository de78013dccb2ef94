// Time to fill the nine caller slots from a board's own history of very
// different sizes: an ENiGMA½ board of 100 logins against one of 4 000 000
// (the board's schema and indexes, each login with its login and logoff
// events), read as it stands, beside a running board (a connection held
// open in another process, so that its -wal and -shm files are there) and
// after that board was killed and its -shm lost (its -wal, with one more
// write, read in place); and a Synchronet
// logon.jsonl of 10 lines against one of 1 GB (a sparse file whose last
// megabyte is logons); and WWIV's files of a gigabyte and more (below).
// The readers go straight to the newest entries, so the goal is each large
// case within 2x of its small one. "bench_callers wwiv" runs WWIV's alone.
#include "callers/callers_enigma.h"
#include "callers/callers_synchronet.h"
#include "callers/callers_wwiv.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if VARNEL_HAVE_SQLITE
#include "bench/enigma_board.h"
#endif

namespace {

constexpr int repetitions = 201;

template <typename Read> [[maybe_unused]] double median_us(Read read, int count = repetitions) {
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

[[maybe_unused]] void check_last(const CallerRow (&rows)[caller_slot_count],
                                 const std::string& name) {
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
            exec(board,
                 "PRAGMA wal_autocheckpoint = 0;"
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
                    sizes[k],
                    static_cast<double>(std::filesystem::file_size(dir + "/system.sqlite3")) / 1e6,
                    quiet[k], running[k], leftover[k], repetitions);
    }
    std::printf("ratio 4 000 000 / 100 logins: %.2f as it stands, %.2f beside the board,"
                " %.2f with the crash's -wal (goal < 2; deadline 2 s)\n",
                quiet[1] / quiet[0], running[1] / running[0], leftover[1] / leftover[0]);
}

#endif

#if VARNEL_HAVE_JSON

std::string logon_line(long i) {
    return "{\"time\":" + std::to_string(1700000000 + i * 60) +
           ",\"node\":" + std::to_string(1 + i % 4) + ",\"total\":" + std::to_string(i) +
           ",\"protocol\":\"Telnet\",\"user\":{\"alias\":\"caller " + std::to_string(i) +
           "\",\"name\":\"A Name\",\"location\":\"Somewhere\",\"connection\":"
           "\"Telnet\",\"stats\":{\"total_logons\":" +
           std::to_string(i) +
           ",\"logons_today\":1,"
           "\"total_timeon\":100,\"files_uploaded\":0,\"bytes_downloaded\":0}},\"terminal\":"
           "{\"desc\":\"syncterm\",\"type\":\"ANSI\",\"charset\":\"CP437\",\"columns\":80,\"rows\":"
           "25}}\n";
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
    std::printf(
        "Synchronet logon.jsonl of 10 lines: %8.1f us; of %.2f GB: %8.1f us (median of %d)\n",
        t_small, static_cast<double>(std::filesystem::file_size(path)) / (1u << 30), t_large,
        repetitions);
    std::printf("ratio 1 GB / 10 lines: %.2f (goal < 2)\n", t_large / t_small);
}

#endif

// WWIV: a board's base folder from the three real days of the fixture,
// against the same board with a 1 GB laston.txt (a hole, then the list), a
// 1 GB laston.txt of zeros alone (no line: no rows), and a 4 GB day log (a
// hole, 64 MiB of calls, then the day's), once with the list's newest call
// still on, so that its log is searched for it, once without the ninth
// caller's entry, so that the log is read as far as its bound (4 MiB). Each read runs in a process
// of its own, started afresh, whose peak resident set is its figure. The
// reader reads the files' ends in bounded pieces, so the goal is each large
// case within a second and a few MiB, and near the real days.

constexpr int64_t wwiv_now = 1799193600 + 5 * 60; // 2027-01-06 00:05 on the board's clock

std::string wwiv_fixture(const std::string& file) {
    std::ifstream in(std::string(VARNEL_SOURCE_DIR "/tests/fixtures/wwiv-real-2/") + file,
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of size bytes: a hole, then tail.
void write_sparse(const std::string& path, uint64_t size, const std::string& tail) {
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size - tail.size());
    std::ofstream(path, std::ios::binary | std::ios::app) << tail;
}

// Calls of 5 or 6 January in the first seconds after midnight: all ended
// before the list's calls began.
std::string wwiv_filler_calls(const char* date, std::size_t bytes) {
    std::string calls;
    for (long i = 0; calls.size() < bytes; ++i) {
        char entry[256];
        std::snprintf(entry, sizeof entry,
                      "\r\n%ld: Bo Ek #9 00:00:01 %s   TELNET - 1 (3)\r\n\r\n   Remote IP: "
                      "127.0.0.1\r\n  O\r\n"
                      "\r\n  Logged Off At 00:00:02\r\nRead: 0   Time on: 0 minutes.\r\n\n",
                      1000 + i % 1000, date);
        calls += entry;
    }
    return calls;
}

std::string make_wwiv_board(const std::string& base, const char* name) {
    const std::string dir = base + "/" + name;
    std::filesystem::create_directories(dir + "/gfiles");
    for (const char* file : {"laston.txt", "270104.log", "270105.log", "270106.log"})
        std::ofstream(dir + "/gfiles/" + file, std::ios::binary) << wwiv_fixture(file);
    return dir;
}

// In the child: the reads, their median time and the rows shown.
int wwiv_read_child(const std::string& dir) {
    CallerRow rows[caller_slot_count];
    const double us = median_us([&] { read_wwiv_callers(dir, wwiv_now, rows); }, 21);
    int shown = 0;
    for (const CallerRow& row : rows)
        shown += row.name.empty() ? 0 : 1;
    std::printf("%.1f %d\n", us, shown);
    return 0;
}

struct WwivFigures {
    double us = 0;
    int rows = 0;
    long peak_kb = 0;
};

// Runs this program again for the read of dir, with the door's log thrown
// away (a bound noted there is part of what is measured).
WwivFigures wwiv_read_in_child(const std::string& dir) {
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl("/proc/self/exe", "bench_callers", "--wwiv-read", dir.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char text[128] = {};
    std::size_t got = 0;
    for (ssize_t n;
         got < sizeof text - 1 && (n = read(out[0], text + got, sizeof text - 1 - got)) > 0;)
        got += static_cast<std::size_t>(n);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    WwivFigures f;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%lf %d", &f.us, &f.rows) != 2) {
        std::fprintf(stderr, "the WWIV read of %s failed\n", dir.c_str());
        std::exit(1);
    }
    f.peak_kb = usage.ru_maxrss;
    return f;
}

void bench_wwiv(const std::string& base) {
    struct Case {
        const char* what;
        std::string dir;
        int rows;
    };
    std::vector<Case> cases;
    cases.push_back({"the three real days", make_wwiv_board(base, "wwiv-days"), 9});

    const std::string list_after_a_hole = make_wwiv_board(base, "wwiv-laston-1g");
    write_sparse(list_after_a_hole + "/gfiles/laston.txt", 1ull << 30, wwiv_fixture("laston.txt"));
    cases.push_back({"1 GB laston.txt, the list at its end", list_after_a_hole, 9});

    const std::string zeros = make_wwiv_board(base, "wwiv-laston-zeros");
    write_sparse(zeros + "/gfiles/laston.txt", 1ull << 30, "");
    cases.push_back({"1 GB laston.txt of zeros", zeros, 0});

    const std::string big_log = make_wwiv_board(base, "wwiv-log-4g");
    write_sparse(big_log + "/gfiles/270105.log", 4ull << 30,
                 wwiv_filler_calls("01/05/2027", 64 << 20) + wwiv_fixture("270105.log"));
    cases.push_back({"4 GB day log", big_log, 9});

    // The newest call's entry left out: it is still on, and its day's log
    // (of 4 GB) is searched for it.
    const std::string still_on = make_wwiv_board(base, "wwiv-log-4g-still-on");
    std::string last_day = wwiv_fixture("270106.log");
    last_day.erase(last_day.find("\r\n29: "));
    write_sparse(still_on + "/gfiles/270106.log", 4ull << 30,
                 wwiv_filler_calls("01/06/2027", 64 << 20) + last_day);
    cases.push_back({"4 GB day log, the newest call still on", still_on, 9});

    // The ninth's entry left out: the log is searched to its bound.
    const std::string no_ninth = make_wwiv_board(base, "wwiv-log-4g-no-ninth");
    std::string day = wwiv_fixture("270105.log");
    const std::size_t ninth = day.find("\r\n21: ");
    day.erase(ninth, day.find("\r\n18: ") - ninth);
    write_sparse(no_ninth + "/gfiles/270105.log", 4ull << 30,
                 wwiv_filler_calls("01/05/2027", 64 << 20) + day);
    cases.push_back({"4 GB day log without the ninth's call", no_ninth, 8});

    WwivFigures small{};
    for (const Case& c : cases) {
        const WwivFigures f = wwiv_read_in_child(c.dir);
        if (f.rows != c.rows) {
            std::fprintf(stderr, "WWIV %s: %d rows, not %d\n", c.what, f.rows, c.rows);
            std::exit(1);
        }
        if (small.us == 0) small = f;
        std::printf("WWIV %-40s %9.1f us (median of 21), peak %6.2f MiB; %5.2f x the time, %+6.2f "
                    "MiB of the"
                    " real days\n",
                    c.what, f.us, static_cast<double>(f.peak_kb) / 1024, f.us / small.us,
                    static_cast<double>(f.peak_kb - small.peak_kb) / 1024);
        std::error_code ignored;
        std::filesystem::remove_all(c.dir, ignored);
    }
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--wwiv-read") return wwiv_read_child(argv[2]);
    std::string base =
        (std::filesystem::temp_directory_path() / "varnel-callers-bench-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    bench_wwiv(base);
    const bool all = argc < 2 || std::string(argv[1]) != "wwiv";
#if VARNEL_HAVE_SQLITE
    if (all) bench_enigma(base);
#endif
#if VARNEL_HAVE_JSON
    if (all) bench_synchronet(base);
#endif
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return 0;
}
