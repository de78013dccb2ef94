// The survey reads /proc/self/fd, which lists every open descriptor whatever
// the limit; where it is missing, the descriptors below a generous bound are
// tried one by one.
#include "platform/descriptors.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

bool surveyed = false;
std::vector<int> passed; // sorted

constexpr int fallback_bound = 4096;

bool is_open(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

void note_all_open() {
    // Descriptors 0 to 2 are open by now, so the listing's own one is above them.
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0' || fd < 3 || fd == own) continue;
            passed.push_back(static_cast<int>(fd));
        }
        closedir(dir);
        return;
    }
    for (int fd = 3; fd < fallback_bound; ++fd)
        if (is_open(fd)) passed.push_back(fd);
}

} // namespace

void descriptors_survey() {
    passed.clear();
    bool closed[3] = {};
    for (int fd = 0; fd < 3; ++fd) {
        closed[fd] = !is_open(fd);
        if (!closed[fd]) passed.push_back(fd);
    }
    // Opened in order, each lands on the lowest closed descriptor.
    for (int fd = 0; fd < 3; ++fd)
        if (closed[fd]) {
            const int null_fd = open("/dev/null", O_RDWR);
            if (null_fd >= 0 && null_fd != fd) {
                dup2(null_fd, fd);
                close(null_fd);
            }
        }
    note_all_open();
    std::sort(passed.begin(), passed.end());
    surveyed = true;
}

bool descriptor_passed(int fd) {
    if (fd < 0) return false;
    if (!surveyed) return true;
    return std::binary_search(passed.begin(), passed.end(), fd);
}
