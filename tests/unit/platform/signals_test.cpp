// The signals that end the door at once, in a child process each: the
// give-backs run inside the handler and the process then ends by that signal
// (a fault of its own happens again where it was); a signal inherited as
// ignored stays ignored; and on the real platform the handler gives back the
// sysop's terminal, the line's terminal mode and the monitor's socket file.
#include "platform/signals.h"
#include "tests/support/door_runs.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"
#include "platform/door_log.h"
#include "platform/line_drivers.h"
#include "platform/monitor.h"
#include "platform/signal_end_line.h"
#include "platform/sysop_terminal.h"
#include "platform/pure/terminal_render.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

// A signal's name as a death test's pattern: RTMIN+2's plus taken literally.
std::string regex_escaped_plus(const std::string& name) {
    std::string escaped;
    for (char c : name) {
        if (c == '+') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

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
    volatile uintptr_t address = 8;
    *reinterpret_cast<volatile int*>(address) = 1;
}
void wait_for_an_alarm() {
    alarm(1);
    pause();
}
void divide_by_zero() {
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
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    }
};

TEST_F(Signals, TheGiveBacksRunAndTheProcessEndsByTheSignal) {
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        if (e.fault && door_runs_sanitized()) continue; // the sanitizer's report comes first
        const int expected = e.signal_number;
        EXPECT_EXIT(
            {
                signals_install();
                signals_add_give_back(say_given_back);
                signals_add_give_back(say_given_back); // once only
                e.end();
                std::exit(0);
            },
            [expected](int status) {
                if (door_runs_sanitizer_reports(expected))
                    return WIFEXITED(status) ? WEXITSTATUS(status) != 0
                                             : WIFSIGNALED(status) && WTERMSIG(status) == expected;
                return WIFSIGNALED(status) && WTERMSIG(status) == expected;
            },
            door_runs_sanitizer_reports(expected) ? "^given back\n" : "^given back\n$");
    }
}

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
    const TempDir temp("varnel-signals");
    const std::string& dir = temp.path;
    const std::string socket_file = dir + "/varnel-node4.sock";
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

// The children log in a zone of their own, 5 h 30 min east of UTC.
constexpr const char* child_zone = "XYZ-5:30";
constexpr long child_zone_offset = 5 * 3600 + 30 * 60;

// Seconds between the time a child's log line begins with and now; a large
// number for a line without a stamp.
long seconds_off_now(const std::string& line) {
    std::tm stamp{};
    const char* end = strptime(line.c_str(), "%Y-%m-%d %H:%M:%S", &stamp);
    if (end == nullptr || end != line.c_str() + 19) return 1L << 30;
    const long at = static_cast<long>(timegm(&stamp)) - child_zone_offset;
    return std::labs(at - static_cast<long>(std::time(nullptr)));
}

// Each signal that ends the door at once leaves its end line where the log
// goes, written by the handler after the give-backs: in the LOGFILE with
// the line's head made at that moment, on standard error without one.
TEST_F(Signals, EachSignalThatEndsAtOnceWritesItsEndLine) {
    const TempDir temp("varnel-signals");
    const std::string log = temp.file("door.log");
    const struct {
        Ending ending;
        const char* name;
    } cases[] = {
        {endings[0], "QUIT"},
        {endings[1], "USR1"},
        {{"SIGUSR2 sent", SIGUSR2, [] { kill(getpid(), SIGUSR2); }, false}, "USR2"},
        {endings[2], "ALRM"},
        {endings[4], "SEGV"},
        {{"SIGBUS sent", SIGBUS, [] { kill(getpid(), SIGBUS); }, false}, "BUS"},
        {endings[5], "RTMIN+2"},
        {endings[6], "ABRT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending.name);
        const int expected = c.ending.signal_number;
        std::filesystem::remove(log);
        const auto ended_by_it = [expected](int status) {
            return door_runs_sanitizer_reports(expected) ||
                   (WIFSIGNALED(status) && WTERMSIG(status) == expected);
        };
        // Under the sanitizers a fault signal raised again is reported by
        // them after the door's own line: only what comes first is the door's.
        const std::string end_of_output = door_runs_sanitizer_reports(expected) ? "" : "$";
        EXPECT_EXIT(
            {
                setenv("TZ", child_zone, 1);
                tzset();
                signals_install();
                door_log_begin();
                door_log_set_caller_line({});
                if (!door_log_open_file(log)) std::exit(1);
                door_log_set_node(3);
                c.ending.end();
                std::exit(0);
            },
            ended_by_it, "^" + end_of_output);
        const std::vector<std::string> lines = log_file_lines(log);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_LE(seconds_off_now(lines[0]), 5) << lines[0];
        const std::size_t event = lines[0].find(": end: ");
        ASSERT_NE(event, std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].substr(event), std::string(": end: ended by signal ") + c.name);
        EXPECT_NE(lines[0].find(" node 3 pid "), std::string::npos) << lines[0];

        // Without a file: standard error.
        EXPECT_EXIT(
            {
                signals_install();
                door_log_begin();
                door_log_set_caller_line({});
                c.ending.end();
                std::exit(0);
            },
            ended_by_it,
            "^varnel: ended by signal " + regex_escaped_plus(c.name) + "\n" + end_of_output);
    }
}

// Where standard error is the caller's line and there is no LOGFILE, the
// line goes to syslog as one datagram of the user facility at notice level.
TEST_F(Signals, EndLineGoesToSyslogWhenStandardErrorIsTheCallers) {
    const TempDir temp("varnel-signals");
    const std::string path = temp.file("log");
    const int listener = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    signal_end_line_syslog_path = path.c_str();
    EXPECT_EXIT(
        {
            signals_install();
            door_log_begin();
            door_log_set_node(2);
            door_log_set_caller_line({STDERR_FILENO});
            if (door_log_place() != DoorLogPlace::syslog) std::exit(1);
            kill(getpid(), SIGUSR2);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGUSR2), "^$");
    signal_end_line_syslog_path = "/dev/log";
    char got[256] = "";
    const ssize_t n = recv(listener, got, sizeof got - 1, MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    const std::string datagram(got, static_cast<std::size_t>(n));
    EXPECT_TRUE(datagram.starts_with("<13>varnel[")) << datagram;
    EXPECT_TRUE(datagram.ends_with("]: node 2: end: ended by signal USR2")) << datagram;
    close(listener);
}

} // namespace
