// The WWIV source. laston.txt holds the last callers at fixed columns
// counted in characters (a city the sysop typed in UTF-8 takes one column a
// letter), with the day and month but no year, and neither the node nor the
// end of the call. A call's day log entry has both: its logon line
// "N: Name #u HH:MM:SS MM/DD/YYYY ... (node)" and a later "Logged Off At
// HH:MM:SS", hang-ups too. A node's entries reach the log when its caller
// leaves, into the log the board has open then: the logon day's, the day
// after's for a call across midnight, or the day before's while the board
// has not yet begun the new day.
#include "program/callers_wwiv.h"

#include "program/caller_row_fill.h"
#include "door/setup/text_rules.h"
#include "model/field_format.h"
#include "platform/clock.h"
#include "platform/pure/cp437.h"
#include "platform/file_records.h"
#include "platform/files.h"
#include "platform/files_fatal.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace {

using namespace std::chrono;

constexpr int64_t day_seconds = 86400;

// user.lst: 1024-byte records by user number; the Unix time the user's
// latest call ended.
constexpr int64_t user_record_size = 1024;
constexpr int64_t user_last_logoff = 796;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Digits only, at most nine; -1 otherwise.
long number_in(std::string_view text) {
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), is_digit)) return -1;
    long n = 0;
    for (char c : text)
        n = n * 10 + (c - '0');
    return n;
}

// Whether text at pos is the pattern, '9' standing for any digit.
bool matches(std::string_view text, std::size_t pos, std::string_view pattern) {
    if (pos > text.size() || text.size() - pos < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = text[pos + i];
        if (pattern[i] == '9' ? !is_digit(c) : c != pattern[i]) return false;
    }
    return true;
}

int two(std::string_view text, std::size_t pos) { return (text[pos] - '0') * 10 + (text[pos + 1] - '0'); }

// The line's characters, each the bytes of one column.
struct Columns {
    std::string_view line;
    std::vector<std::size_t> starts; // of each column, then the end

    explicit Columns(std::string_view text) : line(text) {
        // A line that is not wholly UTF-8 is one column a byte.
        const bool utf8 = caller_text_is_utf8(text) &&
                          caller_board_text_utf8(text).size() == text.size();
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!utf8 || (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
        starts.push_back(text.size());
    }
    // Columns first to last, trimmed; empty past the line's end.
    std::string_view field(std::size_t first, std::size_t last) const {
        const std::size_t count = starts.size() - 1;
        if (first >= count) return {};
        const std::size_t end = std::min(last + 1, count);
        return trimmed(line.substr(starts[first], starts[end] - starts[first]));
    }
};

// The columns of one layout; location_first at 0 for the layout without
// city and state.
struct LastonLayout {
    std::size_t time, date, city_first, city_last, state_first, state_last, speed_first, speed_last;
};
constexpr LastonLayout with_city{33, 39, 45, 59, 61, 62, 68, 75};
constexpr LastonLayout without_city{44, 50, 0, 0, 0, 0, 56, 75};

bool has_layout(const Columns& c, const LastonLayout& layout) {
    return matches(c.field(layout.time, layout.time + 4), 0, "99:99") &&
           matches(c.field(layout.date, layout.date + 4), 0, "99/99");
}

// The latest year, not after today's, in which month/day is a date not after today.
bool dated(int month, int day, int64_t today, int& year) {
    const year_month_day now{sys_days{days{today / day_seconds}}};
    year = static_cast<int>(now.year());
    const auto this_day = std::chrono::month{static_cast<unsigned>(month)} / std::chrono::day{static_cast<unsigned>(day)};
    if (!this_day.ok()) return false;
    if (this_day > now.month() / now.day()) --year;
    // 29 February: back to the last leap year.
    for (int tries = 0; tries < 8; ++tries, --year)
        if ((std::chrono::year{year} / this_day).ok()) return true;
    return false;
}

// The time of day of board seconds.
int64_t time_of_day(int64_t seconds) { return (seconds % day_seconds + day_seconds) % day_seconds; }

// "YYMMDD.log" of the day of board seconds.
std::string log_name_of(int64_t seconds) {
    const year_month_day date{sys_days{days{(seconds - time_of_day(seconds)) / day_seconds}}};
    char name[16];
    std::snprintf(name, sizeof name, "%02d%02u%02u.log", static_cast<int>(date.year()) % 100,
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return name;
}

[[noreturn]] void fail(int error, const std::string& path, const char* doing) {
    files_fatal_error(error, path, doing);
}

// The lines of a text file; false when it does not exist.
bool read_lines(const std::string& path, void (*each)(void*, std::string_view), void* context) {
    const OpenedFile f = files_open(path, FileAccess::read_only);
    if (f.dos_error == dos_file_not_found) return false;
    if (f.fd < 0) fail(f.dos_error, f.path, "opening");
    const FileCloser closer{f.fd};
    TextFile file;
    file.fd = f.fd;
    std::string line;
    while (text_read_line(file, line))
        each(context, line);
    if (file.error != 0) fail(file.error, f.path, "reading");
    return true;
}

// The logoff the user's record holds (board seconds), or -1.
int64_t user_logoff(const std::string& base_dir, long user_number) {
    const OpenedFile f = files_open(caller_source_path(base_dir, "data/user.lst"), FileAccess::read_only);
    if (f.fd < 0) return -1;
    const FileCloser closer{f.fd};
    uint8_t bytes[4];
    if (file_read_at(f.fd, user_number * user_record_size + user_last_logoff, bytes, sizeof bytes) != 0)
        return -1;
    const uint32_t unix_time = caller_u32_le(bytes);
    return unix_time == 0 ? -1 : clock_local_seconds(unix_time);
}

} // namespace

bool wwiv_laston_decode(std::string_view line, int64_t today, WwivCall& call) {
    // Columns count from the line's start: only its end is trimmed.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.remove_suffix(1);
    // The colour code; a caller number over 9 runs on after it ("|#110").
    if (matches(line, 0, "|#9")) line.remove_prefix(3);
    const Columns c(line);
    const LastonLayout* layout = has_layout(c, with_city) ? &with_city
                                 : has_layout(c, without_city) ? &without_city
                                                               : nullptr;
    if (layout == nullptr) return false;
    call = WwivCall{};
    call.caller_number = number_in(c.field(0, 5));
    if (call.caller_number < 0) return false;

    std::string_view name = c.field(7, 31);
    const std::size_t mark = name.rfind(" #");
    if (mark != std::string_view::npos && number_in(name.substr(mark + 2)) >= 0) {
        call.user_number = number_in(name.substr(mark + 2));
        name = trimmed(name.substr(0, mark));
    }
    std::string location;
    if (layout->city_first != 0) {
        location = c.field(layout->city_first, layout->city_last);
        const std::string_view state = c.field(layout->state_first, layout->state_last);
        if (!state.empty()) location += (location.empty() ? "" : ", ") + std::string(state);
    }
    caller_row_set_texts(call.row, caller_board_text_utf8(name), caller_board_text_utf8(location));

    const std::string_view time = c.field(layout->time, layout->time + 4);
    const std::string_view date = c.field(layout->date, layout->date + 4);
    int year = 0;
    if (!dated(two(date, 0), two(date, 3), today, year) ||
        !caller_board_seconds_of(year, two(date, 0), two(date, 3), two(time, 0), two(time, 3), 0,
                                 call.login))
        return false;
    call.row.login_time = caller_row_time(call.login);
    call.row.logoff_time = call.row.login_time;

    const std::string_view speed = c.field(layout->speed_first, layout->speed_last);
    std::size_t digits = 0;
    while (digits < speed.size() && digits < 9 && is_digit(speed[digits]))
        ++digits;
    call.row.speed = caller_speed_of_rate(digits == 0 ? 0 : number_in(speed.substr(0, digits)));
    make_row_texts(call.row);
    return true;
}

void wwiv_log_scan_line(WwivLogScan& scan, std::string_view line) {
    const std::string_view text = trimmed(line);
    if (text.starts_with("*** NEW USER")) {
        scan.in_new_user = true;
        scan.new_user_number = -1;
        return;
    }
    if (scan.in_new_user && scan.new_user_number < 0 && text.starts_with("-> ")) {
        // "-> NAME #u (Real Name)"
        const std::size_t mark = text.find(" #");
        if (mark != std::string_view::npos) {
            std::size_t end = mark + 2;
            while (end < text.size() && is_digit(text[end]))
                ++end;
            scan.new_user_number = number_in(text.substr(mark + 2, end - mark - 2));
        }
        return;
    }
    if (text.starts_with("Logged Off At ")) {
        const std::string_view at = text.substr(14);
        if (!scan.entry_open || !matches(at, 0, "99:99:99")) return;
        scan.entry_open = false;
        WwivLogEntry& entry = scan.entries.back();
        const int64_t off = two(at, 0) * 3600 + two(at, 3) * 60 + two(at, 6);
        if (two(at, 0) > 23 || two(at, 3) > 59 || two(at, 6) > 59) return;
        const int64_t day = entry.login - time_of_day(entry.login);
        // Before the logon's time of day: the call went on past midnight.
        entry.logoff = day + off + (off < time_of_day(entry.login) ? day_seconds : 0);
        return;
    }

    // "N: Name #u HH:MM:SS MM/DD/YYYY   TELNET - ontoday (node)"
    const std::size_t colon = text.find(": ");
    if (colon == std::string_view::npos || number_in(text.substr(0, colon)) < 0) return;
    std::size_t stamp = text.find(' ', colon + 2);
    while (stamp != std::string_view::npos && !matches(text, stamp, " 99:99:99 99/99/9999"))
        stamp = text.find(' ', stamp + 1);
    if (stamp == std::string_view::npos || !text.ends_with(")")) return;
    const std::string_view who = text.substr(colon + 2, stamp - colon - 2);
    const std::size_t mark = who.rfind(" #");
    const std::size_t open = text.rfind('(');
    if (mark == std::string_view::npos || open == std::string_view::npos) return;
    WwivLogEntry entry;
    entry.caller_number = number_in(text.substr(0, colon));
    entry.user_number = number_in(who.substr(mark + 2));
    const long node = number_in(text.substr(open + 1, text.size() - open - 2));
    if (entry.user_number < 0 || node < 0 || node > 255) return;
    entry.node = static_cast<uint8_t>(node);
    const std::size_t t = stamp + 1, d = stamp + 10;
    if (!caller_board_seconds_of(two(text, d + 6) * 100 + two(text, d + 8), two(text, d), two(text, d + 3),
                                 two(text, t), two(text, t + 3), two(text, t + 6), entry.login))
        return;
    entry.new_user = scan.in_new_user && scan.new_user_number == entry.user_number;
    scan.in_new_user = false;
    scan.new_user_number = -1;
    scan.entries.push_back(entry);
    scan.entry_open = true;
}

const WwivLogEntry* wwiv_log_entry_of(const std::vector<WwivLogEntry>& entries, const WwivCall& call) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->caller_number != call.caller_number) continue;
        if (call.user_number >= 0 && it->user_number != call.user_number) continue;
        // The list keeps the minute of the logon.
        if (it->login - it->login % 60 != call.login) continue;
        return &*it;
    }
    return nullptr;
}

void read_wwiv_callers(const std::string& base_dir, int64_t now, CallerRow (&rows)[caller_slot_count]) {
    for (CallerRow& row : rows)
        row = CallerRow{};
    struct Laston {
        int64_t now;
        std::vector<WwivCall> calls;
    } laston{now, {}};
    const bool found = read_lines(caller_source_path(base_dir, "gfiles/laston.txt"),
                                  [](void* context, std::string_view line) {
                                      auto& l = *static_cast<Laston*>(context);
                                      WwivCall call;
                                      if (wwiv_laston_decode(line, l.now, call)) l.calls.push_back(call);
                                  },
                                  &laston);
    // No list yet: a new board (a missing folder ended the program).
    if (!found) return;
    std::vector<WwivCall>& calls = laston.calls;
    if (calls.size() > caller_slot_count)
        calls.erase(calls.begin(), calls.end() - caller_slot_count);

    // The log of each call's day; for a call not found there, the day
    // before's and the day after's. Each log is read once.
    WwivLogScan scan;
    std::map<std::string, bool> logs_read;
    for (int64_t shift : {int64_t{0}, -day_seconds, day_seconds}) {
        for (const WwivCall& call : calls) {
            const int64_t day = call.login + shift - time_of_day(call.login + shift);
            const std::string name = log_name_of(day);
            if (day > now || logs_read[name] || wwiv_log_entry_of(scan.entries, call) != nullptr) continue;
            logs_read[name] = true;
            scan.in_new_user = false;
            scan.entry_open = false;
            read_lines(caller_source_path(base_dir, "gfiles/" + name),
                       [](void* context, std::string_view line) {
                           wwiv_log_scan_line(*static_cast<WwivLogScan*>(context), line);
                       },
                       &scan);
        }
    }

    for (std::size_t i = 0; i < calls.size(); ++i) {
        CallerRow& row = calls[i].row;
        if (const WwivLogEntry* entry = wwiv_log_entry_of(scan.entries, calls[i])) {
            row.line = entry->node;
            if (entry->logoff >= calls[i].login) row.logoff_time = caller_row_time(entry->logoff);
            if (entry->new_user) row.flags |= 0x20; // N
        } else {
            // Not in the log yet: still on, unless the user's record says the
            // user's latest call has ended (its log gone).
            bool newest = true;
            for (std::size_t j = i + 1; j < calls.size(); ++j)
                newest = newest && calls[j].user_number != calls[i].user_number;
            const int64_t ended = newest && calls[i].user_number > 0 ? user_logoff(base_dir, calls[i].user_number) : -1;
            row.logoff_time = caller_row_time(ended >= calls[i].login ? ended : now);
        }
        make_row_texts(row);
        rows[i] = row;
    }
}
