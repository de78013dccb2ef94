/*
 * Drains a byte view into a descriptor or socket, trimming it after each write so that the view
 * holds exactly the unsent rest when the loop stops early.
 */
#include "platform/write_out.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

int write_out(int fd, std::string_view& bytes, bool socket, bool (*give_up)()) {
    while (!bytes.empty()) {
        const ssize_t n = socket ? send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                 : write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            if (!bytes.empty() && give_up != nullptr && give_up()) return EINTR;
            continue;
        }
        // A result of 0 sets no errno; returning errno here could pass on a stale value, even the
        // 0 that means success.
        if (n == 0) return EIO;
        if (errno != EINTR) return errno;
        if (give_up != nullptr && give_up()) return EINTR;
    }
    return 0;
}
