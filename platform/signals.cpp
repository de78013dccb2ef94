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

} // namespace

void signals_install() {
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
