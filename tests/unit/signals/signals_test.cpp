// The signals that end the door at once, in a child process each: the
// give-backs run inside the handler and the process then ends by that signal
// (a fault of its own happens again where it was); a signal inherited as
// ignored stays ignored; and on the real platform the handler gives back the
// sysop's terminal, the line's terminal mode and the monitor's socket file.
#include "platform/line_drivers.h"
#include "platform/monitor.h"
#include "platform/signals.h"
#include "platform/sysop_terminal.h"
#include "platform/terminal_render.h"
#include "tests/support/door_runs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Each case runs in a child process through EXPECT_EXIT, so a signal can kill the child while the
// test run goes on. The table of endings drives the first test: the child installs the handlers,
// registers this writer and meets the signal, and the parent judges its wait status and standard
// error. The last test opens its pseudo-terminals before the child starts, so the parent can
// inspect them after the child has died. This writer runs inside a signal handler, hence plain
// write(), which is async-signal-safe, and not stdio.
void say_given_back() {
    constexpr char text[] = "given back\n";
    ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
}

struct Ending {
    const char* name;
    int signal_number;
    void (*end)(); // how the child meets the signal
    bool fault;    // a fault of the program's own, which the sanitizers report themselves
};

void fault_at_address_8() {
    // Volatile keeps the compiler from treating the store as a known bad address and dropping it.
    volatile uintptr_t address = 8;
    *reinterpret_cast<volatile int*>(address) = 1;
}
void wait_for_an_alarm() {
    // pause() holds the child until the alarm goes off, so it cannot reach its exit(0) first.
    alarm(1);
    pause();
}
void divide_by_zero() {
    // Volatile operands force the division to happen at run time, where the processor traps it.
    volatile int zero = 0, one = 1;
    volatile int quotient = one / zero;
    (void)quotient;
}

const Ending endings[] = {
    {"SIGQUIT sent", SIGQUIT, [] { kill(getpid(), SIGQUIT); }, false},
    {"SIGUSR1 sent", SIGUSR1, [] { kill(getpid(), SIGUSR1); }, false},
    {"SIGALRM of an alarm", SIGALRM, wait_for_an_alarm, false},
    {"SIGXFSZ sent", SIGXFSZ, [] { kill(getpid(), SIGXFSZ); }, false},
    {"SIGSEGV sent", SIGSEGV, [] { kill(getpid(), SIGSEGV); }, false},
    {"a real-time signal sent", SIGRTMIN + 2, [] { kill(getpid(), SIGRTMIN + 2); }, false},
    {"abort()", SIGABRT, [] { std::abort(); }, false},
    {"a write to address 8", SIGSEGV, fault_at_address_8, true},
    {"a division by zero", SIGFPE, divide_by_zero, true},
};

class Signals : public ::testing::Test {
  protected:
    // No core files from the children.
    void SetUp() override {
        // Children inherit the limit. The hard limit drops too, so an unprivileged test process
        // cannot raise it again.
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    }
};

TEST_F(Signals, TheGiveBacksRunAndTheProcessEndsByTheSignal) {
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        if (e.fault && door_runs_sanitized()) continue; // the sanitizer's report comes first
        const int expected = e.signal_number;
        // A child that outlives its signal reaches exit(0) and fails the predicate. The closing $
        // of the pattern also proves that the double registration printed one line, not two.
        EXPECT_EXIT(
            {
                signals_install();
                signals_add_give_back(say_given_back);
                signals_add_give_back(say_given_back); // once only
                e.end();
                std::exit(0);
            },
            [expected](int status) {
                // Where the sanitizer reports this signal, the child may exit non-zero or die by
                // the signal, and the report follows the give-back text, so that pattern has no
                // closing $.
                if (door_runs_sanitizer_reports(expected))
                    return WIFEXITED(status) ? WEXITSTATUS(status) != 0
                                             : WIFSIGNALED(status) && WTERMSIG(status) == expected;
                return WIFSIGNALED(status) && WTERMSIG(status) == expected;
            },
            door_runs_sanitizer_reports(expected) ? "^given back\n" : "^given back\n$");
    }
}

// SIG_IGN must be set before signals_install, which has to find it. Status 7 shows that raise()
// returned, and the empty output that no give-back ran.
TEST_F(Signals, ASignalInheritedAsIgnoredStaysIgnored) {
    EXPECT_EXIT(
        {
            std::signal(SIGUSR2, SIG_IGN);
            signals_install();
            signals_add_give_back(say_given_back);
            raise(SIGUSR2);
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "^$");
}

// Owns both descriptors. As the parent keeps both ends open, the child's death does not hang up
// the terminal, and its mode and output stay readable.
struct Pty {
    int master = -1, slave = -1;
    Pty() { openpty(&master, &slave, nullptr, nullptr, nullptr); }
    ~Pty() {
        close(master);
        close(slave);
    }
    termios mode() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    std::string received() const {
        std::string got;
        // With the slave still open, a read of the drained master would block; non-blocking, it
        // returns -1 and ends the loop.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        return got;
    }
};

TEST_F(Signals, TheSysopsTerminalTheLinesModeAndTheMonitorSocketAreGivenBack) {
    Pty sysop, line;
    const termios sysop_before = sysop.mode(), line_before = line.mode();
    // mkdtemp fills in the X's in place, so this must be a writable array.
    char dir_template[] = "/tmp/varnel-signals-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    // The child checks that this file exists before the signal, so a wrong name cannot pass as a
    // removed socket.
    const std::string socket_file = dir + "/varnel-node4.sock";
    // Status 1 means the setup failed, 2 that the signal did not kill. ICANON must be off first,
    // or there would be no changed mode to give back.
    EXPECT_EXIT(
        {
            signals_install();
            const bool taken = sysop_terminal_open(sysop.slave, sysop.slave);
            const LineDriver* stdio = line_stdio_on(line.slave, line.slave, false);
            const bool line_open = stdio->open_port(stdio->state, 0);
            struct stat st {};
            const bool listening = monitor_start(dir, 4) && lstat(socket_file.c_str(), &st) == 0;
            const termios raw_now = sysop.mode();
            if (!taken || !line_open || !listening || (raw_now.c_lflag & ICANON) != 0) std::exit(1);
            raise(SIGUSR1);
            std::exit(2);
        },
        ::testing::KilledBySignal(SIGUSR1), "");
    EXPECT_TRUE(e2e_same_termios(sysop.mode(), sysop_before));
    EXPECT_TRUE(e2e_same_termios(line.mode(), line_before));
    const std::string shown = sysop.received();
    EXPECT_TRUE(shown.ends_with(terminal_give_back_sequence)) << shown.size() << " bytes";
    struct stat st {};
    EXPECT_NE(lstat(socket_file.c_str(), &st), 0) << socket_file << " is still there";
    rmdir(dir.c_str());
}

} // namespace
