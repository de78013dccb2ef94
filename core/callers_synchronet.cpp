// The Synchronet source. The board appends one object a line to
// logon.jsonl at each logon, and its daily maintenance moves the list to
// logon.0.jsonl, that one to logon.1.jsonl, and so on. A crash while
// appending can leave the last line cut short.
#include "core/callers_synchronet.h"

#include "core/caller_row_fill.h"
#include "core/logon_list.h"
#include "model/field_format.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <dirent.h>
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
    if (!integer_of(connection, rate) || rate <= 0 || rate % 100 != 0 || rate / 100 > 0xFFFF)
        return caller_speed_unknown;
    const auto speed = static_cast<uint16_t>(rate / 100);
    return speed_text_of(speed).empty() ? caller_speed_unknown : speed;
}

// A line's bytes as UTF-8 the parser takes: a byte that is no UTF-8 becomes
// U+FFFD (and so "?") rather than losing the whole logon.
std::string valid_utf8(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char32_t c : utf8_decode(line))
        utf8_append(out, c);
    return out;
}

} // namespace

bool synchronet_logon_decode(std::string_view line, CallerRow& row) {
    const Json logon = Json::parse(valid_utf8(line), nullptr, false);
    if (!logon.is_object()) return false;
    row = CallerRow{};
    const Json* user = member(&logon, "user");
    caller_row_set_texts(row, text_of(member(user, "alias")), text_of(member(user, "location")));
    int64_t time = 0;
    if (integer_of(member(&logon, "time"), time))
        row.login_time = caller_row_time(clock_local_seconds(time));
    row.logoff_time = row.login_time;
    int64_t node = 0;
    if (integer_of(member(&logon, "node"), node) && node >= 0 && node <= 255)
        row.line = static_cast<uint8_t>(node);
    row.speed = speed_of(member(user, "connection"));
    int64_t logons = 0;
    if (integer_of(member(member(user, "stats"), "total_logons"), logons) && logons == 1)
        row.flags |= 0x20; // N: a new user
    return true;
}

namespace {

struct LogonFile {
    long number; // -1 for logon.jsonl, then the day's number
    std::string name;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// -1 for logon.jsonl, n for logon.n.jsonl (any letter case), else -2.
long logon_file_number(std::string_view name) {
    std::string n(name);
    std::transform(n.begin(), n.end(), n.begin(), lower);
    if (n == "logon.jsonl") return -1;
    if (!n.starts_with("logon.") || !n.ends_with(".jsonl")) return -2;
    const std::string digits = n.substr(6, n.size() - 12);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -2;
    return std::stol(digits);
}

// The lists of the directory, today's first. Listing the directory once
// finds them all, even when a day without logons left a gap.
std::vector<LogonFile> logon_files(const std::string& dir) {
    const std::string path = caller_source_path(dir, "");
    DIR* d = opendir(path.c_str());
    if (d == nullptr) {
        const int error = errno;
        files_fatal_error(error == ENOENT || error == ENOTDIR ? dos_path_not_found
                          : error == EACCES                  ? dos_access_denied
                                                             : error,
                          path + "/logon.jsonl", "opening");
    }
    std::vector<LogonFile> files;
    while (const dirent* entry = readdir(d)) {
        const long number = logon_file_number(entry->d_name);
        if (number >= -1) files.push_back({number, path + "/" + entry->d_name});
    }
    closedir(d);
    if (files.empty()) files_fatal_error(dos_file_not_found, path + "/logon.jsonl", "opening");
    std::sort(files.begin(), files.end(), [](const LogonFile& a, const LogonFile& b) {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    return files;
}

// Adds the file's logons, newest first, until found holds nine.
void read_logon_file(const LogonFile& file, std::vector<CallerRow>& found) {
    OpenedFile f = files_open(file.name, FileAccess::read_only);
    // Moved on by the day's maintenance since the listing: the next name has it.
    if (f.dos_error == dos_file_not_found) return;
    if (f.fd < 0) files_fatal_error(f.dos_error, f.path, "opening");
    const FileCloser closer{f.fd};
    LogonListReader reader;
    reader.fd = f.fd;
    std::string line;
    CallerRow row;
    while (found.size() < caller_slot_count && logon_list_previous_line(reader, line))
        if (synchronet_logon_decode(line, row)) found.push_back(row);
    if (reader.error != 0) files_fatal_error(reader.error, f.path, "reading");
}

} // namespace

void read_synchronet_callers(const std::string& data_dir, CallerRow (&rows)[caller_slot_count]) {
    for (CallerRow& row : rows)
        row = CallerRow{};
    std::vector<CallerRow> found;
    for (const LogonFile& file : logon_files(data_dir)) {
        if (found.size() >= caller_slot_count) break;
        read_logon_file(file, found);
    }
    const std::size_t count = found.size();
    for (std::size_t slot = 0; slot < count; ++slot) {
        rows[slot] = found[count - 1 - slot];
        make_row_texts(rows[slot]);
    }
}

#else

bool synchronet_logon_decode(std::string_view, CallerRow&) { return false; }
void read_synchronet_callers(const std::string&, CallerRow (&)[caller_slot_count]) {}

#endif
