#include "platform/read_deadline.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/signals.h"

ReadDeadline read_deadline_start() {
    return ReadDeadline{clock_monotonic_ms() + read_deadline_ms};
}

bool read_deadline_passed(const ReadDeadline& deadline) {
    return signal_pending() || clock_monotonic_ms() >= deadline.end_ms;
}

void read_deadline_end(std::string_view what, std::string_view file) {
    // A signal stopped the read: the door acts on it as anywhere else.
    if (signal_pending()) signals_act();
    files_fatal_report(dos_timed_out, what, file, "reading");
}

void read_deadline_check(const ReadDeadline& deadline, std::string_view what,
                         std::string_view file) {
    if (read_deadline_passed(deadline)) read_deadline_end(what, file);
}
