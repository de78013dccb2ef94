// The line that a signal ending the door at once leaves in the door's log
// ("ended by signal QUIT"). Its handler may make only async-signal-safe
// calls, so everything but the signal's name and the time is made here
// beforehand, each time where the log goes or what heads its lines changes;
// the handler then writes the line with one write(2) (send(2) for syslog).
// The date and time are made in the handler from the clock, with the offset
// of local time taken when the line was last made: a change to or from
// summer time during the call is not seen.
#pragma once

#include "platform/door_log_place.h"

// A new run: nothing made, no end written.
void signal_end_line_reset();
// The line is not to be written while the log's place changes.
void signal_end_line_hold();
// Makes the line for the log's place (fd: the LOGFILE's descriptor for a
// file) and node: a file gets the log's head of date, time, node and process
// id; standard error "varnel: "; syslog the user facility at notice level
// on a socket to /dev/log of the door's own.
void signal_end_line_prepare(DoorLogPlace place, int fd, int node);
// The call's end line has been written: a later signal writes none.
void signal_end_line_ended();

// Where syslog listens; a test points it at a socket of its own before the
// line is made.
extern const char* signal_end_line_syslog_path;

// Writes the line for the signal; the handler's end line (signals_set_end_line).
void signal_end_line_write(int signal_number);
