// What each source of callers costs the built door in memory: a remote call
// on an inherited socket (/D3) with its rows from LASTCALL.DAT (two
// callers), an ENiGMA½ board's databases (the busy fixture as it stands, and
// a board of 2 GB made here that a crash left with its -wal and no -shm) and
// a Synchronet board's real logon list. For each it prints the door's own
// peak resident set at the banner (VmHWM), the peak of the whole call (the
// largest of the door and the children it reaped, the ENiGMA½ reader among
// them, from the door's rusage at its end), the time to the banner, and
// whether the SQLite library is mapped into the door's process. The call's
// peak counts from the fork that starts the door, so the bench's own
// anonymous memory at that moment is printed as its floor. Goals: every
// process of every call under 4 MiB, SQLite never mapped into the door's
// process, and nothing made or changed beside the crashed board's files.
#include "tests/support/door_runs.h"
#include "tests/support/process_stats.h"
#include "bench/enigma_board.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr char banner_goto[] = "\x1b[21;3f";

// The resident kB of the process's mappings whose line names the text.
long resident_kb_of(pid_t pid, const std::string& name) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    bool in = false;
    long kb = 0;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') < 17)
            in = line.find(name) != std::string::npos;
        else if (in && line.rfind("Rss:", 0) == 0)
            kb += std::stol(line.substr(4));
    }
    return kb;
}

bool maps_sqlite(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libsqlite3") != std::string::npos) return true;
    return false;
}

void copy_dir(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        fs::copy_file(entry.path(), to + "/" + entry.path().filename().string());
}

// A board of 2 GB (100 000 logins and a filler table) whose writer was
// killed after one more login, committed to its -wal only; its -shm lost.
// Made in a child process, so that none of it stays in the bench's memory.
void crashed_big_board(const std::string& dir) {
    fs::create_directories(dir);
    const pid_t maker = fork();
    if (maker == 0) {
        make_enigma_board(dir, 100000, 2048);
        sqlite3* board = open_rw(dir + "/system.sqlite3");
        exec(board, "PRAGMA wal_autocheckpoint = 0;"
                    " INSERT INTO system_event_log (timestamp, log_name, log_value) VALUES"
                    " ('2099-01-01T00:00:00.000+00:00', 'user_login_history',"
                    " '{\"userId\":7,\"sessionId\":\"after the crash\"}')");
        _exit(0); // killed: the -wal and -shm stay
    }
    waitpid(maker, nullptr, 0);
    fs::remove(dir + "/system.sqlite3-shm");
}

// Each file of the folder with its size and change time.
std::map<std::string, std::pair<uintmax_t, long>> folder_state(const std::string& dir) {
    std::map<std::string, std::pair<uintmax_t, long>> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        struct stat st {};
        stat(entry.path().c_str(), &st);
        files[entry.path().filename().string()] = {static_cast<uintmax_t>(st.st_size),
                                                   st.st_mtim.tv_sec * 1000000000L +
                                                       st.st_mtim.tv_nsec};
    }
    return files;
}

struct Source {
    const char* name;
    const char* callers_line; // nullptr: LASTCALL
    void (*prepare)(const DoorBoard&);
    const char* watched = nullptr; // a folder that must come out as it went in
};

void run_source(const Source& s) {
    DoorBoard board(DoorLine::socket);
    if (s.callers_line != nullptr) board.control({"BBSTYPE DOORSYS", s.callers_line});
    if (s.prepare != nullptr) s.prepare(board);
    E2eOptions options = two_caller_run(board, VARNEL_BINARY);
    const auto before =
        s.watched != nullptr ? folder_state(board.path(s.watched)) : decltype(folder_state("")){};
    const long floor_kb = process_status_value(getpid(), "RssAnon");
    E2eRun run(options);
    const auto start = std::chrono::steady_clock::now();
    run.start();
    const bool first = run.wait_for_text(E2eSide::caller, "\x1b", 20000);
    const double to_first =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool banner = first && run.wait_for_text(E2eSide::caller, banner_goto, 20000);
    const double to_banner =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!banner) {
        std::printf("  %-34s the banner did not appear: %s\n", s.name,
                    run.received(E2eSide::stderr_pipe).c_str());
        return;
    }
    const long peak = process_status_value(run.pid(), "VmHWM");
    const bool sqlite = maps_sqlite(run.pid());
    std::printf("  %-34s peak resident %5ld kB (%.2f MiB, goal < 4), SQLite %s"
                " (now: %ld kB of it, heap %ld kB, libstdc++ %ld kB, libc %ld kB)\n",
                s.name, peak, static_cast<double>(peak) / 1024.0, sqlite ? "mapped" : "not mapped",
                resident_kb_of(run.pid(), "libsqlite3"), resident_kb_of(run.pid(), "[heap]"),
                resident_kb_of(run.pid(), "libstdc++"), resident_kb_of(run.pid(), "libc.so"));
    run.send(E2eSide::caller, "\r");
    const E2eResult result = run.wait_exit(5000);
    std::printf("  %-34s peak of the call   %5ld kB (%.2f MiB, goal < 4; the bench's floor %ld kB),"
                " first byte to the caller after %.0f ms, banner after %.0f ms\n",
                "", result.peak_kb, static_cast<double>(result.peak_kb) / 1024.0, floor_kb,
                to_first * 1000.0, to_banner * 1000.0);
    if (s.watched != nullptr)
        std::printf("  %-34s files beside the databases %s\n", "",
                    folder_state(board.path(s.watched)) == before ? "as they were"
                                                                  : "CHANGED or made");
}

} // namespace

int main() {
    const Source sources[] = {
        {"LASTCALL", nullptr, nullptr},
        {"ENIGMA (busy board)", "CALLERS ENIGMA db",
         [](const DoorBoard& b) {
             copy_dir(VARNEL_SOURCE_DIR "/tests/fixtures/enigma-busy", b.path("db"));
         }},
        {"ENIGMA (2 GB, -wal without -shm)", "CALLERS ENIGMA db",
         [](const DoorBoard& b) { crashed_big_board(b.path("db")); }, "db"},
        {"SYNCHRONET (real logon list)", "CALLERS SYNCHRONET data",
         [](const DoorBoard& b) {
             copy_dir(VARNEL_SOURCE_DIR "/tests/fixtures/synchronet-real", b.path("data"));
         }},
    };
    std::printf("Peak memory of one call per source (the built program):\n"
                "(the ENIGMA read runs in a short-lived child process of the door; the\n"
                " call's peak is the largest of the door and that child)\n");
    for (const Source& s : sources)
        run_source(s);
    return 0;
}
