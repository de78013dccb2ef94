// The end of the program at a failed file operation: one report line in the
// door's log, then the exit with the error's number. Above both the files
// and the log, so that neither needs the other.
#pragma once

#include "platform/files.h"

#include <string_view>

// The one-line fatal error report in the door's log, naming the number and
// the file with its directory ("varnel: error 2 (file not found) opening
// /srv/bbs/LASTCALL.DAT" on standard error); then the program ends with the
// number as exit code. The exit handlers run before the report is written, so
// that it lands on a terminal given back to the sysop. doing is "opening",
// "reading", "closing" or empty.
[[noreturn]] void files_fatal_error(int dos_error, std::string_view file,
                                    std::string_view doing = {});

// The report of a failed open: the number with the refusal's reason, when
// it has one ("error 5 (access denied: is a symbolic link) opening ...").
[[noreturn]] void files_fatal_open_error(const OpenedFile& opened);

// The same report with a text of its own in place of the number's, for what
// the file layer cannot tell: "varnel: error 11 (no table user_event_log)
// reading /srv/enigma/db/system.sqlite3".
[[noreturn]] void files_fatal_report(int dos_error, std::string_view text, std::string_view file,
                                     std::string_view doing = {});
// In a child process, a report goes where platform/process_divert.h says.
