/*
 * Measures what a running process costs, from the kernel's /proc counters and from a run of
 * strace. Two samples taken around a stretch of time go to process_cost, which gives the
 * differences; a syscall counter is started, left to run and then stopped for its total.
 * BlockedProcess supplies a process that only sleeps. Failed readings are passed on as -1.
 */
#include "tests/support/process_stats.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A steady clock, so setting the system time cannot distort an interval; only differences between
// two values mean anything.
double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string proc_file(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

} // namespace

long long process_cpu_ns(pid_t pid) {
    std::ifstream schedstat(proc_file(pid, "schedstat"));
    long long ns = -1;
    if (!(schedstat >> ns)) return -1;
    return ns;
}

long process_status_value(pid_t pid, const std::string& key) {
    std::ifstream status(proc_file(pid, "status"));
    std::string line;
    // The match is tied to the start of the line, so "voluntary_ctxt_switches" does not hit the
    // "nonvoluntary_ctxt_switches" line. stol skips the blanks and stops at a unit; key must name
    // a numeric field, since stol throws on others.
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

long long process_wakeups(pid_t pid) {
    return process_status_value(pid, "voluntary_ctxt_switches");
}

ProcessSample process_sample(pid_t pid) {
    ProcessSample s;
    s.cpu_ns = process_cpu_ns(pid);
    s.wakeups = process_wakeups(pid);
    s.at = monotonic_seconds();
    return s;
}

bool process_cost(const ProcessSample& before, const ProcessSample& after, ProcessCost& cost) {
    // Tested before subtracting, as a -1 would otherwise pass for a real count. cost is untouched
    // on false.
    if (before.cpu_ns < 0 || after.cpu_ns < 0 || before.wakeups < 0 || after.wakeups < 0)
        return false;
    cost.seconds = after.at - before.at;
    cost.cpu_seconds = static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e9;
    cost.wakeups = after.wakeups - before.wakeups;
    return true;
}

SyscallCounter syscall_counter_start(pid_t pid) {
    SyscallCounter c;
    char name[] = "/tmp/varnel-strace-XXXXXX";
    // Creates the file under a unique name; strace opens it again by that name, so the descriptor
    // is not needed.
    const int fd = mkstemp(name);
    if (fd < 0) return c;
    close(fd);
    c.file = name;
    const std::string target = std::to_string(pid);
    c.strace = fork();
    if (c.strace == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execl("/usr/bin/strace", "strace", "-c", "-f", "-o", c.file.c_str(), "-p", target.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit avoids running the test program's exit handlers and
        // flushing its buffers a second time in the child.
        _exit(127);
    }
    // strace needs a moment to attach to every thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return c;
}

long long syscall_counter_stop(SyscallCounter& c) {
    if (c.strace <= 0) return -1;
    // On SIGINT strace detaches and writes its summary; waiting for its end makes sure the file is
    // complete before it is read.
    kill(c.strace, SIGINT);
    int status = 0;
    waitpid(c.strace, &status, 0);
    c.strace = -1;
    std::ifstream summary(c.file);
    std::string line;
    // A process that made no call leaves a summary without a total.
    long long total = summary.is_open() ? 0 : -1;
    // "100.00    0.000123          12        10         1 total": the calls
    // are the fourth field (the errors column may be empty).
    while (std::getline(summary, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string field;
        while (fields >> field)
            f.push_back(field);
        // The sample line splits into six fields, and f[3] is 10. With no errors column there are
        // five, and the calls are still at f[3].
        if (!f.empty() && f.back() == "total" && f.size() >= 5) total = std::stoll(f[3]);
    }
    std::remove(c.file.c_str());
    return total;
}

BlockedProcess::BlockedProcess() {
    if (pipe(pipe_fds) != 0) return;
    pid = fork();
    if (pid == 0) {
        // Nothing is written to the pipe, and the child itself holds the write end open, so poll
        // has neither data nor a hangup to report and sleeps on.
        pollfd p{pipe_fds[0], POLLIN, 0};
        for (;;)
            poll(&p, 1, -1);
    }
    // Its start is over once it sleeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

BlockedProcess::~BlockedProcess() {
    if (pid > 0) {
        // The child loops for good, so it has to be killed; waitpid then reaps it.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

int bench_seconds(const char* variable, int fallback) {
    const char* value = std::getenv(variable);
    // atoi gives 0 for text that is no number, so unset, "abc", "0" and negative values all lead
    // to the fallback.
    const int seconds = value != nullptr ? std::atoi(value) : 0;
    return seconds > 0 ? seconds : fallback;
}
