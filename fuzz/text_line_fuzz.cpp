// The text-line reader on any file. The first input byte puts the rest of
// the input just before a boundary of the reader's buffer (behind a run of
// empty lines), so that CR LF, a long line and the end byte fall across two
// reads. Every line stays within 255 characters and holds no CR or LF, and the
// lines are those of a second reading of the rule written here: lines end at
// CR LF, at LF and at CR, the file ends at 1Ah, a longer line keeps its first
// 255 characters.
#include "platform/text_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

int file_fd = -1;

std::vector<std::string> reference_lines(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t end = file.find('\x1A');
    if (end == std::string::npos) end = file.size();
    std::size_t i = 0;
    while (i < end) {
        std::size_t stop = file.find_first_of("\r\n", i);
        if (stop == std::string::npos || stop > end) stop = end;
        lines.push_back(file.substr(i, std::min(stop - i, text_line_room)));
        i = stop + 1;
        if (stop < end && file[stop] == '\r' && i < end && file[i] == '\n') ++i;
    }
    return lines;
}

void write_file(const std::string& bytes) {
    if (ftruncate(file_fd, 0) != 0) std::abort();
    if (pwrite(file_fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    if (lseek(file_fd, 0, SEEK_SET) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    file_fd = memfd_create("text_line_fuzz", MFD_CLOEXEC);
    return file_fd < 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string file;
    if (size > 0) {
        std::size_t room = sizeof TextFile{}.buffer;
        // 0..31 bytes before the boundary, or none at all.
        if (data[0] & 0x80) file.assign(room - data[0] % 32, '\r');
        file.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
    write_file(file);

    std::vector<std::string> expected = reference_lines(file);
    TextFile text;
    text.fd = file_fd;
    std::string line;
    std::size_t count = 0;
    while (text_read_line(text, line)) {
        if (line.size() > text_line_room || line.find_first_of("\r\n") != std::string::npos)
            std::abort();
        if (count >= expected.size() || line != expected[count]) std::abort();
        ++count;
    }
    if (count != expected.size() || !line.empty() || text.error != 0) std::abort();
    // Past the end the file stays ended.
    if (text_read_line(text, line) || !line.empty()) std::abort();
    return 0;
}
