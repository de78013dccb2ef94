// The end-to-end runner. The test's ends of every channel are non-blocking and
// read only inside pump(), which every wait calls, so a program that writes a
// lot never blocks on a full channel while the test waits for something else.
#include "tests/support/e2e_runner.h"

#include "platform/line.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using steady = std::chrono::steady_clock;

long long ms_left(steady::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now());
    return std::max<long long>(0, left.count());
}

steady::time_point after_ms(int ms) {
    return steady::now() + std::chrono::milliseconds(ms);
}

void set_nonblocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
void set_cloexec(int fd) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// A pty of the run: the master stays with the test, the slave is given to the
// program (and a copy is kept for its termios).
bool make_pty(int& master, int& slave, std::string& path, int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, &size) != 0) return false;
    set_cloexec(master);
    set_cloexec(slave);
    set_nonblocking(master);
    path = name;
    return true;
}

// Only async-signal-safe calls from here to execve: the test process may
// have threads (the sanitizers' among them).
void child_fail(const char* what) {
    const char* reason = std::strerror(errno);
    (void)!write(2, "e2e runner: ", 12);
    (void)!write(2, what, std::strlen(what));
    (void)!write(2, ": ", 2);
    (void)!write(2, reason, std::strlen(reason));
    (void)!write(2, "\n", 1);
    _exit(127);
}

} // namespace

E2eRun::E2eRun(E2eOptions options) : options_(std::move(options)) {
    std::signal(SIGPIPE, SIG_IGN); // a write to a program that has gone is an error here
    // What the program leaves behind comes to us when it ends, so that the
    // test can tell a process still running from one waiting to be reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const E2eCaller kind = options_.caller;
    const bool caller_on_stdio = kind == E2eCaller::stdio_socket || kind == E2eCaller::stdio_pipe ||
                                 kind == E2eCaller::stdio_pty;
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
    stderr_.fd = err[0];
    set_nonblocking(stderr_.fd);
    child_fds_[2] = err[1];

    int sysop_master = -1;
    std::string sysop_path;
    if (options_.sysop_terminal && kind != E2eCaller::stdio_pty) {
        if (!make_pty(sysop_master, sysop_slave_, sysop_path, options_.columns, options_.rows))
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
        sysop_.fd = sysop_master;
        tcgetattr(sysop_slave_, &sysop_before_);
        child_fds_[4] = sysop_slave_; // the controlling terminal
        if (!caller_on_stdio) child_fds_[0] = child_fds_[1] = sysop_slave_;
    } else {
        sysop_.readable = false;
    }

    switch (kind) {
    case E2eCaller::none:
        caller_.readable = false;
        break;
    case E2eCaller::stdio_socket:
    case E2eCaller::fd_socket: {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            ADD_FAILURE() << "socketpair: " << std::strerror(errno);
        caller_.fd = pair[0];
        set_nonblocking(caller_.fd);
        if (kind == E2eCaller::stdio_socket) {
            child_fds_[0] = child_fds_[1] = pair[1];
        } else {
            EXPECT_GE(options_.caller_fd, 3) << "the caller's descriptor must not be 0, 1 or 2";
            child_fds_[3] = pair[1];
        }
        break;
    }
    case E2eCaller::stdio_pipe: {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
        caller_out_fd_ = in[1];
        set_nonblocking(caller_out_fd_);
        caller_.fd = out[0];
        set_nonblocking(caller_.fd);
        child_fds_[0] = in[0];
        child_fds_[1] = out[1];
        break;
    }
    case E2eCaller::stdio_pty:
    case E2eCaller::tty_device: {
        int master = -1;
        if (!make_pty(master, caller_slave_, caller_path_, options_.columns, options_.rows))
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
        caller_.fd = master;
        tcgetattr(caller_slave_, &caller_before_);
        if (kind == E2eCaller::stdio_pty) {
            child_fds_[0] = child_fds_[1] = caller_slave_;
            child_fds_[4] = caller_slave_;
            if (options_.stderr_on_caller) {
                close_fd(child_fds_[2]);
                child_fds_[2] = caller_slave_;
                stderr_.readable = false;
            }
        }
        break;
    }
    }

    if (!options_.sysop_terminal && !caller_on_stdio) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
        stdout_.fd = out[0];
        set_nonblocking(stdout_.fd);
        child_fds_[1] = out[1];
    } else {
        stdout_.readable = false;
    }
}

E2eRun::~E2eRun() {
    if (pid_ > 0 && (!reaped_ || !no_process_left(0))) {
        kill_group();
        if (!reaped_) reap(true);
        no_process_left(1000);
    }
    close_child_fds();
    close_fd(caller_.fd);
    close_fd(caller_out_fd_);
    close_fd(sysop_.fd);
    close_fd(stdout_.fd);
    close_fd(stderr_.fd);
    close_fd(sysop_slave_);
    close_fd(caller_slave_);
}

void E2eRun::start() {
    ASSERT_LT(pid_, 0) << "start() runs once";
    // Everything the child needs is built before fork: it must not allocate.
    std::vector<std::string> env_text;
    for (const auto& [name, value] : options_.env)
        env_text.push_back(name + "=" + value);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env_text.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp, argv;
    for (auto& entry : env_text)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    argv.push_back(options_.binary.data());
    for (auto& arg : options_.args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const char* dir = options_.working_dir.empty() ? nullptr : options_.working_dir.c_str();
    const int targets[4] = {0, 1, 2, options_.caller_fd};
    int stdin_source = child_fds_[0];
    int null_fd = -1;
    if (stdin_source < 0) {
        null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        stdin_source = null_fd;
    }
    const int sources[4] = {stdin_source, child_fds_[1], child_fds_[2], child_fds_[3]};
    const int ctty = child_fds_[4];
    const int high = std::max(100, options_.caller_fd + 1);

    pid_ = fork();
    if (pid_ < 0) {
        close_fd(null_fd);
        FAIL() << "fork: " << std::strerror(errno);
    }
    if (pid_ == 0) {
        if (setsid() < 0) child_fail("setsid");
        if (ctty >= 0 && ioctl(ctty, TIOCSCTTY, 0) != 0) child_fail("TIOCSCTTY");
        // Move every source above the targets first, so that no dup2 below
        // overwrites a source that is still to be placed.
        int moved[4];
        for (int i = 0; i < 4; ++i) {
            moved[i] = sources[i] >= 0 ? fcntl(sources[i], F_DUPFD_CLOEXEC, high) : -1;
            if (sources[i] >= 0 && moved[i] < 0) child_fail("F_DUPFD");
        }
        for (int i = 0; i < 4; ++i)
            if (moved[i] >= 0 && dup2(moved[i], targets[i]) < 0) child_fail("dup2");
        // Nothing else of the test process may reach the program.
        const unsigned keep = moved[3] >= 0 ? static_cast<unsigned>(targets[3]) : 0u;
        if (keep > 3) close_range(3, keep - 1, CLOSE_RANGE_CLOEXEC);
        close_range(keep >= 3 ? keep + 1 : 3, ~0u, CLOSE_RANGE_CLOEXEC);
        if (dir != nullptr && chdir(dir) != 0) child_fail("chdir");
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s)
            signal(s, SIG_DFL);
        execve(argv[0], argv.data(), envp.data());
        child_fail("execve");
    }
    close_fd(null_fd);
    close_child_fds();
}

// The child's ends go; the pty slaves stay for their termios and so that what
// the program wrote last is still there to read after it ended. One
// descriptor may stand in several places (standard input and output).
void E2eRun::close_child_fds() {
    for (int i = 0; i < 5; ++i) {
        int fd = child_fds_[i];
        if (fd < 0 || fd == sysop_slave_ || fd == caller_slave_) continue;
        for (int& other : child_fds_)
            if (other == fd) other = -1;
        close(fd);
    }
    for (int& fd : child_fds_)
        fd = -1;
}

std::size_t E2eRun::drain() {
    auto total = [this] {
        return caller_.data.size() + sysop_.data.size() + stdout_.data.size() + stderr_.data.size();
    };
    std::size_t start = total();
    // A pty hands on what was written to it a moment later, so the first look waits a little.
    for (int pass = 0; pass < 100; ++pass) {
        std::size_t before = total();
        pump(pass == 0 ? 20 : 0);
        if (total() == before) break;
    }
    return total() - start;
}

E2eRun::Channel& E2eRun::channel(E2eSide side) {
    switch (side) {
    case E2eSide::caller:
        return caller_;
    case E2eSide::sysop:
        return sysop_;
    case E2eSide::stdout_pipe:
        return stdout_;
    case E2eSide::stderr_pipe:
        break;
    }
    return stderr_;
}

void E2eRun::pump(int timeout_ms) {
    Channel* channels[4] = {&caller_, &sysop_, &stdout_, &stderr_};
    pollfd fds[4];
    Channel* polled[4];
    nfds_t count = 0;
    for (Channel* c : channels) {
        if (c->fd < 0 || !c->readable) continue;
        if (c == &caller_ && !options_.caller_reads) continue;
        fds[count] = {c->fd, POLLIN, 0};
        polled[count++] = c;
    }
    if (count == 0) {
        if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    } else if (poll(fds, count, timeout_ms) > 0) {
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            char buffer[4096];
            for (;;) {
                ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    polled[i]->data.append(buffer, static_cast<std::size_t>(got));
                    continue;
                }
                if (got < 0 && errno == EINTR) continue;
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                    polled[i]->readable = false; // end of file, or EIO of a hung-up pty
                break;
            }
        }
    }
    if (pid_ > 0 && !reaped_) reap(false);
}

void E2eRun::reap(bool block) {
    for (;;) {
        pid_t got = wait4(pid_, &status_, block ? 0 : WNOHANG, &usage_);
        if (got == pid_) {
            reaped_ = true;
            return;
        }
        if (got < 0 && errno == EINTR) continue;
        return;
    }
}

void E2eRun::kill_group() {
    kill(-pid_, SIGKILL);
    if (!reaped_) kill(pid_, SIGKILL); // before setsid the group is not yet its own
}

bool E2eRun::send(E2eSide side, std::string_view bytes, int timeout_ms) {
    int fd = -1;
    if (side == E2eSide::caller) fd = caller_out_fd_ >= 0 ? caller_out_fd_ : caller_.fd;
    if (side == E2eSide::sysop) fd = sysop_.fd;
    if (fd < 0) return false;
    auto deadline = after_ms(timeout_ms);
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (ms_left(deadline) == 0) return false;
        pump(10); // the program may be waiting for us to read before it reads
    }
    return true;
}

const std::string& E2eRun::received(E2eSide side) {
    pump(0);
    return channel(side).data;
}

bool E2eRun::wait_for(E2eSide side, const std::function<bool(const std::string&)>& done,
                      int timeout_ms) {
    auto deadline = after_ms(timeout_ms);
    Channel& c = channel(side);
    for (;;) {
        pump(0);
        if (done(c.data)) return true;
        // Once the program has ended, a drained channel gets nothing more.
        if (!c.readable || reaped_ || ms_left(deadline) == 0) {
            drain();
            return done(c.data);
        }
        pump(static_cast<int>(std::min<long long>(ms_left(deadline), 20)));
    }
}

bool E2eRun::wait_for_text(E2eSide side, std::string_view text, int timeout_ms) {
    return wait_for(
        side, [text](const std::string& data) { return data.find(text) != std::string::npos; },
        timeout_ms);
}

void E2eRun::hang_up_caller() {
    pump(0);
    close_fd(caller_out_fd_);
    close_fd(caller_.fd);
    caller_.readable = false;
}

void E2eRun::hang_up_sysop() {
    pump(0);
    close_fd(sysop_.fd);
    sysop_.readable = false;
}

void E2eRun::send_signal(int signal_number) {
    if (pid_ > 0 && !reaped_) kill(pid_, signal_number);
}

void E2eRun::set_window_size(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (sysop_.fd >= 0) ioctl(sysop_.fd, TIOCSWINSZ, &size);
}

E2eResult E2eRun::wait_exit(int timeout_ms) {
    E2eResult result;
    if (pid_ <= 0) {
        ADD_FAILURE() << "wait_exit() before start()";
        return result;
    }
    auto deadline = after_ms(timeout_ms);
    while (!reaped_ && ms_left(deadline) > 0)
        pump(static_cast<int>(std::min<long long>(ms_left(deadline), 20)));
    if (!reaped_) {
        ADD_FAILURE() << "the program did not end within " << timeout_ms << " ms; killed";
        result.timed_out = true;
        kill_group();
        reap(true);
    }
    drain(); // what the program wrote last may still be on its way
    result.exited = WIFEXITED(status_);
    result.exit_code = result.exited ? WEXITSTATUS(status_) : -1;
    result.signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    result.cpu_seconds =
        static_cast<double>(usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec) +
        static_cast<double>(usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) / 1e6;
    result.peak_kb = usage_.ru_maxrss;
    result.caller = caller_.data;
    result.sysop = sysop_.data;
    result.stdout_text = stdout_.data;
    result.stderr_text = stderr_.data;
    return result;
}

bool E2eRun::no_process_left(int timeout_ms) {
    if (pid_ <= 0) return true;
    auto deadline = after_ms(timeout_ms);
    for (;;) {
        // Orphans of the run come to the test process (a subreaper): reap them.
        // The program itself may be among them, when it has just ended: its
        // status is kept for wait_exit.
        for (;;) {
            int status = 0;
            rusage usage{};
            pid_t got = wait4(-pid_, &status, WNOHANG, &usage);
            if (got <= 0) break;
            if (got == pid_ && !reaped_) {
                status_ = status;
                usage_ = usage;
                reaped_ = true;
            }
        }
        if (kill(-pid_, 0) != 0 && errno == ESRCH) return true;
        if (ms_left(deadline) == 0) return false;
        poll(nullptr, 0, 5);
    }
}

termios E2eRun::termios_now(E2eSide side) const {
    termios now{};
    int fd = side == E2eSide::sysop ? sysop_slave_ : caller_slave_;
    if (fd < 0 || tcgetattr(fd, &now) != 0) ADD_FAILURE() << "no pty on that side";
    return now;
}

termios E2eRun::termios_before(E2eSide side) const {
    return side == E2eSide::sysop ? sysop_before_ : caller_before_;
}

std::string e2e_source_path(std::string_view relative) {
    return std::string(VARNEL_SOURCE_DIR) + "/" + std::string(relative);
}

E2eOptions e2e_sample_board_options(const E2eTempDir& dir, E2eCaller caller) {
    E2eOptions options;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"CONCORD", e2e_source_path("examples/board")}};
    options.working_dir = dir.path;
    options.caller = caller;
    return options;
}

bool e2e_same_termios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

void e2e_past_line_settle(E2eRun& run) {
    run.wait_for(
        E2eSide::caller, [](const std::string&) { return false; },
        static_cast<int>(line_settle_ms) + 100);
}
