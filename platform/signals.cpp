#include "platform/signals.h"

#include "platform/callbacks.h"
#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t arrived = 0;
volatile std::sig_atomic_t hung_up = 0;
bool acting = false;
struct sigaction previous[3];
constexpr int handled[3] = {SIGHUP, SIGTERM, SIGINT};

// The signals that end the process at once, apart from SIGPIPE (ignored) and
// the real-time signals, which are added to them at run time.
constexpr int ending_at_once[] = {
    SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
    SIGSYS,    SIGTRAP, SIGIO,   SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
struct sigaction previous_ending[NSIG];
bool ending_installed[NSIG] = {};

volatile SignalEndLine end_line = nullptr;

constexpr int give_back_room = 8;
SignalGiveBack give_backs[give_back_room] = {};
volatile std::sig_atomic_t give_back_count = 0;

// A stack of its own for the handler, so that a crash from a full stack can
// still give everything back.
constexpr std::size_t handler_stack_size = 64 * 1024;
alignas(16) char handler_stack[handler_stack_size];

void run_give_backs() {
    const int saved_errno = errno;
    const int count = give_back_count;
    for (int i = 0; i < count; ++i)
        give_backs[i]();
    errno = saved_errno;
}

void record(int signal_number) {
    if (signal_number == SIGHUP) hung_up = 1;
    if (arrived == 0) arrived = signal_number;
}

// A fault of the program itself at one instruction, which runs again when the
// handler returns.
bool repeats_on_return(int signal_number, const siginfo_t* info) {
    const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS ||
                       signal_number == SIGFPE || signal_number == SIGILL;
    return fault && info != nullptr && info->si_code > 0; // > 0: sent by the kernel
}

void give_back_and_end(int signal_number, siginfo_t* info, void*) {
    run_give_backs();
    if (const SignalEndLine write_end_line = end_line) {
        const int saved_errno = errno;
        write_end_line(signal_number);
        errno = saved_errno;
    }
    sigaction(signal_number, &previous_ending[signal_number], nullptr);
    // The fault happens again under the previous action, which then sees it
    // where it happened (a core dump, a sanitizer's report).
    if (repeats_on_return(signal_number, info)) return;
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal_number);
    _exit(128 + signal_number); // the previous handler did not end the process
}

void use_handler_stack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    stack_t ours{};
    ours.ss_sp = handler_stack;
    ours.ss_size = handler_stack_size;
    sigaltstack(&ours, nullptr);
}

void install_ending(int signal_number) {
    if (signal_number <= 0 || signal_number >= NSIG || ending_installed[signal_number]) return;
    struct sigaction before {};
    if (sigaction(signal_number, nullptr, &before) != 0) return;
    // One ignored by whoever started the door would not have ended it.
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_sigaction = give_back_and_end;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Nothing interrupts the give-backs; a fault inside them ends the process.
    sigfillset(&action.sa_mask);
    previous_ending[signal_number] = before;
    if (sigaction(signal_number, &action, nullptr) == 0) ending_installed[signal_number] = true;
}

struct SignalName {
    int number;
    const char* name;
};

constexpr SignalName signal_names[] = {
    {SIGHUP, "HUP"},       {SIGINT, "INT"},   {SIGQUIT, "QUIT"},   {SIGILL, "ILL"},
    {SIGTRAP, "TRAP"},     {SIGABRT, "ABRT"}, {SIGBUS, "BUS"},     {SIGFPE, "FPE"},
    {SIGKILL, "KILL"},     {SIGUSR1, "USR1"}, {SIGSEGV, "SEGV"},   {SIGUSR2, "USR2"},
    {SIGPIPE, "PIPE"},     {SIGALRM, "ALRM"}, {SIGTERM, "TERM"},   {SIGCHLD, "CHLD"},
    {SIGCONT, "CONT"},     {SIGSTOP, "STOP"}, {SIGTSTP, "TSTP"},   {SIGTTIN, "TTIN"},
    {SIGTTOU, "TTOU"},     {SIGURG, "URG"},   {SIGXCPU, "XCPU"},   {SIGXFSZ, "XFSZ"},
    {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"}, {SIGWINCH, "WINCH"}, {SIGIO, "IO"},
    {SIGSYS, "SYS"},
#ifdef SIGPWR
    {SIGPWR, "PWR"},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, "STKFLT"},
#endif
};

// Taken once the handlers are installed: SIGRTMIN is a call into the C
// library, which a handler should not make.
int first_real_time_signal = 0;

// Appends text at out[at], within room; returns the new length.
std::size_t put_text(char* out, std::size_t room, std::size_t at, const char* text) {
    while (*text != '\0' && at + 1 < room)
        out[at++] = *text++;
    out[at] = '\0';
    return at;
}

std::size_t put_number(char* out, std::size_t room, std::size_t at, int number) {
    char digits[12];
    int count = 0;
    unsigned value = number < 0 ? 0u : static_cast<unsigned>(number);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 11);
    while (count > 0 && at + 1 < room)
        out[at++] = digits[--count];
    out[at] = '\0';
    return at;
}

} // namespace

void signals_name(int signal_number, char (&out)[16]) {
    for (const SignalName& n : signal_names) {
        if (n.number == signal_number) {
            put_text(out, sizeof out, 0, n.name);
            return;
        }
    }
    if (first_real_time_signal > 0 && signal_number >= first_real_time_signal &&
        signal_number < NSIG) {
        const std::size_t at = put_text(out, sizeof out, 0, "RTMIN");
        if (signal_number > first_real_time_signal)
            put_number(out, sizeof out, put_text(out, sizeof out, at, "+"),
                       signal_number - first_real_time_signal);
        return;
    }
    const std::size_t at = put_text(out, sizeof out, 0, "signal ");
    put_number(out, sizeof out, at, signal_number);
}

void signals_set_end_line(SignalEndLine line) {
    end_line = line;
}

void signals_install() {
    first_real_time_signal = SIGRTMIN;
    // No SA_RESTART: a pause or a wait for input ends early, so the door acts
    // on the signal at once.
    struct sigaction action {};
    action.sa_handler = record;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(handled[i], &action, &previous[i]);
    std::signal(SIGPIPE, SIG_IGN);
    use_handler_stack();
    for (int signal_number : ending_at_once)
        install_ending(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        install_ending(signal_number);
}

bool signal_pending() {
    return arrived != 0;
}
int pending_signal() {
    return arrived;
}
bool signal_hung_up() {
    return hung_up != 0;
}

void signals_act() {
    if (arrived == 0 || acting) return;
    acting = true;
    if (arrived == SIGHUP && platform_callbacks.hang_up != nullptr) {
        platform_callbacks.hang_up();
        program_exit(0); // the hang-up exit does not return; this only guards that promise
    }
    program_run_exit_handlers();
    std::fflush(stdout);
    std::fflush(stderr);
    signals_reraise();
}

void signals_reset_in_child() {
    for (int signal_number : handled)
        std::signal(signal_number, SIG_DFL);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        if (ending_installed[signal_number]) std::signal(signal_number, SIG_DFL);
    arrived = 0;
    hung_up = 0;
    give_back_count = 0;
    end_line = nullptr;
}

void signals_reraise() {
    int signal_number = arrived;
    for (int i = 0; i < 3; ++i)
        if (handled[i] == signal_number) sigaction(signal_number, &previous[i], nullptr);
    if (signal_number != 0) {
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, signal_number);
        sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
        raise(signal_number);
    }
    // The previous handler did not end the process (it ignored or caught the
    // signal): end it as the shell reports a death by that signal.
    _exit(128 + signal_number);
}

void signals_add_give_back(SignalGiveBack give_back) {
    const int count = give_back_count;
    for (int i = 0; i < count; ++i)
        if (give_backs[i] == give_back) return;
    if (count == give_back_room) return;
    give_backs[count] = give_back;
    // The handler counts only a slot that is already filled.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    give_back_count = count + 1;
}
