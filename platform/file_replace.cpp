#include "platform/file_replace.h"

#include "platform/files.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* temp_mark = ".varnel-";

// The folder of a path, for the unnamed file and the folder's own fsync.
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

// The start of every temporary name of the target: a dot name, so that a
// folder listing or a web server's index skips it.
std::string temp_prefix(const std::string& path) {
    return "." + name_of(path) + temp_mark;
}

std::string temp_path(const std::string& path) {
    std::string folder = folder_of(path);
    if (!folder.ends_with('/')) folder += '/';
    return folder + temp_prefix(path) + std::to_string(getpid());
}

// The file layer's number of a failed step: the folder's open or a name's
// making, and the write, the sync and the close.
int naming_error(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return dos_path_not_found;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return dos_access_denied;
    case ENOSPC:
    case EDQUOT:
        return dos_disk_full;
    default:
        return error;
    }
}

int writing_error(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return dos_disk_full;
    default:
        return dos_write_fault;
    }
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

// Every signal that can be held waits while it is held: the short step in
// which the new file has its temporary name.
struct SignalsHeld {
    sigset_t before{};
    explicit SignalsHeld(bool all) {
        sigset_t held;
        sigemptyset(&held);
        if (all) {
            sigfillset(&held);
        } else {
            for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
                sigaddset(&held, signal_number);
        }
        sigprocmask(SIG_BLOCK, &held, &before);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// What stands at the target now: nothing, a regular file, or a refusal.
struct Target {
    bool exists = false;
    struct stat st {};
};

FileReplaceResult look_at(const std::string& path, Target& target) {
    if (path.empty() || path.back() == '/') return {dos_access_denied, "is a directory"};
    if (lstat(path.c_str(), &target.st) != 0) {
        if (errno == ENOENT) return {};
        return {naming_error(errno), {}};
    }
    target.exists = true;
    if (S_ISREG(target.st.st_mode)) return {};
    if (S_ISDIR(target.st.st_mode)) return {dos_access_denied, "is a directory"};
    return {dos_access_denied, files_refusal_of(target.st.st_mode)};
}

// The owner, group and mode of the file replaced, as far as this user may
// give them; the mode after the owner, whose change takes the set-id bits.
void keep_owner_and_mode(int fd, const Target& target, mode_t new_mode) {
    if (!target.exists) {
        fchmod(fd, new_mode);
        return;
    }
    if (fchown(fd, target.st.st_uid, target.st.st_gid) != 0)
        (void)fchown(fd, static_cast<uid_t>(-1), target.st.st_gid);
    fchmod(fd, target.st.st_mode & 07777);
}

void sync_folder(const std::string& folder) {
    const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
}

int fill(int fd, std::string_view bytes) {
    if (const int error = write_all(fd, bytes)) return writing_error(error);
    if (fsync(fd) != 0) return writing_error(errno);
    return 0;
}

// The unnamed file's way: nothing has a name until the contents are whole.
// -1 when the filesystem has no unnamed files (or no /proc to name one by).
int replace_unnamed(const std::string& path, std::string_view bytes, const Target& target,
                    mode_t new_mode) {
    const std::string folder = folder_of(path);
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return -1;
        return naming_error(errno);
    }
    keep_owner_and_mode(fd, target, new_mode);
    int error = fill(fd, bytes);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (error == 0) {
        const SignalsHeld held(true);
        // No file yet: the new one takes the name at once, or finds that
        // another was made meanwhile and replaces that one.
        if (!target.exists &&
            linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            close(fd);
            return 0;
        }
        const std::string temp = temp_path(path);
        unlink(temp.c_str()); // this process's own, from an earlier pid's life
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            error =
                errno == ENOENT && access("/proc/self/fd", F_OK) != 0 ? -1 : naming_error(errno);
        } else if (rename(temp.c_str(), path.c_str()) != 0) {
            error = naming_error(errno);
            unlink(temp.c_str());
        }
    }
    close(fd);
    return error;
}

// The named way, for a filesystem without unnamed files.
int replace_named(const std::string& path, std::string_view bytes, const Target& target,
                  mode_t new_mode) {
    const SignalsHeld held(false);
    const std::string temp = temp_path(path);
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return naming_error(errno);
    keep_owner_and_mode(fd, target, new_mode);
    int error = fill(fd, bytes);
    if (close(fd) != 0 && error == 0) error = writing_error(errno);
    if (error == 0) {
        const SignalsHeld all(true);
        if (rename(temp.c_str(), path.c_str()) == 0) return 0;
        error = naming_error(errno);
    }
    unlink(temp.c_str());
    return error;
}

} // namespace

void file_replace_remove_stale(const std::string& path) {
    const std::string folder = folder_of(path);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string prefix = temp_prefix(path);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        const std::string_view digits = name.substr(prefix.size());
        if (digits.empty() || digits.size() > 10 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const long pid = std::stol(std::string(digits));
        if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
            struct stat st {};
            const std::string stale = folder + "/" + std::string(name);
            if (lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(stale.c_str());
        }
    }
    closedir(dir);
}

FileReplaceResult file_replace(const std::string& path, std::string_view bytes, mode_t new_mode) {
    Target target;
    if (FileReplaceResult refused = look_at(path, target); refused.dos_error != 0) return refused;
    file_replace_remove_stale(path);
    int error = replace_unnamed(path, bytes, target, new_mode);
    if (error < 0) error = replace_named(path, bytes, target, new_mode);
    if (error != 0) return {error, {}};
    // The name itself on the disk: the folder's entry.
    sync_folder(folder_of(path));
    return {};
}
