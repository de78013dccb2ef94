// The child's fork, its pipe, the wait for its answer and its reaping.
#include "platform/child_process.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long one poll waits before it looks at the signals again: a signal that
// arrived just before the poll began waits no longer than this.
constexpr int poll_slice_ms = 10;

void reap(pid_t pid, ChildAnswer& answer) {
    int status = 0;
    struct rusage usage {};
    pid_t reaped;
    while ((reaped = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (reaped != pid) return; // nothing known of its end: no answer is taken
    answer.peak_kb = usage.ru_maxrss;
    if (WIFEXITED(status)) answer.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) answer.end_signal = WTERMSIG(status);
}

void kill_and_reap(pid_t pid, ChildAnswer& answer) {
    kill(pid, SIGKILL);
    reap(pid, answer);
}

} // namespace

bool child_process_limit_growth(uint64_t bytes) {
    // The first field of statm: the address space's size in pages.
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[64] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    const uint64_t pages = std::strtoull(text, nullptr, 10);
    const uint64_t page_size = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    if (pages == 0) return false;
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = pages * page_size + bytes;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

bool child_process_write(int fd, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

ChildAnswer child_process_run(ChildWork work, void* context, uint64_t backstop_ms) {
    ChildAnswer answer;
    signals_act();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        answer.exit_code = -1;
        return answer;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        signals_reset_in_child();
        try {
            work(ends[1], context);
        } catch (...) {
            // Nothing written: the parent reads no answer.
        }
        _exit(0);
    }
    close(ends[1]);
    const FileCloser reading{ends[0]};
    if (pid < 0) return answer;
    const uint64_t give_up = clock_monotonic_ms() + backstop_ms;
    char buffer[4096];
    for (;;) {
        if (signal_pending()) {
            kill_and_reap(pid, answer);
            signals_act();
            return answer;
        }
        const uint64_t now = clock_monotonic_ms();
        if (now >= give_up) {
            answer.timed_out = true;
            kill_and_reap(pid, answer);
            return answer;
        }
        struct pollfd p {
            ends[0], POLLIN, 0
        };
        const int wait = static_cast<int>(std::min<uint64_t>(give_up - now, poll_slice_ms));
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR) {
            kill_and_reap(pid, answer);
            return answer;
        }
        if (ready <= 0) continue;
        const ssize_t n = read(ends[0], buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break; // the child's end: its write end is closed
        answer.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    reap(pid, answer);
    return answer;
}
