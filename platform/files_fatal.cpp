// The fatal report of the file layer: the log's end line, then the exit.
#include "platform/files_fatal.h"

#include "platform/door_log.h"
#include "platform/process.h"
#include "platform/process_divert.h"

#include <string>
#include <unistd.h>

void files_fatal_error(int dos_error, std::string_view file, std::string_view doing) {
    files_fatal_report(dos_error, files_error_text(dos_error), file, doing);
}

// A refused symbolic link, error 5, is reported as "access denied: is a symbolic link"; without a
// reason the number's text stands alone.
void files_fatal_open_error(const OpenedFile& opened) {
    std::string text = files_error_text(opened.dos_error);
    if (!opened.why.empty()) text += ": " + opened.why;
    files_fatal_report(opened.dos_error, text, opened.path, "opening");
}

void files_fatal_report(int dos_error, std::string_view text, std::string_view file,
                        std::string_view doing) {
    if (const auto divert = process_diverted().fatal; divert != nullptr) {
        divert(dos_error, text, file, doing);
        // Ends the process even when the divert returns, and without the exit handlers or the log
        // line below.
        _exit(dos_error);
    }
    program_exit_code = dos_error;
    door_log_end_follows();
    // Run before the end line is written, so anything the handlers log comes ahead of it.
    program_run_exit_handlers();
    const std::string verb = doing.empty() ? "on" : std::string(doing);
    // For example "error 2 (file not found) opening /bbs/user.dat", or "on" in place of "opening"
    // when doing is empty.
    door_log_write(DoorLogEvent::end, "error " + std::to_string(dos_error) + " (" +
                                          std::string(text) + ") " + verb + " " +
                                          files_full_path(files_linux_path(file)));
    program_exit(dos_error);
}
