// Signals that end the door: SIGHUP (the caller hung up), SIGTERM and SIGINT.
// The handlers only record the signal; the door acts on it at its next carrier
// check, pause or key wait, outside the handler.
#pragma once

// Installs the handlers (remembering the previous ones) and ignores SIGPIPE,
// so that a write to a line whose peer has gone is an error, not a crash.
void signals_install();
// True once one of the three has arrived.
bool signal_pending();
// The signal that arrived (0 when none).
int pending_signal();
// Puts the previous handler of the pending signal back and raises it again.
[[noreturn]] void signals_reraise();
