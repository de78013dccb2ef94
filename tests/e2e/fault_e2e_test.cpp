// The built program under faults at random moments of a whole call: the
// caller goes away (on the socket line of /D3 and on the stdio line of
// FOSSIL, a socketpair or the BBS's pty), SIGHUP, SIGTERM and SIGINT arrive,
// a signal that ends the process at once arrives (SIGQUIT, SIGUSR1, SIGSEGV
// sent from outside, ...), the caller floods the line or stops reading it.
//
// The promises checked after every fault:
// - the run ends within a second of the fault, and no process of it is left;
// - a lost caller (hang-up or SIGHUP) ends with exit code 0 and "Carrier
//   Dropped, returning to BBS." on the local screen (on the sysop's terminal
//   for the socket line; on standard error for a stdio line, where the local
//   screen is shown nowhere);
// - SIGTERM and SIGINT end the process by that signal after the door has
//   given everything back (or with an exit code), and on a stdio line the
//   door says so on standard error;
// - every other signal ends the process by that signal, with its end line
//   in the door's log ("ended by signal QUIT", standard error here);
// - the sysop's terminal is given back: termios as before, the cursor
//   visible, autowrap on, default colours, and it never received a control
//   byte or an escape sequence the renderer does not send; the BBS's pty of a
//   stdio line gets its termios back when it has not hung up; the monitor's
//   socket file of a stdio line is gone.
//
// The runs are spread over shards that ctest runs side by side; their plans
// come from a fixed seed (VARNEL_FAULT_SEED changes it) and their number from
// VARNEL_FAULT_RUNS, a quarter of the default under the sanitizers.
#include "tests/support/door_runs.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

namespace {

using steady = std::chrono::steady_clock;

enum class Moment { title, rows, banner, closing, chat };
// A fault is a signal from outside, or 0: the caller hangs up.
using Fault = int;
constexpr Fault hang_up = 0;

// The signals whose default action ends the process, apart from the three the
// door acts on at its own pace (and SIGPIPE, which it ignores).
const std::vector<Fault> signals_ending_at_once = {
    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,  SIGXFSZ,
    SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGSYS,  SIGRTMIN,
};

bool ends_at_once(Fault f) {
    return f != hang_up && f != SIGHUP && f != SIGTERM && f != SIGINT;
}

const char* moment_name(Moment m) {
    switch (m) {
    case Moment::title:
        return "title";
    case Moment::rows:
        return "rows";
    case Moment::banner:
        return "banner";
    case Moment::closing:
        return "closing";
    case Moment::chat:
        break;
    }
    return "chat";
}

std::string fault_name(Fault f) {
    if (f == hang_up) return "the caller hangs up";
    const char* abbreviation = sigabbrev_np(f);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                   : "signal " + std::to_string(f);
}

// A signal as the door's log names it: "QUIT", "RTMIN".
std::string log_name(Fault f) {
    if (f == SIGRTMIN) return "RTMIN";
    const char* abbreviation = sigabbrev_np(f);
    return abbreviation != nullptr ? abbreviation : std::to_string(f);
}

struct Plan {
    int index = 0;
    DoorLine line = DoorLine::socket;
    Moment moment = Moment::title;
    int delay_ms = 0; // after the moment's mark
    Fault fault = hang_up;

    std::string describe() const {
        std::ostringstream out;
        out << "run " << index << ": " << fault_name(fault) << " on the " << door_line_name(line)
            << ", " << delay_ms << " ms into the " << moment_name(moment);
        return out.str();
    }
};

// xterm's keys on the sysop's terminal.
constexpr std::string_view key_f2 = "\x1bOQ", key_f8 = "\x1b[19~", key_f10 = "\x1b[21~";

constexpr int shard_count = 24;
constexpr int end_bound_ms = 1000; // the promise: the run ends within a second

int env_number(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

int runs_of(int normal) {
    return env_number("VARNEL_FAULT_RUNS", door_runs_sanitized() ? normal / 4 : normal);
}

unsigned seed() {
    return static_cast<unsigned>(env_number("VARNEL_FAULT_SEED", 20240601));
}

// The plan of run i: the lines take turns, the moment and the delay are
// drawn, and the fault too unless the faults take turns (in_turn).
Plan plan_of(int i, const std::vector<Fault>& faults, bool in_turn) {
    std::mt19937 random(seed() + static_cast<unsigned>(i) * 7919u);
    Plan p;
    p.index = i;
    p.line = i % 2 == 0 ? DoorLine::socket : i % 4 == 1 ? DoorLine::stdio : DoorLine::stdio_pty;
    // The chat is the sysop's: only the socket line has a sysop's terminal.
    const unsigned moments = p.line == DoorLine::socket ? 5 : 4;
    p.moment = static_cast<Moment>(random() % moments);
    const int spans[] = {300, 1700, 1500, 1300, 800};
    p.delay_ms = static_cast<int>(random() % static_cast<unsigned>(spans[int(p.moment)]));
    const std::size_t drawn = random() % faults.size();
    p.fault = faults[in_turn ? static_cast<std::size_t>(i) % faults.size() : drawn];
    return p;
}

// Where a door on a stdio line listens for a monitor.
std::string monitor_dir(const DoorBoard& board) {
    return board.path("monitor");
}

// Three remote callers: every phase of a call, and short runs. A door on a
// stdio line has no terminal of its own and listens for a monitor.
void prepare(const DoorBoard& board, int minutes_left = 60) {
    std::vector<LastCallEntry> callers = nine_callers();
    callers.resize(3);
    board.log(callers);
    board.file("DOOR.SYS", door_sys_text("John Doe", minutes_left));
    if (board.line != DoorLine::socket) {
        std::filesystem::create_directory(monitor_dir(board));
        board.control({"BBSTYPE DOORSYS", "FOSSIL", "MONITOR " + monitor_dir(board)});
    }
}

bool monitor_socket_there(const DoorBoard& board) {
    return board.line != DoorLine::socket &&
           !std::filesystem::is_empty(std::filesystem::path(monitor_dir(board)));
}

// Lets the run go on for ms, reading everything it sends (returns early once
// it has ended).
void pause_run(E2eRun& run, int ms) {
    run.wait_for(
        E2eSide::stderr_pipe, [](const std::string&) { return false; }, ms);
}

// Where the banner runs: the last row has started and its fade-in is over.
bool reach_banner(E2eRun& run) {
    if (!run.wait_for_text(E2eSide::caller, "Caller 3", 10000)) return false;
    pause_run(run, 700);
    return true;
}

// Drives the call to the plan's moment; false when the mark never came.
bool reach(E2eRun& run, const Plan& plan) {
    switch (plan.moment) {
    case Moment::title:
        // From the first byte the caller gets: door start's line end, the
        // title, the first passes of the first row.
        if (!run.wait_for(
                E2eSide::caller, [](const std::string& got) { return !got.empty(); }, 10000))
            return false;
        break;
    case Moment::rows:
        if (!run.wait_for_text(E2eSide::caller, "Caller 1", 10000)) return false;
        break;
    case Moment::banner:
        if (!reach_banner(run)) return false;
        break;
    case Moment::closing:
        if (!reach_banner(run) || !run.send(E2eSide::caller, "\r") ||
            !run.wait_for_text(E2eSide::caller, "thanks for calling", 5000))
            return false;
        break;
    case Moment::chat:
        if (!reach_banner(run) || !run.send(E2eSide::sysop, key_f2) ||
            !run.wait_for_text(E2eSide::caller, "The SYSOP wants to chat", 5000) ||
            !run.send(E2eSide::caller, "hello sysop"))
            return false;
        break;
    }
    pause_run(run, plan.delay_ms);
    return true;
}

void inject(E2eRun& run, Fault fault) {
    if (fault == hang_up)
        run.hang_up_caller();
    else
        run.send_signal(fault);
}

// Milliseconds until the run has ended (and been reaped), at most bound_ms + 1.
long long time_to_end(E2eRun& run, int bound_ms) {
    const auto start = steady::now();
    for (;;) {
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start);
        if (run.no_process_left(0)) return waited.count();
        if (waited.count() > bound_ms) return bound_ms + 1;
        pause_run(run, 5);
    }
}

constexpr std::string_view carrier_message = "Carrier Dropped, returning to BBS.";

// The promises of one fault; returns how long the run took to end.
long long expect_promises_kept(E2eRun& run, const DoorBoard& board, const Plan& plan) {
    const long long ms = time_to_end(run, 3000);
    const std::string stuck = ms > 3000 ? process_where(run.pid()) : std::string();
    E2eResult result = run.wait_exit(2000);
    EXPECT_LE(ms, end_bound_ms) << "ended " << ms << " ms after the fault\n" << stuck;
    EXPECT_TRUE(run.no_process_left());
    const bool socket = plan.line == DoorLine::socket;
    const bool lost = plan.fault == hang_up || plan.fault == SIGHUP;
    if (ends_at_once(plan.fault)) {
        // The log (standard error here) says why, whichever line it was.
        const std::string end_line = "varnel: ended by signal " + log_name(plan.fault) + "\n";
        EXPECT_NE(result.stderr_text.find(end_line), std::string::npos) << result.stderr_text;
        if (door_runs_sanitizer_reports(plan.fault))
            EXPECT_TRUE(result.signal == plan.fault || (result.exited && result.exit_code != 0));
        else
            EXPECT_EQ(result.signal, plan.fault)
                << "exited " << result.exited << " with " << result.exit_code;
    } else if (lost) {
        EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exit_code, 0);
        const std::string where = socket ? sysop_screen_text(result.sysop) : result.stderr_text;
        EXPECT_NE(where.find(carrier_message), std::string::npos) << where;
    } else {
        const int signal = plan.fault;
        EXPECT_TRUE(result.signal == signal || result.exited)
            << "exited " << result.exited << ", signal " << result.signal;
        if (!socket) {
            const std::string note = signal == SIGTERM ? "ended by SIGTERM" : "ended by SIGINT";
            EXPECT_NE(result.stderr_text.find(note), std::string::npos) << result.stderr_text;
        }
    }
    if (plan.line != DoorLine::stdio_pty) {
        EXPECT_EQ(sysop_stream_fault(result.sysop), "");
        EXPECT_EQ(sysop_give_back_fault(run, result.sysop), "");
    }
    if (plan.line == DoorLine::stdio_pty && plan.fault != hang_up) {
        EXPECT_TRUE(
            e2e_same_termios(run.termios_now(E2eSide::caller), run.termios_before(E2eSide::caller)))
            << "the BBS's pty was not given back";
    }
    EXPECT_FALSE(monitor_socket_there(board)) << "the monitor's socket file is left";
    return ms;
}

// How long the run took to end after its fault; -1 when it never got there.
long long run_plan(const Plan& plan) {
    SCOPED_TRACE(plan.describe());
    DoorBoard board(plan.line);
    prepare(board);
    E2eRun run(board.options());
    run.start();
    if (!reach(run, plan)) {
        ADD_FAILURE() << "the call never got there:\n"
                      << sysop_screen_text(run.received(E2eSide::sysop))
                      << run.received(E2eSide::stderr_pipe);
        return -1;
    }
    if (plan.line != DoorLine::socket && plan.moment != Moment::title) {
        EXPECT_TRUE(monitor_socket_there(board)) << "the door does not listen for a monitor";
    }
    inject(run, plan.fault);
    return expect_promises_kept(run, board, plan);
}

int failures_so_far() {
    const testing::TestResult* result =
        testing::UnitTest::GetInstance()->current_test_info()->result();
    int failures = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        failures += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failures;
}

// The shard's runs, and a line with how many ran and how many broke a promise.
void run_shard(int shard, int total, const std::vector<Fault>& faults, bool in_turn = false) {
    int runs = 0, broken = 0;
    long long slowest = 0;
    for (int i = shard; i < total; i += shard_count) {
        const int before = failures_so_far();
        slowest = std::max(slowest, run_plan(plan_of(i, faults, in_turn)));
        ++runs;
        broken += failures_so_far() > before ? 1 : 0;
    }
    std::cout << "[ faults   ] shard " << shard << ": " << runs << " runs, " << broken
              << " broke a promise; the slowest ended " << slowest << " ms after its fault\n";
}

class FaultE2e : public testing::TestWithParam<int> {};

TEST_P(FaultE2e, CallerGoesAway) {
    run_shard(GetParam(), runs_of(200), {hang_up});
}

TEST_P(FaultE2e, SignalsArrive) {
    run_shard(GetParam(), runs_of(96), {SIGHUP, SIGTERM, SIGINT});
}

// Each signal in turn: with 15 signals and the lines' round of 4, every 60
// runs send each signal to a door on each kind of line.
TEST_P(FaultE2e, SignalsThatEndTheProcessAtOnceArrive) {
    rlimit no_core{0, 0}; // the doors that end by SIGQUIT, SIGSEGV, ... leave no core file
    setrlimit(RLIMIT_CORE, &no_core);
    run_shard(GetParam(), runs_of(60), signals_ending_at_once, true);
}

INSTANTIATE_TEST_SUITE_P(Shard, FaultE2e, testing::Range(0, shard_count));

// ---- Floods and a caller that stops reading ---------------------------------

std::string random_bytes(std::size_t size, unsigned seed_value, bool with_escape) {
    std::mt19937 random(seed_value);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
        if (!with_escape && c == '\x1b') c = 'e'; // an ESC would end the chat
    }
    return bytes;
}

// The most the door's resident set may grow by while it is flooded: the
// sanitizers keep freed memory in quarantine, up to 256 MB.
long rss_growth_bound_kb() {
    return door_runs_sanitized() ? 320 * 1024 : 16 * 1024;
}

enum class Ender { f10, time_limit };

struct FloodCase {
    const char* name;
    bool chat;   // the flood comes during a chat, else during the banner
    bool reads;  // the caller reads what the door sends
    Ender ender; // how the sysop ends the door in the middle of it
};

// Floods random bytes in pieces until the door ends. Once the whole megabyte
// is in (a caller who reads) or the line is full and the door's write waits
// on it (one who does not), the sysop presses F10, or F8 with three minutes
// left, which uses the time up. The door must end soon after, for that
// reason, its memory bounded all along.
void flood(const FloodCase& c) {
    SCOPED_TRACE(c.name);
    DoorBoard board(DoorLine::socket);
    prepare(board, 3);
    E2eOptions options = board.options();
    options.caller_reads = c.reads;
    E2eRun run(options);
    run.start();
    if (c.reads) {
        ASSERT_TRUE(reach_banner(run));
    } else {
        pause_run(run, 3500); // the caller's side shows nothing: wait for the banner blind
    }
    if (c.chat) {
        ASSERT_TRUE(run.send(E2eSide::sysop, key_f2));
        if (c.reads)
            ASSERT_TRUE(run.wait_for_text(E2eSide::caller, "The SYSOP wants to chat", 5000));
        else
            pause_run(run, 2500); // the closing, then the chat
    }
    const long base_kb = process_rss_kb(run.pid());
    long peak_kb = base_kb;
    const std::string bytes = random_bytes(1 << 20, 99, !c.chat);
    constexpr std::size_t piece = 16 * 1024;
    std::size_t sent = 0;
    steady::time_point key_at{};
    bool key_pressed = false;
    bool full = false; // a send could not finish: the door's own write waits on the line
    for (std::size_t at = 0;; at = (at + piece) % bytes.size()) {
        // A caller that does not read fills the line: the door stops taking
        // bytes, and each send gives up after its bound.
        if (run.send(E2eSide::caller, std::string_view(bytes).substr(at, piece), 200))
            sent += piece;
        else
            full = true;
        peak_kb = std::max(peak_kb, process_rss_kb(run.pid()));
        if (run.no_process_left(0)) break;
        if (!key_pressed && (c.reads ? sent >= bytes.size() : full)) {
            if (!c.reads) pause_run(run, 500); // the door is stuck in its write
            ASSERT_TRUE(run.send(E2eSide::sysop, c.ender == Ender::f10 ? key_f10 : key_f8));
            key_pressed = true;
            key_at = steady::now();
        }
        if (key_pressed && steady::now() - key_at > std::chrono::seconds(10)) break;
    }
    ASSERT_TRUE(key_pressed) << "the door ended by itself before the sysop's key";
    const long long ms = time_to_end(run, 5000);
    const std::string stuck = ms > 5000 ? process_where(run.pid()) : std::string();
    const long long since_key =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - key_at).count();
    E2eResult result = run.wait_exit(2000);
    EXPECT_LE(since_key, 5000) << "still running after the sysop's key\n" << stuck;
    std::cout << "[ flood    ] " << c.name << ": " << sent / 1024 << " kB sent; resident "
              << base_kb << " kB before, peak " << peak_kb << " kB; ended " << since_key
              << " ms after the sysop's key\n";
    EXPECT_LE(peak_kb - base_kb, rss_growth_bound_kb());
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(run.no_process_left());
    EXPECT_EQ(sysop_stream_fault(result.sysop), "");
    EXPECT_EQ(sysop_give_back_fault(run, result.sysop), "");
    const std::string screen = sysop_screen_text(result.sysop);
    const bool farewell = screen.find("The SYSOP has terminated the door") != std::string::npos;
    const bool lost = screen.find(carrier_message) != std::string::npos;
    if (!c.reads) {
        // The write stuck on a line that takes nothing is given up, and the
        // end says why: the sysop's eject or the time limit, not a carrier
        // that was never lost.
        EXPECT_FALSE(lost) << screen;
        EXPECT_EQ(result.stderr_text.find("Carrier Dropped"), std::string::npos)
            << result.stderr_text;
        const char* reason =
            c.ender == Ender::f10 ? "The sysop ejected the caller" : "Time limit reached";
        EXPECT_NE(result.stderr_text.find(reason), std::string::npos) << result.stderr_text;
        EXPECT_EQ(farewell, c.ender == Ender::f10) << screen;
    } else if (c.ender == Ender::f10) {
        EXPECT_TRUE(farewell) << screen;
        EXPECT_FALSE(lost) << screen;
    } else {
        // The time limit's end: a line end to the caller and nothing else.
        EXPECT_FALSE(farewell || lost) << screen;
        EXPECT_TRUE(result.caller.ends_with("\r\n"));
    }
}

TEST(FaultFloodE2e, CallerFloodsTheBanner) {
    flood({"banner flood, F10", false, true, Ender::f10});
    flood({"banner flood, time used up", false, true, Ender::time_limit});
}

TEST(FaultFloodE2e, CallerFloodsTheChat) {
    flood({"chat flood, F10", true, true, Ender::f10});
    flood({"chat flood, time used up", true, true, Ender::time_limit});
}

// The caller floods the line at 1 MB/s and goes on while the sysop presses
// F10: the sysop's key goes before the caller's waiting bytes, and the eject
// (whose message stands for half a second) ends the door within a second.
// The flood comes during a chat, the one wait that it cannot end: from the
// banner on, its first byte ends the banner, and after the closing the door,
// which takes the flood in faster than it comes, ends once it has caught up.
TEST(FaultFloodE2e, F10DuringAFloodOfAMegabyteASecondEjectsWithinASecond) {
    struct Case {
        const char* name;
        bool chat;     // the flood comes during a chat
        int before_ms; // of flood before F10
    };
    const Case cases[] = {{"during a chat", true, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorBoard board(DoorLine::socket);
        prepare(board);
        E2eRun run(board.options());
        run.start();
        ASSERT_TRUE(reach_banner(run));
        if (c.chat) {
            ASSERT_TRUE(run.send(E2eSide::sysop, key_f2));
            ASSERT_TRUE(run.wait_for_text(E2eSide::caller, "The SYSOP wants to chat", 5000));
        }
        const std::string bytes = random_bytes(1 << 20, 5, !c.chat);
        constexpr std::size_t piece = 16 * 1024;
        constexpr auto piece_time = std::chrono::microseconds(piece * 1000000 / (1 << 20));
        const auto start = steady::now();
        auto next = start;
        steady::time_point key_at{};
        std::size_t sent = 0;
        for (std::size_t at = 0; !run.no_process_left(0); at = (at + piece) % bytes.size()) {
            if (run.send(E2eSide::caller, std::string_view(bytes).substr(at, piece), 200))
                sent += piece;
            next += piece_time;
            const auto now = steady::now();
            if (key_at == steady::time_point{} &&
                now - start >= std::chrono::milliseconds(c.before_ms)) {
                ASSERT_TRUE(run.send(E2eSide::sysop, key_f10));
                key_at = steady::now();
            }
            if (key_at != steady::time_point{} && now - key_at > std::chrono::seconds(5)) break;
            if (next > now)
                pause_run(
                    run,
                    static_cast<int>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()));
        }
        const long long since_key =
            std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - key_at).count();
        const long long flood_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(key_at - start).count();
        E2eResult result = run.wait_exit(2000);
        // A line that is full holds the sends back: the door took what it could.
        const long long taken_kb_s =
            static_cast<long long>(sent / 1024) * 1000 / std::max(1LL, flood_ms + since_key);
        std::cout << "[ flood    ] F10 " << c.name << ": the door took " << sent / 1024 << " kB, "
                  << taken_kb_s << " kB/s of the 1024 offered; ended " << since_key
                  << " ms after F10\n";
        EXPECT_LE(since_key, 1000);
        EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exit_code, 0);
        const std::string screen = sysop_screen_text(result.sysop);
        EXPECT_NE(screen.find("The SYSOP has terminated the door"), std::string::npos) << screen;
        EXPECT_EQ(sysop_give_back_fault(run, result.sysop), "");
        EXPECT_TRUE(run.no_process_left());
    }
}

TEST(FaultFloodE2e, TheClockEndsACallWhoseCallerFloodsTheChat) {
    // One minute left and nobody at the keys: the time limit alone ends the
    // call a minute after its start, while 1 MB comes in over that minute.
    DoorBoard board(DoorLine::socket);
    prepare(board, 1);
    E2eRun run(board.options());
    const auto start = steady::now();
    run.start();
    ASSERT_TRUE(reach_banner(run));
    ASSERT_TRUE(run.send(E2eSide::sysop, key_f2));
    ASSERT_TRUE(run.wait_for_text(E2eSide::caller, "The SYSOP wants to chat", 5000));
    const long base_kb = process_rss_kb(run.pid());
    long peak_kb = base_kb;
    const std::string bytes = random_bytes(1 << 20, 7, false);
    constexpr std::size_t piece = 16 * 1024;
    for (std::size_t at = 0; steady::now() - start < std::chrono::seconds(90);
         at = (at + piece) % bytes.size()) {
        run.send(E2eSide::caller, std::string_view(bytes).substr(at, piece), 200);
        peak_kb = std::max(peak_kb, process_rss_kb(run.pid()));
        pause_run(run, 750); // 1 MB in about 50 seconds
        if (run.no_process_left(0)) break;
    }
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(steady::now() - start).count();
    E2eResult result = run.wait_exit(2000);
    std::cout << "[ flood    ] the clock's end: after " << seconds << " s; resident " << base_kb
              << " kB before, peak " << peak_kb << " kB\n";
    EXPECT_GE(seconds, 55);
    EXPECT_LE(seconds, 70);
    EXPECT_LE(peak_kb - base_kb, rss_growth_bound_kb());
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(result.caller.ends_with("\r\n")) << "the time limit's line end";
    const std::string screen = sysop_screen_text(result.sysop);
    EXPECT_EQ(screen.find(carrier_message), std::string::npos) << screen;
    EXPECT_EQ(sysop_stream_fault(result.sysop), "");
    EXPECT_EQ(sysop_give_back_fault(run, result.sysop), "");
    EXPECT_TRUE(run.no_process_left());
}

TEST(FaultFloodE2e, CallerThatNeverReadsWhileTheDoorWrites) {
    // The chat echoes every byte: a caller who sends and never reads fills
    // the line, and the door's writes wait.
    const FloodCase cases[] = {
        {"never reads, F10", true, false, Ender::f10},
        {"never reads, time used up", true, false, Ender::time_limit},
    };
    for (const FloodCase& c : cases)
        flood(c);
}

} // namespace
