// The door's log: one line per event of a call, for the sysop to read
// afterwards. Nothing of it ever reaches the caller.
//
// Where it goes: the file that LOGFILE names, appended to; without one, or
// once that file cannot be written, standard error, unless standard error is
// the caller's line (the same terminal, pipe or socket), and then syslog.
// Standard error carries only what went wrong or why the door ended early, as
// "varnel: " and the text, as it always has; the start and the door's own
// normal end are left out there. While the sysop's terminal shows the local
// screen, lines for standard error wait until the terminal is given back, so
// that they never tear the picture. Control bytes in the texts (which may come
// from files, options or the environment) are written escaped, everywhere.
//
// In the file each line begins with the local date and time, the node and the
// process id: "2025-03-14 21:07:33 node 2 pid 4711: end: Time limit reached".
#pragma once

#include "platform/door_log_place.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class DoorLogEvent : uint8_t {
    start,  // the call begins: caller, minutes, line (not on standard error)
    finish, // the door ends on its own, with its exit code (not on standard error)
    end,    // the door ends for a reason: lost carrier, time, eject, a signal, a file failure
    error,  // a setup error, with the file and the directory it concerned
    note,   // something the sysop should know; the door goes on
};

// A new run of the door: no file, node 1, nothing held, the caller's line
// not known yet (standard input and output count as the caller's until door
// start-up says). Before it, in a program that runs no door, the log is
// standard error alone.
void door_log_begin();

// Opens path (a DOS or Linux name) for appending, made with mode 0640 when it
// is missing. When it cannot be opened, is no regular file, is a symbolic
// link (never followed), has a hard link (a second name) or belongs to a
// user other than the door's and root,
// that is noted once where the log goes without a file, and the log goes
// there; false then.
bool door_log_open_file(std::string_view path);

// The node that every line names from here on.
void door_log_set_node(int node);

// The descriptors of the caller's line, or of what may be it, and the device
// it is opened from (empty for none). Standard error is never written when it
// is the same file as one of them.
void door_log_set_caller_line(std::vector<int> fds, std::string device = {});

// Writes one line for the event.
void door_log_write(DoorLogEvent event, std::string_view text);

// In a child process, the lines go where platform/process_divert.h says.

// Why the door ends (lost carrier, the time limit, the sysop's eject, a
// signal, a line that cannot be opened), as one line of the door's log.
void door_end_note(std::string_view why);

// The end's own line comes once the exit handlers have run (a file failure
// is reported after the terminals are given back): until then the door's
// shutdown counts the end as written.
void door_log_end_follows();
// An end or finish line has been written (or door_log_end_follows was called).
bool door_log_ended();

// Writes the lines held back for standard error while the sysop's terminal
// showed the local screen; door shutdown calls it once the terminal is given
// back.
void door_log_release();

// Where the next line goes.
DoorLogPlace door_log_place();

// A CP437 text from outside (a caller's name from a drop file or typed at
// the local logon, a line of the control file) as the log writes it: UTF-8,
// each byte from 0x80 up as its glyph ("J\x9ARGEN" reads JÜRGEN), the control
// bytes 00-1F and 7F as \xHH. Only texts known to be CP437 go through it:
// a file's path is written as the bytes it is.
std::string door_log_cp437(std::string_view cp437);

// The text as it may stand in a log or on a terminal: bytes 00-1F and 7F,
// UTF-8 C1 controls and bytes that are not UTF-8 as \xHH.
std::string door_log_escaped(std::string_view text);
