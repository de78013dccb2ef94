// Placeholder until the files layer lands: names are used as written.
#include "platform/files.h"

#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

std::string files_linux_path(std::string_view dos_name) {
    std::string path(dos_name);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

OpenedFile files_open(std::string_view dos_name, FileAccess access) {
    OpenedFile f;
    f.path = files_linux_path(dos_name);
    f.fd = open(f.path.c_str(), access == FileAccess::read_only ? O_RDONLY : O_RDWR);
    if (f.fd < 0) f.dos_error = errno == ENOENT ? dos_file_not_found : errno;
    return f;
}

int files_read_record(int fd, void* record, std::size_t count) {
    ssize_t got = read(fd, record, count);
    if (got < 0) return errno;
    return static_cast<std::size_t>(got) == count ? 0 : dos_read_past_end;
}

void files_fatal_error(int dos_error, std::string_view file) {
    std::fprintf(stderr, "varnel: error %d: %.*s\n", dos_error, static_cast<int>(file.size()), file.data());
    program_exit(dos_error);
}
