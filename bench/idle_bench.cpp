// What the door costs while it waits: the built program, a remote caller on an
// inherited socket (/D3) and a pty as the sysop's terminal, held in the
// banner wait and then in the key wait (the sysop types a letter and F1: the
// letter ends the banner, and after the closing the drain's door_read_key
// takes it, carries out F1 and waits for a further key). For each wait it prints, over
// VARNEL_BENCH_SECONDS (20): wake-ups a second (voluntary context switches), system calls a second
// (strace -c, counted over a second stretch of the same length, since tracing slows the program)
// and the share of one core, beside a process blocked in poll and, when VARNEL_BENCH_BASELINE names
// another build of the program, beside that build in the same run. Then 32 doors held in the key
// wait together, and their processor share. Goals: in the key wait at most 2 wake-ups a second and
// 0.05 % of a core, in the banner wait one wake-up a frame (120 ms), the 32 doors at most 1 % of
// one core together, at most 4 MiB resident.
#include "tests/support/door_runs.h"
#include "tests/support/process_stats.h"
#include "tests/support/vterm_harness.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double banner_frames_per_second = 1000.0 / 120.0;
constexpr int door_count = 32;

int hold_seconds() {
    return bench_seconds("VARNEL_BENCH_SECONDS", 20);
}

// Lets the run go on for ms, reading everything it sends.
void pump(E2eRun& run, int ms) {
    run.wait_for(
        E2eSide::stderr_pipe, [](const std::string&) { return false; }, ms);
}

// The sysop's picture, fed with what the pty has received so far.
struct SysopView {
    VtermHarness terminal;
    std::size_t fed = 0;
    std::string row(E2eRun& run, int y) {
        const std::string& got = run.received(E2eSide::sysop);
        terminal.feed_utf8(std::string_view(got).substr(fed));
        fed = got.size();
        std::string text;
        for (int x = 1; x <= screen_columns; ++x)
            text += static_cast<char>(terminal.cell(x, y).ch);
        return text;
    }
};

bool wait_for_row(E2eRun& run, SysopView& view, int y, const std::string& text) {
    return run.wait_for(
        E2eSide::sysop,
        [&](const std::string&) { return view.row(run, y).find(text) != std::string::npos; },
        10000);
}

// One remote call on the binary, started and brought to its banner.
struct HeldDoor {
    DoorBoard board{DoorLine::socket};
    std::unique_ptr<E2eRun> run;
    SysopView view;

    explicit HeldDoor(const std::string& binary) {
        run = std::make_unique<E2eRun>(two_caller_run(board, binary));
        run->start();
    }
    // The last row has come; its fade-in and the first banner frames follow
    // within settle_ms.
    bool reach_banner(int settle_ms) {
        if (!run->wait_for_text(E2eSide::caller, "Caller 2", 20000)) return false;
        pump(*run, settle_ms);
        return true;
    }
    // The sysop's letter ends the banner and F1 behind it waits for the
    // drain, whose key wait carries it out (its help text on row 25) and
    // waits for a further key.
    void end_banner_with_f1() { run->send(E2eSide::sysop, "x\x1bOP"); }
    bool reach_key_wait(int settle_ms) {
        if (!wait_for_row(*run, view, 25, "F1=Help")) return false;
        pump(*run, settle_ms);
        return true;
    }
    void end() {
        run->send(E2eSide::caller, "\r");
        run->wait_exit(5000);
    }
};

// The figures of the process over the hold: time and wake-ups first, then
// the system calls over a second hold under strace. pump: the run to read
// meanwhile (its output would fill the pty otherwise), or null.
bool measure(pid_t pid, E2eRun* run, ProcessCost& cost) {
    const int ms = hold_seconds() * 1000;
    auto hold = [&] {
        if (run)
            pump(*run, ms);
        else
            usleep(static_cast<useconds_t>(ms) * 1000);
    };
    const ProcessSample before = process_sample(pid);
    hold();
    if (!process_cost(before, process_sample(pid), cost)) return false;
    SyscallCounter counter = syscall_counter_start(pid);
    const ProcessSample traced_from = process_sample(pid);
    hold();
    const ProcessSample traced_to = process_sample(pid);
    cost.syscalls = syscall_counter_stop(counter);
    // The count is taken over the traced stretch; scaled to the untraced one.
    ProcessCost traced;
    if (cost.syscalls >= 0 && process_cost(traced_from, traced_to, traced) && traced.seconds > 0)
        cost.syscalls = static_cast<long long>(static_cast<double>(cost.syscalls) * cost.seconds /
                                               traced.seconds);
    return true;
}

void print_cost(const char* what, const ProcessCost& c) {
    std::printf("  %-34s %8.2f wake-ups/s %9.1f calls/s %8.4f %% of a core\n", what,
                c.wakeups_per_second(), c.syscalls_per_second(), 100.0 * c.cpu_share());
}

void print_ratio(const char* what, double a, double b) {
    if (b > 0)
        std::printf("    %-32s %10.2f x\n", what, a / b);
    else
        std::printf("    %-32s %10s (the other is 0)\n", what, "-");
}

struct Waits {
    bool ok = false;
    ProcessCost banner, key;
    long peak_kb = -1;
};

Waits measure_binary(const std::string& binary) {
    Waits w;
    HeldDoor door(binary);
    if (!door.reach_banner(1500)) {
        std::printf("  %s: the banner did not appear\n", binary.c_str());
        return w;
    }
    if (!measure(door.run->pid(), door.run.get(), w.banner)) return w;
    door.end_banner_with_f1();
    if (!door.reach_key_wait(500)) {
        std::printf("  %s: the help text did not appear after the closing; row 25: %s\n",
                    binary.c_str(), door.view.row(*door.run, 25).c_str());
        return w;
    }
    if (!measure(door.run->pid(), door.run.get(), w.key)) return w;
    w.peak_kb = process_status_value(door.run->pid(), "VmHWM");
    door.end();
    w.ok = true;
    return w;
}

// The processor share of door_count doors held in the key wait together.
void measure_many(const std::string& binary, const char* name) {
    std::vector<std::unique_ptr<HeldDoor>> doors;
    for (int i = 0; i < door_count; ++i)
        doors.push_back(std::make_unique<HeldDoor>(binary));
    // The doors run side by side: each phase is waited for door by door, and
    // the ones further on in the list are there by then.
    for (auto& door : doors)
        if (!door->reach_banner(0)) {
            std::printf("  %s: a door did not reach its banner\n", name);
            return;
        }
    usleep(1500000); // the last fade-in
    for (auto& door : doors)
        door->end_banner_with_f1();
    for (auto& door : doors)
        if (!door->reach_key_wait(0)) {
            std::printf("  %s: a door did not reach its key wait\n", name);
            return;
        }
    usleep(500000);
    std::vector<ProcessSample> before;
    for (auto& door : doors)
        before.push_back(process_sample(door->run->pid()));
    usleep(static_cast<useconds_t>(hold_seconds()) * 1000000u);
    double cpu = 0, seconds = 0;
    long long wakeups = 0;
    for (std::size_t i = 0; i < doors.size(); ++i) {
        ProcessCost c;
        if (!process_cost(before[i], process_sample(doors[i]->run->pid()), c)) continue;
        cpu += c.cpu_seconds;
        wakeups += c.wakeups;
        seconds = c.seconds;
    }
    std::printf("  %-12s %d doors: %6.3f %% of one core together (goal 1 %%), %7.1f wake-ups/s\n",
                name, door_count, seconds > 0 ? 100.0 * cpu / seconds : 0.0,
                seconds > 0 ? static_cast<double>(wakeups) / seconds : 0.0);
    for (auto& door : doors)
        door->end();
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* baseline_env = std::getenv("VARNEL_BENCH_BASELINE");
    const std::string baseline = baseline_env != nullptr ? baseline_env : "";
    std::printf("idle: the built program (%s) waiting, %d s a figure\n", VARNEL_BINARY,
                hold_seconds());
    if (!baseline.empty()) std::printf("baseline: %s\n", baseline.c_str());

    ProcessCost blocked;
    {
        BlockedProcess reference;
        measure(reference.pid, nullptr, blocked);
    }
    const Waits now = measure_binary(VARNEL_BINARY);
    Waits before;
    if (!baseline.empty()) before = measure_binary(baseline);

    std::printf("\nfigures over %d s (system calls over a second stretch under strace)\n",
                hold_seconds());
    print_cost("a process blocked in poll", blocked);
    if (now.ok) {
        print_cost("banner wait", now.banner);
        std::printf("    %-32s %10.2f (goal 1)\n", "wake-ups a banner frame",
                    now.banner.wakeups_per_second() / banner_frames_per_second);
        print_cost("key wait (goals 2 and 0.05 %)", now.key);
        std::printf("  memory: peak resident %ld kB (goal 4 MiB)\n", now.peak_kb);
        // The blocked process costs nothing: the door's figures above it.
        std::printf("    %-32s %+8.2f wake-ups/s %+9.1f calls/s %+8.4f %% of a core\n",
                    "key wait above blocked",
                    now.key.wakeups_per_second() - blocked.wakeups_per_second(),
                    now.key.syscalls_per_second() - blocked.syscalls_per_second(),
                    100.0 * (now.key.cpu_share() - blocked.cpu_share()));
    }
    if (before.ok) {
        print_cost("baseline banner wait", before.banner);
        print_cost("baseline key wait", before.key);
        if (now.ok) {
            print_ratio("banner wake-ups, now / baseline", now.banner.wakeups_per_second(),
                        before.banner.wakeups_per_second());
            print_ratio("banner calls, now / baseline", now.banner.syscalls_per_second(),
                        before.banner.syscalls_per_second());
            print_ratio("banner share, now / baseline", now.banner.cpu_share(),
                        before.banner.cpu_share());
            print_ratio("key wake-ups, now / baseline", now.key.wakeups_per_second(),
                        before.key.wakeups_per_second());
            print_ratio("key calls, now / baseline", now.key.syscalls_per_second(),
                        before.key.syscalls_per_second());
            print_ratio("key share, now / baseline", now.key.cpu_share(), before.key.cpu_share());
        }
    }

    std::printf("\n%d doors in the key wait on one machine, over %d s\n", door_count,
                hold_seconds());
    measure_many(VARNEL_BINARY, "now");
    if (!baseline.empty()) measure_many(baseline, "baseline");
    return 0;
}
