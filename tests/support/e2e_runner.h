// Runs the built program the way a BBS does, for end-to-end tests: a clean
// environment, a working directory, arguments, the caller's line on standard
// input and output (or on an inherited descriptor, or as a tty device the
// door opens itself), a pty as the sysop's terminal and standard error
// captured through a pipe. Every wait has a time bound: a run that does not
// end in time is killed with SIGKILL and the test fails, and a run still going
// when its E2eRun is destroyed is killed with its whole process group.
//
//     E2eOptions options;
//     options.env = {{"CONCORD", board}};
//     E2eRun run(options);
//     run.start();
//     run.wait_for_text(E2eSide::caller, "Press");
//     run.send(E2eSide::caller, "\r");
//     E2eResult result = run.wait_exit();
#pragma once

#include "tests/support/temp_dir.h"

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How the caller's line reaches the program.
enum class E2eCaller {
    none,         // no caller: standard input and output are the sysop's terminal
    stdio_socket, // one end of a socketpair is standard input and output
    stdio_pipe,   // standard input reads one pipe, standard output writes another
    stdio_pty,    // a pty slave (the BBS's pty) is standard input and output, and the
                  // controlling terminal: closing its master hangs up like a BBS
                  // (standard error too with stderr_on_caller)
    fd_socket,    // one end of a socketpair is inherited on descriptor caller_fd (/D n)
    tty_device,   // a pty whose slave path (caller_device()) the program opens itself
};

// The channels a test reads from and writes to.
enum class E2eSide {
    caller,      // the caller's end of the line
    sysop,       // the master of the sysop's pty
    stdout_pipe, // standard output when it is neither the caller nor the sysop's
                 // terminal (no sysop terminal and no caller on it)
    stderr_pipe, // standard error, always captured
};

struct E2eOptions {
    std::string binary = VARNEL_BINARY;
    std::vector<std::string> args; // after argv[0]
    // The whole environment, apart from the sanitizer options (ASAN_OPTIONS,
    // UBSAN_OPTIONS, LSAN_OPTIONS), which are passed on when the test has them.
    std::vector<std::pair<std::string, std::string>> env;
    std::string working_dir; // empty: the test's own
    E2eCaller caller = E2eCaller::stdio_socket;
    int caller_fd = 3; // for fd_socket
    // A pty as the sysop's terminal. It is standard input, output and the
    // controlling terminal unless the caller is on standard input and output
    // (then it is only the controlling terminal, or nothing for stdio_pty).
    // Off: standard input is /dev/null and standard output a pipe, and no
    // descriptor of the program is a tty.
    bool sysop_terminal = true;
    int columns = 80, rows = 25; // of every pty of the run
    // stdio_pty: standard error is the caller's pty as well, as under a BBS
    // that runs its doors on a pty (received(stderr_pipe) then stays empty).
    bool stderr_on_caller = false;
    // False: the test's end never reads the caller's line, as a caller whose
    // side has stopped reading (its buffer fills and the program's writes
    // wait); received(caller) then stays empty.
    bool caller_reads = true;
};

struct E2eResult {
    bool exited = false; // ended through exit; exit_code holds its code
    int exit_code = -1;
    int signal = 0;         // the signal that ended it, else 0
    bool timed_out = false; // killed after the time bound (the test has failed)
    double cpu_seconds = 0; // the program's user and system time, all of its run
    // The largest peak resident set of the program and the children it
    // reaped (kB); it counts from the fork, so the runner's own anonymous
    // memory at that moment is a floor under it.
    long peak_kb = 0;
    std::string caller; // everything the caller's end received
    std::string sysop;  // everything the sysop's pty master received
    std::string stdout_text;
    std::string stderr_text;
};

class E2eRun {
  public:
    // Makes the channels; the program starts only with start(), so that a
    // test can first write a control file naming caller_device().
    explicit E2eRun(E2eOptions options);
    ~E2eRun();
    E2eRun(const E2eRun&) = delete;
    E2eRun& operator=(const E2eRun&) = delete;

    // The slave path of the caller's pty (tty_device, stdio_pty), else "".
    const std::string& caller_device() const { return caller_path_; }
    // The options, still open to change until start() (to name caller_device()
    // in an argument or a variable).
    E2eOptions& options() { return options_; }
    void start();
    pid_t pid() const { return pid_; }

    // Writes all bytes to the side (caller or sysop) within the bound, reading
    // what the program sends meanwhile; false when the side is closed or full.
    bool send(E2eSide side, std::string_view bytes, int timeout_ms = 2000);
    // Everything the side has received so far.
    const std::string& received(E2eSide side);
    // Waits until the predicate holds for what the side has received, the
    // bound passes (false) or the side can receive nothing more (false).
    bool wait_for(E2eSide side, const std::function<bool(const std::string&)>& done,
                  int timeout_ms = 5000);
    bool wait_for_text(E2eSide side, std::string_view text, int timeout_ms = 5000);

    // Closes the caller's end of the line, as a caller hanging up.
    void hang_up_caller();
    // Closes the sysop pty's master (the sysop's terminal goes away).
    void hang_up_sysop();
    void send_signal(int signal_number);
    // Resizes the sysop's pty (the kernel sends SIGWINCH).
    void set_window_size(int columns, int rows);

    // Waits for the end of the program, reading every channel meanwhile. After
    // the bound the process group is killed and the test fails.
    E2eResult wait_exit(int timeout_ms = 10000);

    // True when no process of the run's process group is left, waiting up to
    // the bound for the ones just killed to go.
    bool no_process_left(int timeout_ms = 1000);
    // The termios of a pty of the run (sysop, or the caller's for stdio_pty
    // and tty_device), now and as it was before start().
    termios termios_now(E2eSide side) const;
    termios termios_before(E2eSide side) const;

  private:
    struct Channel {
        int fd = -1;          // the test's end, non-blocking
        bool readable = true; // the program can still send on it
        std::string data;
    };
    Channel& channel(E2eSide side);
    void pump(int timeout_ms); // one poll over every channel, then the child's state
    std::size_t drain();       // reads until nothing more comes; the bytes read
    void close_child_fds();
    void reap(bool block);
    void kill_group();

    E2eOptions options_;
    Channel caller_, sysop_, stdout_, stderr_;
    int caller_out_fd_ = -1;                  // stdio_pipe: the write end feeding standard input
    int child_fds_[5] = {-1, -1, -1, -1, -1}; // 0, 1, 2, caller_fd, controlling tty
    int sysop_slave_ = -1;                    // kept open for its termios and the data left on it
    int caller_slave_ = -1;
    std::string caller_path_;
    termios sysop_before_{}, caller_before_{};
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    rusage usage_{};
};

// The door drops what reaches its line in the first line_settle_ms after it
// takes it (the board's own Enter): a caller's key counts only after that.
// Lets the run go on that long (and a little more), reading what it sends.
void e2e_past_line_settle(E2eRun& run);

// A path inside the source tree (fixtures, examples).
std::string e2e_source_path(std::string_view relative);

// A fresh directory for a run: its working directory, files and boards.
struct E2eTempDir : TempDir {
    E2eTempDir() : TempDir("varnel-e2e") {}
};

// A run in dir on the sample board (examples/board as CONCORD, PATH
// /usr/bin:/bin only), with the caller's line of the given kind.
E2eOptions e2e_sample_board_options(const E2eTempDir& dir, E2eCaller caller);

// Two termios equal in every mode flag, control character and speed.
bool e2e_same_termios(const termios& a, const termios& b);
