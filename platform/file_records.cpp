// Shared record files on Linux: open-file-description locks (F_OFD_SETLK),
// taken without blocking and tried again until the bound, so that neither the
// door nor a recorder ever hangs on a lock that is not given back.
#include "platform/file_records.h"

#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first pause between tries, doubled up to the longest: a lock held for
// the one write of a record is had again within a millisecond or two.
constexpr unsigned first_pause_ms = 1;
constexpr unsigned longest_pause_ms = 16;

int try_lock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file, however long it grows
    int result;
    do {
        result = fcntl(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

bool held_by_another(int error) {
    return error == EAGAIN || error == EACCES;
}

// The DOS number of a failed create in a directory that exists.
int create_error_of(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return dos_access_denied;
    case ENOENT:
    case ENOTDIR:
        return dos_path_not_found;
    default:
        return error;
    }
}

} // namespace

int file_lock(int fd, FileLockKind kind) {
    return file_lock_by(fd, kind, clock_monotonic_ms() + file_lock_wait_ms);
}

int file_lock_by(int fd, FileLockKind kind, uint64_t deadline) {
    const short type = kind == FileLockKind::shared ? F_RDLCK : F_WRLCK;
    unsigned pause = first_pause_ms;
    for (;;) {
        const int error = try_lock(fd, type);
        if (!held_by_another(error)) return error;
        if (clock_monotonic_ms() >= deadline) return dos_lock_violation;
        clock_sleep_ms(pause);
        pause = std::min(pause * 2, longest_pause_ms);
    }
}

void file_unlock(int fd) {
    try_lock(fd, F_UNLCK);
}

bool file_lock_unsupported(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

OpenedFile file_open_or_create(std::string_view dos_name) {
    OpenedFile f = files_open(dos_name, FileAccess::update);
    if (f.dos_error != dos_file_not_found) return f;
    // The directory is there and the name is not: the file is made. Without
    // O_EXCL, a recorder of another node that made it first is no failure;
    // with O_NOFOLLOW, a link put at the name since is refused, never
    // followed to make or open its target.
    int fd;
    do {
        fd = open(f.path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                  0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP) return files_refused(f, files_refusal_of(S_IFLNK));
    if (fd < 0) {
        f.dos_error = create_error_of(errno);
        return f;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return files_refused(f, "is not a regular file");
    }
    if (st.st_nlink > 1) { // made by another meanwhile, with a second name
        close(fd);
        return files_refused(f, files_hard_link_refusal(st.st_nlink));
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    f.fd = fd;
    f.dos_error = 0;
    return f;
}

int file_read_at(int fd, int64_t offset, void* bytes, std::size_t count) {
    if (int error = files_seek(fd, offset)) return error;
    return files_read_record(fd, bytes, count);
}

int file_write_at(int fd, int64_t offset, const void* bytes, std::size_t count) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    std::size_t put = 0;
    while (put < count) {
        const ssize_t n =
            pwrite(fd, at + put, count - put, static_cast<off_t>(offset) + static_cast<off_t>(put));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        put += static_cast<std::size_t>(n);
    }
    return 0;
}

int file_append(int fd, int64_t length, const void* bytes, std::size_t count) {
    const int error = file_write_at(fd, length, bytes, count);
    if (error != 0) {
        int truncated;
        do {
            truncated = ftruncate(fd, static_cast<off_t>(length));
        } while (truncated != 0 && errno == EINTR);
    }
    return error;
}
