// The Synchronet source. The board appends one object a line to
// logon.jsonl at each logon, and its daily maintenance moves the list to
// logon.0.jsonl, that one to logon.1.jsonl, and so on. A crash while
// appending can leave the last line cut short.
#include "callers/callers_synchronet.h"

#include "callers/caller_row_fill.h"
#include "callers/logon_list.h"
#include "rows/field_format.h"
#include "platform/clock.h"
#include "platform/door_log.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/read_deadline.h"
#include "platform/pure/cp437.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#if VARNEL_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

#if VARNEL_HAVE_JSON

namespace {

using Json = nlohmann::json;

const Json* member(const Json* object, const char* name) {
    if (object == nullptr || !object->is_object()) return nullptr;
    auto it = object->find(name);
    return it == object->end() ? nullptr : &*it;
}

std::string text_of(const Json* value) {
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// An integer, whichever way the number is written; a text of digits too.
bool integer_of(const Json* value, int64_t& n) {
    if (value == nullptr) return false;
    if (value->is_number_integer()) {
        n = value->get<int64_t>();
        return true;
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return false;
        n = static_cast<int64_t>(std::floor(d));
        return true;
    }
    if (!value->is_string()) return false;
    const std::string& s = value->get_ref<const std::string&>();
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::stoll(s);
    return true;
}

// A modem rate in bit/s that the speed table knows, in its units; else
// the blank of a network call.
uint16_t speed_of(const Json* connection) {
    int64_t rate = 0;
    return integer_of(connection, rate) ? caller_speed_of_rate(rate) : caller_speed_unknown;
}

// The board writes its texts as they came: UTF-8 from some terminals, CP437
// bytes from others, in one list. A line that is no UTF-8 reaches the parser
// with each byte from 0x80 up carried as a code point of a private-use
// block, and each text is taken back to its bytes afterwards.
constexpr char32_t raw_byte_base = 0xF700;

bool is_utf8(std::string_view text) {
    std::string again;
    for (char32_t c : utf8_decode(text))
        utf8_append(again, c);
    return again == text;
}

std::string line_for_parser(std::string_view line) {
    if (is_utf8(line)) return std::string(line);
    std::string out;
    for (char ch : line) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80)
            out += ch;
        else
            utf8_append(out, raw_byte_base + byte);
    }
    return out;
}

// A text as the board means it, in UTF-8: one that is valid UTF-8 is that,
// any other is CP437 bytes.
std::string board_text(const std::string& parsed) {
    std::string bytes;
    bool raw = false;
    for (char32_t c : utf8_decode(parsed)) {
        if (c >= raw_byte_base + 0x80 && c <= raw_byte_base + 0xFF) {
            bytes += static_cast<char>(c - raw_byte_base);
            raw = true;
        } else {
            utf8_append(bytes, c);
        }
    }
    // Raw bytes: UTF-8 when they are, else CP437, as every board's text.
    return raw ? caller_board_text_utf8(bytes) : parsed;
}

} // namespace

bool synchronet_logon_decode(std::string_view line, CallerRow& row) {
    const Json logon = Json::parse(line_for_parser(line), nullptr, false);
    const Json* user = member(&logon, "user");
    int64_t time = 0;
    if (user == nullptr || !user->is_object() || !integer_of(member(&logon, "time"), time))
        return false;
    row = CallerRow{};
    caller_row_set_texts(row, board_text(text_of(member(user, "alias"))),
                         board_text(text_of(member(user, "location"))));
    row.login_time = caller_row_time(clock_local_seconds(time));
    row.logoff_time = row.login_time;
    int64_t node = 0;
    if (integer_of(member(&logon, "node"), node) && node >= 0 && node <= 255)
        row.line = static_cast<uint8_t>(node);
    row.speed = speed_of(member(user, "connection"));
    int64_t logons = 0;
    if (integer_of(member(member(user, "stats"), "total_logons"), logons) && logons == 1)
        row.flags |= flag_new_user;
    return true;
}

namespace {

struct LogonFile {
    long number; // -1 for logon.jsonl, then the day's number
    std::string name;
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// -1 for logon.jsonl, n for logon.n.jsonl (any letter case), else -2.
long logon_file_number(std::string_view name) {
    std::string n(name);
    std::transform(n.begin(), n.end(), n.begin(), lower);
    if (n == "logon.jsonl") return -1;
    if (!n.starts_with("logon.") || !n.ends_with(".jsonl")) return -2;
    const std::string digits = n.substr(6, n.size() - 12);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return -2;
    return std::stol(digits);
}

[[noreturn]] void directory_failed(const std::string& path, int error) {
    files_fatal_error(error == ENOENT || error == ENOTDIR ? dos_path_not_found
                      : error == EACCES                   ? dos_access_denied
                                                          : error,
                      path + "/logon.jsonl", "opening");
}

// The lists of the days before, newest first, without the empty ones (a day
// without logons costs one look at its length). Listing the directory once
// finds them all, even when a day without logons left a gap.
// any_list is set when the directory holds a list of any day, empty or not.
std::vector<LogonFile> older_logon_files(const std::string& path, bool& any_list) {
    DIR* d = opendir(path.c_str());
    if (d == nullptr) directory_failed(path, errno);
    std::vector<LogonFile> files;
    while (const dirent* entry = readdir(d)) {
        const long number = logon_file_number(entry->d_name);
        if (number < -1) continue;
        any_list = true;
        if (number == -1) continue; // today's, read first
        struct stat st;
        if (fstatat(dirfd(d), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
            continue;
        files.push_back({number, path + "/" + entry->d_name});
    }
    closedir(d);
    std::sort(files.begin(), files.end(), [](const LogonFile& a, const LogonFile& b) {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    return files;
}

// A list read again when it shrinks under the reader (the board's
// maintenance rewriting it), at most this many times.
constexpr int logon_file_reads = 3;

// What the lists held that no row came of.
struct Skipped {
    long empty = 0, overlong = 0, unreadable = 0;
};

constexpr const char* too_long = "the board's logon list took too long";

// The files read so far, by device and inode: when the day's maintenance
// moves the lists on during the read, the list just read comes again under
// the next name, and is passed over (the one after it is the next day back).
using ReadFiles = std::vector<std::pair<dev_t, ino_t>>;

bool read_before(int fd, ReadFiles& read) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(read.begin(), read.end(), id) != read.end()) return true;
    read.push_back(id);
    return false;
}

// Adds the file's logons, newest first, until found holds nine. False when
// the file is not there (moved on by the day's maintenance, or no logon yet).
bool read_logon_file(const LogonFile& file, const ReadDeadline& deadline,
                     std::vector<CallerRow>& found, Skipped& skipped, ReadFiles& read) {
    const std::size_t before = found.size();
    for (int attempt = 1;; ++attempt) {
        OpenedFile f = files_open(file.name, FileAccess::read_only);
        // Moved on by the day's maintenance since the listing: the next name has it.
        if (f.dos_error == dos_file_not_found) return false;
        if (f.fd < 0) files_fatal_error(f.dos_error, f.path, "opening");
        const FileCloser closer{f.fd};
        if (attempt == 1 && read_before(f.fd, read)) return true;
        LogonListReader reader;
        reader.fd = f.fd;
        reader.deadline = deadline;
        std::string line;
        CallerRow row;
        long unreadable = 0;
        while (found.size() < caller_slot_count && logon_list_previous_line(reader, line)) {
            if (synchronet_logon_decode(line, row))
                found.push_back(row);
            else
                ++unreadable;
        }
        if (reader.stopped) read_deadline_end(too_long, f.path);
        if (reader.error == dos_read_past_end && attempt < logon_file_reads) {
            found.resize(before); // shrunk while read: what it holds now
            continue;
        }
        if (reader.error != 0) files_fatal_error(reader.error, f.path, "reading");
        skipped.empty += reader.empty_lines;
        skipped.overlong += reader.overlong_lines;
        skipped.unreadable += unreadable;
        return true;
    }
}

} // namespace

void read_synchronet_callers(const std::string& data_dir, CallerRow (&rows)[caller_slot_count]) {
    for (CallerRow& row : rows)
        row = CallerRow{};
    const ReadDeadline deadline = read_deadline_start();
    const std::string dir = caller_source_path(data_dir, "");
    std::vector<CallerRow> found;
    Skipped skipped;
    ReadFiles read;
    // Today's list first, by its name; the directory is listed only when it
    // holds fewer than nine, for the days before.
    read_logon_file({-1, dir + "/logon.jsonl"}, deadline, found, skipped, read);
    if (found.size() < caller_slot_count) {
        bool any_list = false;
        for (const LogonFile& file : older_logon_files(dir, any_list)) {
            if (found.size() >= caller_slot_count) break;
            read_deadline_check(deadline, too_long, file.name);
            read_logon_file(file, deadline, found, skipped, read);
        }
        if (!any_list) files_fatal_error(dos_file_not_found, dir + "/logon.jsonl", "opening");
    }
    if (skipped.empty + skipped.overlong + skipped.unreadable > 0)
        door_log_write(DoorLogEvent::note,
                       "SYNCHRONET: skipped " + std::to_string(skipped.unreadable) +
                           " unreadable, " + std::to_string(skipped.overlong) + " overlong and " +
                           std::to_string(skipped.empty) + " empty lines in " +
                           caller_source_path(data_dir, ""));
    caller_rows_fill(found, rows);
}

#else

bool synchronet_logon_decode(std::string_view, CallerRow&) {
    return false;
}
void read_synchronet_callers(const std::string&, CallerRow (&)[caller_slot_count]) {}

#endif
