/*
 * Reopens a tty or pipe by path, because dup would share the status flags while a fresh open gets
 * its own. place_of finds the path, open_again opens it, and same_place compares the two fstat
 * results before the caller gets the descriptor, which it then owns.
 */
#include "platform/private_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int open_again(const char* name) {
    int fd;
    // O_NOCTTY keeps the tty from becoming the controlling terminal; O_NONBLOCK makes a pipe
    // without a reader fail at once instead of waiting here.
    while ((fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    return fd;
}

// The tty's own name, or the descriptor's link in /proc for a pipe.
bool place_of(int fd, const struct stat& given, char* name, std::size_t room) {
    if (isatty(fd)) {
        if (ttyname_r(fd, name, room) != 0) return false;
        return std::strcmp(name, "/dev/ptmx") != 0 && std::strcmp(name, "/dev/pts/ptmx") != 0;
    }
    if (!S_ISFIFO(given.st_mode)) return false;
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // An equal size is refused too, since the copy below adds the terminating null.
    if (link.size() >= room) return false;
    std::memcpy(name, link.c_str(), link.size() + 1);
    return true;
}

// The new descriptor reaches the same device or the same pipe.
bool same_place(const struct stat& own, const struct stat& given) {
    if (S_ISFIFO(given.st_mode)) return own.st_dev == given.st_dev && own.st_ino == given.st_ino;
    // Compares st_rdev, the device itself, as two different nodes can name one terminal.
    return S_ISCHR(own.st_mode) && own.st_rdev == given.st_rdev;
}

} // namespace

int open_private_writer(int fd) {
    struct stat given {};
    if (fd < 0 || fstat(fd, &given) != 0) return -1;
    char name[PATH_MAX];
    if (!place_of(fd, given, name, sizeof name)) return -1;
    const int own_fd = open_again(name);
    if (own_fd < 0) return -1;
    struct stat own {};
    if (fstat(own_fd, &own) != 0 || !same_place(own, given)) {
        close(own_fd);
        return -1;
    }
    return own_fd;
}
