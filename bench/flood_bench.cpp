// What a caller's flood costs the door: the built program on an inherited
// socket (/D3) with a pty as the sysop's terminal, 1 MB of random bytes sent
// as fast as the door takes them, in two places:
// - during the banner: the flood's first byte ends the banner, the closing
//   plays while the rest waits on the line (the door reads nothing during
//   its pauses), and the drain after it takes every byte as a key and drops
//   it; the door ends once the flood is read (Enter after it, should the
//   door still wait). A door that reads faster than the bytes come finds
//   none waiting at some moment and ends there, before the flood is over:
//   then its figures are for what it had taken;
// - in a chat (F2; the flood holds no ESC): every byte is echoed; ESC and
//   Enter after the flood end the chat and the door.
// It prints the processor time for the megabyte (user and system time of the
// whole run less what it had used before the flood), the rate at which the
// door took it, and how long after the flood's last byte the ESC and Enter
// took effect (the door ended). With VARNEL_BENCH_BASELINE naming another
// build, that build too in the same run. Goals: at most 0.3 s of processor
// time per MB, an intake above 1 MB/s (in the chat; during the banner the
// intake holds the 1.45 s of the closing, in which the door reads nothing),
// the keys within one second after a chat's flood once the closing that
// follows ESC (1.45 s) is taken off.
#include "tests/support/door_runs.h"
#include "tests/support/process_stats.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using steady = std::chrono::steady_clock;

constexpr std::size_t flood_size = 1 << 20;
constexpr std::size_t piece = 16 * 1024;

double seconds_since(steady::time_point t) {
    return std::chrono::duration<double>(steady::now() - t).count();
}

void pump(E2eRun& run, int ms) {
    run.wait_for(
        E2eSide::stderr_pipe, [](const std::string&) { return false; }, ms);
}

std::string flood_bytes() {
    std::mt19937 random(99);
    std::string bytes(flood_size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
        if (c == '\x1b') c = 'e'; // an ESC would end the chat
    }
    return bytes;
}

struct Flood {
    bool ok = false;
    std::size_t taken = 0;     // bytes the door took
    bool caught_up = false;    // it ended before the flood was over
    double cpu_seconds = 0;    // for them
    double intake_seconds = 0; // from the first byte until the last was taken by the line
    double keys_seconds = 0;   // from the last byte sent until the door ended
};

Flood flood(const std::string& binary, bool chat) {
    Flood f;
    DoorBoard board(DoorLine::socket);
    E2eRun run(two_caller_run(board, binary));
    run.start();
    if (!run.wait_for_text(E2eSide::caller, "Caller 2", 10000)) return f;
    pump(run, 1500); // the banner runs
    if (chat) {
        run.send(E2eSide::sysop, "\x1bOQ"); // F2
        if (!run.wait_for_text(E2eSide::caller, "The SYSOP wants to chat", 5000)) return f;
        pump(run, 300);
    }
    const long long cpu_before_ns = process_cpu_ns(run.pid());
    const std::string bytes = flood_bytes();
    const auto start = steady::now();
    for (std::size_t at = 0; at < bytes.size() && !f.caught_up; at += piece) {
        if (run.send(E2eSide::caller, std::string_view(bytes).substr(at, piece), 30000))
            f.taken += piece;
        else
            f.caught_up = !chat && run.no_process_left(1000);
        if (f.taken == at) break; // the send failed
    }
    if (f.taken < bytes.size() && !f.caught_up) return f;
    const auto flood_end = steady::now();
    if (!f.caught_up) run.send(E2eSide::caller, chat ? "\x1b\r" : "\r");
    const E2eResult result = run.wait_exit(150000); // an earlier build takes long
    if (!result.exited || cpu_before_ns < 0) return f;
    f.keys_seconds = seconds_since(flood_end);
    f.intake_seconds = std::chrono::duration<double>(flood_end - start).count();
    f.cpu_seconds = result.cpu_seconds - static_cast<double>(cpu_before_ns) / 1e9;
    f.ok = true;
    return f;
}

void print_flood(const char* what, const Flood& f) {
    if (!f.ok) {
        std::printf("  %-22s did not run to its end\n", what);
        return;
    }
    const double mb = static_cast<double>(f.taken) / (1 << 20);
    std::printf("  %-22s %6.3f s of processor time per MB (goal 0.3), took %.2f MB at %6.2f "
                "MB/s (goal 1), ",
                what, f.cpu_seconds / mb, mb, mb / f.intake_seconds);
    if (f.caught_up)
        std::printf("caught up with it and ended");
    else
        std::printf("ESC and Enter %5.2f s after it (goal 1)", f.keys_seconds);
    std::printf("\n");
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* baseline_env = std::getenv("VARNEL_BENCH_BASELINE");
    const std::string baseline = baseline_env != nullptr ? baseline_env : "";
    std::printf("flood: 1 MB from the caller on the socket line of %s\n", VARNEL_BINARY);
    const Flood banner = flood(VARNEL_BINARY, false);
    print_flood("during the banner", banner);
    const Flood chat = flood(VARNEL_BINARY, true);
    print_flood("in a chat", chat);
    if (baseline.empty()) return 0;
    std::printf("baseline: %s\n", baseline.c_str());
    const Flood old_banner = flood(baseline, false);
    print_flood("during the banner", old_banner);
    const Flood old_chat = flood(baseline, true);
    print_flood("in a chat", old_chat);
    if (banner.ok && old_banner.ok && chat.ok && old_chat.ok)
        std::printf("processor time, now / baseline: %.3f during the banner, %.3f in a chat\n",
                    banner.cpu_seconds / old_banner.cpu_seconds,
                    chat.cpu_seconds / old_chat.cpu_seconds);
    return 0;
}
