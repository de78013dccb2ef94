// Files by their DOS names. A backslash is a directory separator, and a name
// that does not exist as written is looked up without regard to letter case,
// one path component at a time. Failures are DOS error numbers: 2 file not
// found, 3 path not found, 5 access denied, 100 a short record (read past the
// end), 104 file not open for input; any other refusal its errno.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class FileAccess { read_only, read_write };

constexpr int dos_file_not_found = 2;
constexpr int dos_path_not_found = 3;
constexpr int dos_access_denied = 5;
constexpr int dos_read_past_end = 100;
constexpr int dos_file_not_open = 104;

struct OpenedFile {
    int fd = -1;        // -1 when the open failed
    int dos_error = 0;  // why it failed
    std::string path;   // the Linux path tried or found
};

// The Linux path of a DOS name: separators turned, letter case found.
std::string files_linux_path(std::string_view dos_name);

// Opens without any lock, so other programs may write the file meanwhile.
OpenedFile files_open(std::string_view dos_name, FileAccess access);

// Reads exactly count bytes; returns 0, dos_read_past_end for a short read,
// or the error number of a failed read.
int files_read_record(int fd, void* record, std::size_t count);

// The one-line fatal error report on standard error, naming the number and
// the file; then the program ends with the number as exit code.
[[noreturn]] void files_fatal_error(int dos_error, std::string_view file);
