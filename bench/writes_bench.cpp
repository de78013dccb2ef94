// How the door's output meets the caller's line, traced with strace: a whole
// call of the built program on an inherited socket (/D3) with nine callers in
// the log, TELNET ON and TELNET OFF, from the start to the Enter that ends it
// (the title, the rows, banner frames, the closing). The trace is cut into
// stretches at every pause (clock_nanosleep) and every wait (a poll with a
// timeout); the goal is one write to the caller's socket in each stretch that
// has output. It also shows how the caller log was read: one read of 1260
// bytes for the nine records. With VARNEL_BENCH_BASELINE naming another build,
// that build too.
#include "tests/support/door_runs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Trace {
    bool ok = false;
    int stretches = 0;           // stretches with output to the caller
    int writes = 0;              // writes to the caller's socket
    std::vector<int> split;      // the bytes of each stretch written in more than one write
    long longest = 0;            // the longest stretch, in bytes
    std::vector<long> log_reads; // the sizes the caller log was read in
};

// The whole call under strace; the trace in file.
bool traced_call(const std::string& binary, bool telnet, const std::string& file) {
    DoorBoard board(DoorLine::socket);
    board.log(nine_callers());
    board.control({"BBSTYPE DOORSYS", telnet ? "TELNET ON" : "TELNET OFF"});
    E2eOptions options = board.options();
    options.binary = "/usr/bin/strace";
    options.args.insert(options.args.begin(),
                        {"-f", "-o", file, "-e",
                         "trace=openat,read,write,sendto,sendmsg,writev,clock_nanosleep,"
                         "nanosleep,poll,ppoll",
                         binary});
    E2eRun run(options);
    run.start();
    if (!run.wait_for_text(E2eSide::caller, "Caller 9", 30000)) return false;
    run.wait_for(
        E2eSide::stderr_pipe, [](const std::string&) { return false; }, 2500);
    run.send(E2eSide::caller, "\r");
    return run.wait_exit(20000).exited;
}

// One line of the trace, "1234  name(arguments) = result ...".
struct Call {
    std::string name, arguments;
    long result = -1;
};

bool parse_call(const std::string& line, Call& call) {
    std::size_t at = line.find_first_not_of("0123456789 ");
    const std::size_t open = line.find('(', at);
    const std::size_t close = line.rfind(") = ");
    if (at == std::string::npos || open == std::string::npos || close == std::string::npos ||
        close < open)
        return false;
    call.name = line.substr(at, open - at);
    call.arguments = line.substr(open + 1, close - open - 1);
    call.result = std::strtol(line.c_str() + close + 4, nullptr, 10);
    return true;
}

std::string first_argument(const Call& call) {
    return call.arguments.substr(0, call.arguments.find(','));
}

std::string last_argument(const Call& call) {
    const std::size_t comma = call.arguments.rfind(", ");
    return comma == std::string::npos ? call.arguments : call.arguments.substr(comma + 2);
}

Trace read_trace(const std::string& file) {
    Trace t;
    std::ifstream in(file);
    std::string line;
    std::string log_fd;
    int writes_in_stretch = 0;
    long bytes_in_stretch = 0;
    auto end_stretch = [&] {
        if (writes_in_stretch > 0) {
            ++t.stretches;
            if (writes_in_stretch > 1) t.split.push_back(static_cast<int>(bytes_in_stretch));
            t.longest = std::max(t.longest, bytes_in_stretch);
        }
        writes_in_stretch = 0;
        bytes_in_stretch = 0;
    };
    Call call;
    while (std::getline(in, line)) {
        if (!parse_call(line, call)) continue;
        const bool caller_write = call.name == "sendto" || call.name == "write" ||
                                  call.name == "sendmsg" || call.name == "writev";
        if (call.name == "openat" && call.arguments.find("LASTCALL.DAT\"") != std::string::npos) {
            log_fd = std::to_string(call.result);
        } else if (call.name == "read" && !log_fd.empty() && first_argument(call) == log_fd) {
            t.log_reads.push_back(call.result);
        } else if (caller_write && first_argument(call) == "3") {
            ++t.writes;
            ++writes_in_stretch;
            bytes_in_stretch += call.result;
        } else if (call.name == "clock_nanosleep" || call.name == "nanosleep" ||
                   (call.name == "poll" && last_argument(call) != "0")) {
            end_stretch(); // a pause, or a wait with a timeout
        }
    }
    end_stretch();
    t.ok = true;
    return t;
}

void report(const std::string& binary, bool telnet) {
    char name[] = "/tmp/varnel-writes-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    close(fd);
    const char* mode = telnet ? "TELNET ON " : "TELNET OFF";
    if (!traced_call(binary, telnet, name)) {
        std::printf("  %s the call did not run to its end\n", mode);
        std::remove(name);
        return;
    }
    const Trace t = read_trace(name);
    std::remove(name);
    std::printf("  %s %4d stretches, %4d writes to the caller (goal: as many), longest "
                "stretch %ld bytes\n",
                mode, t.stretches, t.writes, t.longest);
    if (!t.split.empty()) {
        std::printf("             stretches in more than one write (bytes):");
        for (int bytes : t.split)
            std::printf(" %d", bytes);
        std::printf("\n");
    }
    std::printf("             the caller log: %zu read(s) of", t.log_reads.size());
    for (long size : t.log_reads)
        std::printf(" %ld", size);
    std::printf(" bytes (goal: one of 1260 for nine records)\n");
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("writes: a whole call on the socket line of %s, under strace\n", VARNEL_BINARY);
    report(VARNEL_BINARY, true);
    report(VARNEL_BINARY, false);
    const char* baseline = std::getenv("VARNEL_BENCH_BASELINE");
    if (baseline == nullptr || *baseline == '\0') return 0;
    std::printf("baseline: %s\n", baseline);
    report(baseline, true);
    report(baseline, false);
    return 0;
}
