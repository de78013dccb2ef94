#include "platform/file_replace.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder of a path, for the temporary file and the folder's own fsync.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t mode_for(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// The signals that end a program from outside wait while the temporary
// file exists, so that an end in the middle leaves none behind.
struct EndSignalsHeld {
    sigset_t before{};
    EndSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
            sigaddset(&held, signal_number);
        sigprocmask(SIG_BLOCK, &held, &before);
    }
    ~EndSignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;
};

} // namespace

int file_replace(const std::string& path, std::string_view bytes) {
    if (path.empty() || path.back() == '/') return EISDIR;
    const EndSignalsHeld held;
    const std::string folder = folder_of(path);
    // A dot name, so that a folder listing or a web server's index skips it.
    std::string pattern = folder + "/." + name_of(path) + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = fchmod(fd, mode_for(path)) != 0 ? errno : 0;
    if (error == 0) error = write_all(fd, bytes);
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.data(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temp.data());
        return error;
    }
    // The rename itself on the disk: the folder's entry.
    const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
    return 0;
}
