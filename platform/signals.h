// Signals that end the door. SIGHUP (the caller hung up), SIGTERM and SIGINT
// are only recorded by their handlers; the door acts on them at its next
// carrier check, pause or key wait, outside the handler (signals_act), and
// runs its whole shutdown.
//
// Every other signal whose default action ends the process (SIGQUIT, SIGUSR1,
// SIGALRM, ...) and the crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// cannot wait for that: their handler runs the give-backs registered with
// signals_add_give_back at once, inside the handler, and the process then ends
// by the signal. SIGPIPE is ignored, and a signal that the door inherited as
// ignored stays ignored.
#pragma once

// Installs the handlers (remembering the previous ones) and ignores SIGPIPE,
// so that a write to a line whose peer has gone is an error, not a crash.
void signals_install();
// True once one of the three has arrived.
bool signal_pending();
// The signal that arrived first (0 when none).
int pending_signal();
// A SIGHUP has arrived: the line counts as lost from then on.
bool signal_hung_up();

// Acts on a pending signal, once: SIGHUP goes to platform_callbacks.hang_up
// (door start-up points it at the door's lost-carrier exit; while it is null
// a SIGHUP ends the program as SIGTERM does);
// SIGTERM and SIGINT run the exit-handler chain (the door's shutdown), then
// the signal is raised again under its previous handler, so the process ends
// as that signal would have ended it. Does nothing when no signal is pending,
// or when called again while it acts (from inside the shutdown).
void signals_act();

// In a child process forked for a piece of work: every signal these
// handlers catch is back at its default action (a TERM ends the child, a
// crash ends it by its signal, no give-back runs), and none is pending.
void signals_reset_in_child();

// Puts the previous handler of the pending signal back and raises it again.
[[noreturn]] void signals_reraise();

// The name of a signal without its "SIG" ("QUIT", "USR1", "RTMIN+2"), written
// into out (room for 16 bytes with the NUL) with async-signal-safe arithmetic
// only; "signal " and the number for one without a name.
void signals_name(int signal_number, char (&out)[16]);

// Writes the line that says why the process ends, for a signal that ends it
// at once; it runs inside the handler, after the give-backs (so that a
// terminal given back is there to write on), under the same rules.
using SignalEndLine = void (*)(int signal_number);
void signals_set_end_line(SignalEndLine end_line);

// Gives back one thing the door holds (a terminal's mode, a socket file) when
// a signal ends the process at once. It runs inside a signal handler: only
// async-signal-safe calls, on values that were complete before it was armed.
using SignalGiveBack = void (*)();
// Adds a give-back (once each; the same one again is ignored). Room for a few.
void signals_add_give_back(SignalGiveBack give_back);
