// What each source of callers costs the built door in memory: a remote call
// on an inherited socket (/D3) with its rows from LASTCALL.DAT (two
// callers), an ENiGMA½ board's databases (the busy fixture, as it stands and
// as a crash left it: its -wal without -shm, read through the door's private
// copy) and a Synchronet board's real logon list. For each it prints the
// peak resident set at the banner (VmHWM) and whether the SQLite library is
// mapped into the process (the ENiGMA½ read's child process, where SQLite
// runs, is not counted). Goals: every source under 4 MiB, and SQLite never
// mapped into the door's process.
#include "tests/support/door_runs.h"
#include "tests/support/process_stats.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

// A crash's leftover: the last writes in a -wal, no -shm.
void leave_wal(const std::string& dir) {
    const std::string db = dir + "/system.sqlite3";
    std::ofstream(db + "-wal", std::ios::binary);
    fs::resize_file(db + "-wal", 0);
}

struct Source {
    const char* name;
    const char* callers_line; // nullptr: LASTCALL
    void (*prepare)(const DoorBoard&);
};

void run_source(const Source& s) {
    DoorBoard board(DoorLine::socket);
    if (s.callers_line != nullptr)
        board.control({"BBSTYPE DOORSYS", s.callers_line});
    if (s.prepare != nullptr) s.prepare(board);
    E2eOptions options = two_caller_run(board, VARNEL_BINARY);
    E2eRun run(options);
    run.start();
    if (!run.wait_for_text(E2eSide::caller, banner_goto, 20000)) {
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
    run.wait_exit(5000);
}

} // namespace

int main() {
    const Source sources[] = {
        {"LASTCALL", nullptr, nullptr},
        {"ENIGMA (busy board)", "CALLERS ENIGMA db",
         [](const DoorBoard& b) {
             copy_dir(VARNEL_SOURCE_DIR "/tests/fixtures/enigma-busy", b.path("db"));
         }},
        {"ENIGMA (crash leftover -wal)", "CALLERS ENIGMA db",
         [](const DoorBoard& b) {
             copy_dir(VARNEL_SOURCE_DIR "/tests/fixtures/enigma-busy", b.path("db"));
             leave_wal(b.path("db"));
         }},
        {"SYNCHRONET (real logon list)", "CALLERS SYNCHRONET data",
         [](const DoorBoard& b) {
             copy_dir(VARNEL_SOURCE_DIR "/tests/fixtures/synchronet-real", b.path("data"));
         }},
    };
    std::printf("Peak memory of one call per source (the built program):\n"
                "(the ENIGMA read runs in a short-lived child process of the door, whose\n"
                " own peak, SQLite's, is not counted here: only the door's process is)\n");
    for (const Source& s : sources)
        run_source(s);
    return 0;
}
