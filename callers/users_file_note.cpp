#include "callers/users_file_note.h"

#include "platform/door_log.h"

void users_file_unreadable(std::string_view source, const std::string& path, int dos_error,
                           std::string_view why, std::string_view lost) {
    std::string reason = files_error_text(dos_error);
    if (!why.empty()) reason += ": " + std::string(why);
    door_log_write(DoorLogEvent::note, std::string(source) + ": cannot read " +
                                           files_full_path(path) + " (error " +
                                           std::to_string(dos_error) + ", " + reason +
                                           "); the rows go on without its " + std::string(lost));
}

void users_file_unreadable(std::string_view source, const OpenedFile& opened,
                           std::string_view lost) {
    users_file_unreadable(source, opened.path, opened.dos_error, opened.why, lost);
}
