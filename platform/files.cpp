// DOS file names on Linux, and the DOS error numbers of the file layer. The
// door's files are opened without a lock (other lines of the BBS write them
// meanwhile), and only regular files are opened at all.
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of directory dir that is name but for letter case. With several
// (LastCall.dat beside lastcall.dat) the first in byte order is taken, so the
// choice does not depend on the order the directory lists them in.
bool find_ignoring_case(const std::string& dir, std::string_view name, std::string& found) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    bool any = false;
    while (const dirent* entry = readdir(d)) {
        std::string_view entry_name = entry->d_name;
        if (!equal_ignoring_case(entry_name, name)) continue;
        if (!any || entry_name < found) found = entry_name;
        any = true;
    }
    closedir(d);
    return any;
}

// The directory a path names its file in: "." for a bare name.
std::string parent_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The DOS number of a failed stat or open of path.
int open_error_of(int error, const std::string& path) {
    switch (error) {
    case ENOENT:
        return is_directory(parent_of(path)) ? dos_file_not_found : dos_path_not_found;
    case ENOTDIR:
        return dos_path_not_found;
    case EACCES:
    case EPERM: // an immutable file
    case EROFS:
    case EISDIR:
        return dos_access_denied;
    default:
        return error;
    }
}

} // namespace

std::string files_linux_path(std::string_view dos_name) {
    std::string written(dos_name);
    for (char& c : written)
        if (c == '\\') c = '/';
    if (exists(written)) return written;

    // Component by component; an empty component (two separators in a row)
    // is kept as written, Linux reads it as one separator.
    std::string found;
    std::size_t start = 0;
    while (start <= written.size()) {
        std::size_t end = written.find('/', start);
        if (end == std::string::npos) end = written.size();
        std::string_view part = std::string_view(written).substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") {
            std::string match;
            if (exists(found + std::string(part))) {
                found += part;
            } else if (find_ignoring_case(found.empty() ? "." : found, part, match)) {
                found += match;
            } else {
                // Nothing further down can exist: the rest stays as written.
                return found + written.substr(start);
            }
        } else {
            found += part;
        }
        if (end == written.size()) break;
        found += '/';
        start = end + 1;
    }
    return found;
}

OpenedFile files_open(std::string_view dos_name, FileAccess access) {
    OpenedFile f;
    f.path = files_linux_path(dos_name);
    const bool no_link = access == FileAccess::update;

    // A directory, FIFO or device is refused before it is opened: opening
    // some devices has effects of its own.
    struct stat st;
    if ((no_link ? lstat(f.path.c_str(), &st) : stat(f.path.c_str(), &st)) != 0) {
        f.dos_error = open_error_of(errno, f.path);
        return f;
    }
    if (!S_ISREG(st.st_mode)) return files_refused(f, files_refusal_of(st.st_mode));

    // Without a wait, and checked again on the descriptor: the name may have
    // been swapped for a FIFO or a link since the stat.
    int flags = (access == FileAccess::read_only ? O_RDONLY : O_RDWR) | O_NOCTTY | O_CLOEXEC;
    if (no_link) flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = open(f.path.c_str(), flags | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP && no_link) return files_refused(f, files_refusal_of(S_IFLNK));
    if (fd < 0) {
        f.dos_error = open_error_of(errno, f.path);
        return f;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return files_refused(f, "is not a regular file");
    }
    // Nor through a second name of the file: a hard link put in the
    // directory points a writer at a file elsewhere as a symbolic one would.
    if (no_link && opened.st_nlink > 1) {
        close(fd);
        return files_refused(f, files_hard_link_refusal(opened.st_nlink));
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    f.fd = fd;
    return f;
}

OpenedFile files_refused(OpenedFile f, std::string_view why) {
    f.fd = -1;
    f.dos_error = dos_access_denied;
    f.why = why;
    return f;
}

const char* files_refusal_of(unsigned mode) {
    return S_ISLNK(mode) ? "is a symbolic link" : "is not a regular file";
}

std::string files_hard_link_refusal(uint64_t links) {
    return "is a hard link (one of " + std::to_string(links) + " names of the file)";
}

int files_read_record(int fd, void* record, std::size_t count) {
    if (fd < 0) return dos_file_not_open;
    auto* bytes = static_cast<unsigned char*>(record);
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = read(fd, bytes + got, count - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return dos_read_past_end;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int files_size(int fd, int64_t& size) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    size = static_cast<int64_t>(st.st_size);
    return 0;
}

int files_seek(int fd, int64_t offset) {
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int files_close(int fd) {
    // After EINTR the descriptor is gone on Linux; retrying would close another.
    if (close(fd) != 0 && errno != EINTR) return errno;
    return 0;
}

std::string files_error_text(int dos_error) {
    switch (dos_error) {
    case dos_file_not_found:
        return "file not found";
    case dos_path_not_found:
        return "path not found";
    case dos_access_denied:
        return "access denied";
    case dos_write_fault:
        return "write fault";
    case dos_needs_recovery:
        return "general failure";
    case dos_disk_full:
        return "disk full";
    case dos_lock_violation:
        return "lock violation";
    case dos_timed_out:
        return "timed out";
    case dos_read_past_end:
        return "read past end of file";
    case dos_file_not_open:
        return "file not open for input";
    default:
        return std::strerror(dos_error);
    }
}

std::string files_full_path(std::string_view path) {
    if (path.starts_with('/')) return std::string(path);
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return std::string(path);
    std::string full = here;
    if (!full.ends_with('/')) full += '/';
    return full + std::string(path.starts_with("./") ? path.substr(2) : path);
}
