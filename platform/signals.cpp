#include "platform/signals.h"

#include "platform/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

HangUpExit signals_hang_up_exit = nullptr;

namespace {

volatile std::sig_atomic_t arrived = 0;
volatile std::sig_atomic_t hung_up = 0;
bool acting = false;
struct sigaction previous[3];
constexpr int handled[3] = {SIGHUP, SIGTERM, SIGINT};

void record(int signal_number) {
    if (signal_number == SIGHUP) hung_up = 1;
    if (arrived == 0) arrived = signal_number;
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
    if (arrived == SIGHUP && signals_hang_up_exit != nullptr) {
        signals_hang_up_exit();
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
