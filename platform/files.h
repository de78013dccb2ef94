// Files by their DOS names. A backslash is a directory separator, and a name
// that does not exist as written is looked up without regard to letter case,
// one path component at a time. Failures are DOS error numbers: 2 file not
// found, 3 path not found, 5 access denied, 31 a database that needs its
// writer's recovery, 33 a lock another program holds, 121 a read past its deadline,
// 100 a short record (read past the end), 104 file not open for input; any
// other refusal its errno.
//
// Only regular files are opened: a directory, a FIFO or a device named where
// a file is expected is refused with 5 before it is read, and opening never
// waits (a FIFO without a writer, a modem line without carrier).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// update: reading and writing, never through a symbolic link at the name
// itself (a link there is refused with 5, dangling or not) nor through a
// file with more than one name (a hard link, refused with 5): anyone who may
// write the directory could otherwise point a writer at any file.
enum class FileAccess { read_only, read_write, update };

constexpr int dos_invalid_function = 1; // a source of callers this build leaves out
constexpr int dos_file_not_found = 2;
constexpr int dos_path_not_found = 3;
constexpr int dos_access_denied = 5;
constexpr int dos_insufficient_memory = 8; // a database holding more than its reader may take
constexpr int dos_bad_format = 11;         // a database or file of the wrong shape
constexpr int dos_write_fault = 29;        // a write or a sync the disk refused
constexpr int dos_disk_full = 39;          // no room left on the disk or in the quota
constexpr int dos_lock_violation = 33;     // a database kept locked by its writer
constexpr int dos_needs_recovery = 31;     // a database its writer left mid-change (a hot journal)
constexpr int dos_timed_out = 121;         // a board's history not read within its deadline
constexpr int dos_read_past_end = 100;
constexpr int dos_file_not_open = 104;

struct OpenedFile {
    int fd = -1;       // -1 when the open failed
    int dos_error = 0; // why it failed
    std::string path;  // the Linux path tried or found
    std::string why; // for a refusal with 5 that the number does not explain: "is a symbolic link"
};

// The Linux path of a DOS name: separators turned, letter case found. A name
// whose components cannot all be found keeps the rest as written.
std::string files_linux_path(std::string_view dos_name);

// Opens without any lock, so other programs may write the file meanwhile.
OpenedFile files_open(std::string_view dos_name, FileAccess access);

// f refused with 5 for why, its descriptor none; the reason a file of mode
// (a stat's st_mode that is not a regular file's) is refused for.
OpenedFile files_refused(OpenedFile f, std::string_view why);
const char* files_refusal_of(unsigned mode);
// The reason a file with links names is refused for a write: "is a hard
// link (one of 2 names of the file)".
std::string files_hard_link_refusal(uint64_t links);

// Reads exactly count bytes; returns 0, dos_read_past_end for a short read,
// or the error number of a failed read.
int files_read_record(int fd, void* record, std::size_t count);

// The file's length in bytes as it stands now; returns 0 or an error number.
int files_size(int fd, int64_t& size);

// Puts the position at offset bytes from the start; returns 0 or an error number.
int files_seek(int fd, int64_t offset);

// Returns 0 or the error number of a failed close.
int files_close(int fd);

// Closes a descriptor that a reader opened on every way out of its scope
// (a fatal error included), when the close's own failure is of no concern.
struct FileCloser {
    int fd;
    explicit FileCloser(int descriptor) : fd(descriptor) {}
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    ~FileCloser() {
        if (fd >= 0) files_close(fd);
    }
};

// A short text for a DOS error number: "file not found", or the system's
// text for an errno.
std::string files_error_text(int dos_error);

// A Linux path as the sysop may look for it: a relative one with the working
// directory before it.
std::string files_full_path(std::string_view path);
