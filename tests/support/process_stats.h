// What a running process costs, read from /proc and strace, for the
// benchmarks: processor time, wake-ups (context switches) and system calls.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Time on the processor so far in nanoseconds (/proc/<pid>/schedstat); -1
// when the process is gone or the kernel does not keep it.
long long process_cpu_ns(pid_t pid);
// Times the process has gone to sleep so far, each ended by a wake-up
// (voluntary context switches; preemptions on a busy machine are not
// counted); -1 when it is gone.
long long process_wakeups(pid_t pid);
// A value of /proc/<pid>/status ("VmHWM" in kB...), or -1.
long process_status_value(pid_t pid, const std::string& key);

// The figures of a process over a stretch of time.
struct ProcessCost {
    double seconds = 0;      // the stretch
    double cpu_seconds = 0;  // on the processor in it
    long long wakeups = 0;   // times it slept and woke in it
    long long syscalls = -1; // system calls in it, when counted

    double cpu_share() const { return seconds > 0 ? cpu_seconds / seconds : 0; }
    double wakeups_per_second() const {
        return seconds > 0 ? static_cast<double>(wakeups) / seconds : 0;
    }
    double syscalls_per_second() const {
        return seconds > 0 ? static_cast<double>(syscalls) / seconds : 0;
    }
};

struct ProcessSample {
    long long cpu_ns = -1, wakeups = -1;
    double at = 0; // monotonic seconds
};
ProcessSample process_sample(pid_t pid);
// The cost between two samples; false when the process was gone at either.
bool process_cost(const ProcessSample& before, const ProcessSample& after, ProcessCost& cost);

// strace -c -f attached to a running process: start, let the time pass, stop.
// The process runs slower while it is traced, so its time and wake-ups are
// measured apart from this.
struct SyscallCounter {
    pid_t strace = -1;
    std::string file;
};
SyscallCounter syscall_counter_start(pid_t pid);
// The system calls counted since the start, or -1 when strace failed.
long long syscall_counter_stop(SyscallCounter& counter);

// A process that does nothing but wait in poll on a pipe that never becomes
// readable: the floor any idle program is compared with.
struct BlockedProcess {
    BlockedProcess();
    ~BlockedProcess();
    BlockedProcess(const BlockedProcess&) = delete;
    BlockedProcess& operator=(const BlockedProcess&) = delete;
    pid_t pid = -1;
    int pipe_fds[2] = {-1, -1};
};

// Seconds from the environment variable, else the fallback: benchmarks that
// hold the program for a while take a shorter run this way.
int bench_seconds(const char* variable, int fallback);
