#include "platform/signals.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t arrived = 0;
struct sigaction previous[3];
constexpr int handled[3] = {SIGHUP, SIGTERM, SIGINT};

void record(int signal_number) {
    if (arrived == 0) arrived = signal_number;
}

} // namespace

void signals_install() {
    struct sigaction action {};
    action.sa_handler = record;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(handled[i], &action, &previous[i]);
    std::signal(SIGPIPE, SIG_IGN);
}

bool signal_pending() { return arrived != 0; }
int pending_signal() { return arrived; }

void signals_reraise() {
    int signal_number = arrived;
    for (int i = 0; i < 3; ++i)
        if (handled[i] == signal_number) sigaction(signal_number, &previous[i], nullptr);
    if (signal_number != 0) raise(signal_number);
    _exit(128 + signal_number);
}
