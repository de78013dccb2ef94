/*
 * Builds 140-byte caller records in memory at fixed offsets and writes them out, either as a list
 * with optional stray bytes or as a long numbered log. A failed write throws, so a test does not
 * go on with a short log. TempBoard remembers the files it made immutable and clears that
 * attribute before its directory is removed.
 */
#include "tests/support/lastcall_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The length byte is stored as given even when it disagrees with the text, while the characters
// are cut at max. A name at offset 4 has its length in byte 4 and its characters in bytes 5 to 39.
void put_text(std::string& record, std::size_t offset, const std::string& text, std::size_t max,
              int length_byte) {
    record[offset] =
        static_cast<char>(length_byte >= 0 ? length_byte : static_cast<int>(text.size()));
    std::size_t count = std::min(text.size(), max);
    record.replace(offset + 1, count, text.substr(0, count));
}

// Lowest byte first: a speed of 288 (0x0120) is stored as 20 01.
void put_le(std::string& record, std::size_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        record[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

void write_file(const std::string& path, const std::string& bytes, const char* mode) {
    FILE* f = std::fopen(path.c_str(), mode);
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a failed write; it also reports
    // errors from the last flush.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw std::runtime_error("cannot write " + path);
}

} // namespace

std::string lastcall_record(const LastCallEntry& e) {
    std::string record(140, '\0');
    put_text(record, 4, e.name, 35, e.name_length);
    put_text(record, 76, e.location, 25, e.location_length);
    put_le(record, 102, e.speed, 2);
    record[104] = static_cast<char>(e.call_state);
    record[105] = static_cast<char>(e.line);
    put_le(record, 106, static_cast<uint32_t>(e.login_time), 4);
    put_le(record, 110, static_cast<uint32_t>(e.logoff_time), 4);
    record[139] = static_cast<char>(e.flags);
    return record;
}

std::string lastcall_bytes(const std::vector<LastCallEntry>& entries, std::string_view stray) {
    std::string bytes;
    for (const LastCallEntry& e : entries)
        bytes += lastcall_record(e);
    bytes += stray;
    return bytes;
}

void lastcall_write(const std::string& path, const std::vector<LastCallEntry>& entries,
                    std::string_view stray) {
    write_file(path, lastcall_bytes(entries, stray), "wb");
}

void lastcall_append(const std::string& path, const std::vector<LastCallEntry>& entries,
                     std::string_view stray) {
    write_file(path, lastcall_bytes(entries, stray), "ab");
}

std::string lastcall_numbered_name(long i) {
    return "Caller " + std::to_string(i);
}

void lastcall_write_numbered(const std::string& path, long count) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    std::string block;
    bool ok = true;
    for (long i = 1; i <= count && ok; ++i) {
        LastCallEntry e;
        e.name = lastcall_numbered_name(i);
        e.location = "Testville";
        e.speed = 288;
        e.line = 1;
        e.login_time = static_cast<int32_t>(i);
        e.logoff_time = static_cast<int32_t>(i);
        block += lastcall_record(e);
        // A block goes out once it reaches 1 MiB, which takes 7490 records; the last record sends
        // whatever is left.
        if (block.size() >= (1 << 20) || i == count) {
            ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
            block.clear();
        }
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw std::runtime_error("cannot write " + path);
}

bool TempBoard::refuse_writing(const std::string& file) {
    chmod(file.c_str(), 0444);
    // Tries a real open instead of looking at the mode bits, which root passes regardless.
    auto opens_for_writing = [&] {
        int fd = open(file.c_str(), O_RDWR);
        if (fd < 0) return false;
        close(fd);
        return true;
    };
    if (!opens_for_writing()) return true;
    // The attribute calls need just a descriptor, and reading is still allowed.
    int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int attributes = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0) {
        attributes |= FS_IMMUTABLE_FL;
        if (ioctl(fd, FS_IOC_SETFLAGS, &attributes) == 0) immutable_files.push_back(file);
    }
    close(fd);
    return !opens_for_writing();
}

TempBoard::~TempBoard() {
    // An immutable file can't be deleted even by root, so this has to happen before the TempDir
    // base removes the directory.
    for (const std::string& file : immutable_files) {
        int fd = open(file.c_str(), O_RDONLY);
        if (fd < 0) continue;
        int attributes = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0) {
            attributes &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &attributes);
        }
        close(fd);
    }
}
