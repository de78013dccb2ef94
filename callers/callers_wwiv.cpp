// The WWIV source. laston.txt holds the last callers at fixed columns
// counted in characters (a city the sysop typed in UTF-8 takes one column a
// letter), with the day and month but no year, and neither the node nor the
// end of the call; the board keeps eight of them and cuts "Name #u" at 25
// characters. A call's day log entry has the rest: its logon line
// "N: Name #u HH:MM:SS MM/DD/YYYY ... (node)", "Hung Up." and "Name #u hung
// up." when the caller hung up, and a later "Logged Off At HH:MM:SS",
// hang-ups too. A node's entries reach the log when its caller leaves, into
// the log the board has open then: the logon day's, the day after's for a
// call across midnight, or the day before's while the board has not yet
// begun the new day. So a log is in the order its calls ended, and the calls
// of the list are near its end.
//
// The sysop's calls are in the logs but never in the list. Their logon line
// carries the number of the caller before (0 before the first): a number
// that comes again on a later logon is the sysop's there.
#include "callers/callers_wwiv.h"

#include "callers/caller_row_fill.h"
#include "rows/field_format.h"
#include "platform/clock.h"
#include "platform/door_log.h"
#include "platform/file_records.h"
#include "platform/files.h"
#include "platform/files_fatal.h"
#include "platform/read_deadline.h"
#include "platform/pure/byte_order.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>
#include <unistd.h>

namespace {

using namespace std::chrono;

constexpr int64_t day_seconds = 86400;

// The files are read a block at a time from a piece at their end, and the
// piece doubled while what is looked for is not found, up to a bound.
constexpr int64_t block_bytes = 64 * 1024;
constexpr std::size_t line_room = 1024;     // a longer line is cut there
constexpr int64_t laston_most = 1 << 20;    // of laston.txt's end
constexpr int64_t log_most = 4 << 20;       // of one day log's end
constexpr int64_t logs_most = 16 << 20;     // read from all day logs together
constexpr int ninth_days_back = 7;          // logs looked at for the ninth's call
constexpr std::size_t laston_columns = 128; // beyond them a line holds no field

// user.lst: 1024-byte records by user number; the Unix time the user's
// latest call ended (the table in the header).
constexpr int64_t user_record_size = 1024;
constexpr int64_t user_last_logoff = 796;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Digits only, at most nine; -1 otherwise.
long number_in(std::string_view text) {
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), is_digit))
        return -1;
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

int two(std::string_view text, std::size_t pos) {
    return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

// "Name #u" without its " #u".
std::string_view name_of(std::string_view who) {
    const std::size_t mark = who.rfind(" #");
    return mark == std::string_view::npos ? who : trimmed(who.substr(0, mark));
}

// The line's first characters, each the bytes of one column.
struct Columns {
    std::string_view line;
    std::vector<std::size_t> starts; // of each column, then the end

    explicit Columns(std::string_view text) : line(text) {
        // A line that is not wholly UTF-8 is one column a byte.
        const bool utf8 =
            caller_text_is_utf8(text) && caller_board_text_utf8(text).size() == text.size();
        std::size_t i = 0;
        for (; i < text.size() && starts.size() < laston_columns; ++i)
            if (!utf8 || (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
        while (utf8 && i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80)
            ++i;
        starts.push_back(i);
    }
    // Columns first to last as they stand; empty past the line's end.
    std::string_view raw(std::size_t first, std::size_t last) const {
        const std::size_t count = starts.size() - 1;
        if (first >= count) return {};
        const std::size_t end = std::min(last + 1, count);
        return line.substr(starts[first], starts[end] - starts[first]);
    }
    std::string_view field(std::size_t first, std::size_t last) const {
        return trimmed(raw(first, last));
    }
};

// The columns of one layout (the tables in callers_wwiv.h); city_first at 0
// for the layout without city and state.
struct LastonLayout {
    std::size_t time, date, city_first, city_last, state_first, state_last, speed_first, speed_last;
};
constexpr LastonLayout with_city{.time = 33,
                                 .date = 39,
                                 .city_first = 45,
                                 .city_last = 59,
                                 .state_first = 61,
                                 .state_last = 62,
                                 .speed_first = 68,
                                 .speed_last = 75};
constexpr LastonLayout without_city{.time = 44,
                                    .date = 50,
                                    .city_first = 0,
                                    .city_last = 0,
                                    .state_first = 0,
                                    .state_last = 0,
                                    .speed_first = 56,
                                    .speed_last = 75};
constexpr std::size_t name_first = 7, name_last = 31;

bool has_layout(const Columns& c, const LastonLayout& layout) {
    return matches(c.field(layout.time, layout.time + 4), 0, "99:99") &&
           matches(c.field(layout.date, layout.date + 4), 0, "99/99");
}

// The latest year, not after today's, in which month/day is a date not after today.
bool dated(int month, int day, int64_t today, int& year) {
    const year_month_day now{sys_days{days{today / day_seconds}}};
    year = static_cast<int>(now.year());
    const auto this_day = std::chrono::month{static_cast<unsigned>(month)} /
                          std::chrono::day{static_cast<unsigned>(day)};
    if (!this_day.ok()) return false;
    if (this_day > now.month() / now.day()) --year;
    // 29 February: back to the last leap year.
    for (int tries = 0; tries < 8; ++tries, --year)
        if ((std::chrono::year{year} / this_day).ok()) return true;
    return false;
}

// The time of day of board seconds.
int64_t time_of_day(int64_t seconds) {
    return (seconds % day_seconds + day_seconds) % day_seconds;
}
int64_t day_of(int64_t seconds) {
    return seconds - time_of_day(seconds);
}

// "YYMMDD.log" of the day that begins at board seconds day.
std::string log_name_of(int64_t day) {
    const year_month_day date{sys_days{days{day / day_seconds}}};
    char name[16];
    std::snprintf(name, sizeof name, "%02d%02u%02u.log", static_cast<int>(date.year()) % 100,
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return name;
}

// The rate of a modem call as the board writes it ("38400"); blank for TELNET.
uint16_t speed_of(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && digits < 9 && is_digit(text[digits]))
        ++digits;
    return caller_speed_of_rate(digits == 0 ? 0 : number_in(text.substr(0, digits)));
}

// The lines of a piece of a file, read forward a block at a time.
struct LinePiece {
    int fd = -1;
    int64_t position = 0, end = 0;
    bool in_first = false; // inside the line the piece began in: not given
    std::string block;
    std::size_t at = 0; // of block's bytes not yet taken
    int error = 0;      // a failed read's number; -1 when the read must stop
    ReadDeadline deadline{UINT64_MAX};
};

// The piece from start to end: the byte before start is read too, so that a
// line beginning at start is given whole.
LinePiece piece_of(int fd, int64_t start, int64_t end, const ReadDeadline& deadline) {
    LinePiece p;
    p.deadline = deadline;
    p.fd = fd;
    p.position = start > 0 ? start - 1 : 0;
    p.end = end;
    p.in_first = start > 0;
    return p;
}

// Every block of laston.txt and of the day logs is read here: the one place
// where a read is cut short. False at the piece's end (or the file's, when it
// has become shorter), on a failed read, or past the read's deadline (a
// signal pending included).
bool next_block(LinePiece& p) {
    if (p.position >= p.end) return false;
    if (read_deadline_passed(p.deadline)) {
        p.error = -1;
        return false;
    }
    p.block.resize(static_cast<std::size_t>(std::min(block_bytes, p.end - p.position)));
    ssize_t n;
    do {
        n = pread(p.fd, p.block.data(), p.block.size(), static_cast<off_t>(p.position));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0) p.error = errno;
        p.block.clear();
        p.at = 0;
        p.end = p.position;
        return false;
    }
    p.block.resize(static_cast<std::size_t>(n));
    p.at = 0;
    p.position += n;
    return true;
}

// The next line, without its LF; a last line without one too. False at the
// piece's end or when a read stopped (error set).
bool next_line(LinePiece& p, std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (p.at >= p.block.size() && !next_block(p)) return any && p.error == 0;
        const std::size_t lf = p.block.find('\n', p.at);
        const std::size_t stop = lf == std::string::npos ? p.block.size() : lf;
        if (!p.in_first) {
            any = true;
            if (line.size() < line_room)
                line.append(p.block, p.at, std::min(stop - p.at, line_room - line.size()));
        }
        p.at = stop + (lf == std::string::npos ? 0 : 1);
        if (lf == std::string::npos) continue;
        if (p.in_first) {
            p.in_first = false;
            continue;
        }
        return true;
    }
}

[[noreturn]] void fail(int error, const std::string& path, const char* doing) {
    if (error >= 0) files_fatal_error(error, path, doing);
    read_deadline_end("the board's caller list took too long", path);
}

// An open list or log: false when it does not exist; every other failure
// ends the program.
bool open_board_file(const std::string& path, OpenedFile& f, int64_t& size) {
    f = files_open(path, FileAccess::read_only);
    if (f.dos_error == dos_file_not_found) return false;
    if (f.fd < 0) fail(f.dos_error, f.path, "opening");
    if (const int error = files_size(f.fd, size); error != 0) {
        files_close(f.fd);
        fail(error, f.path, "reading");
    }
    return true;
}

std::string kib_text(int64_t bytes) {
    return std::to_string(bytes / 1024) + " KiB";
}

// The last nine calls of laston.txt, oldest first; false when there is no
// list. Read from its end: the board keeps eight lines, so a whole list is
// read, and of a larger file only what holds the newest nine.
bool read_laston(const std::string& base_dir, int64_t now, const ReadDeadline& deadline,
                 std::vector<WwivCall>& calls) {
    OpenedFile f;
    int64_t size = 0;
    if (!open_board_file(caller_source_path(base_dir, "gfiles/laston.txt"), f, size)) return false;
    const FileCloser closer{f.fd};
    for (int64_t window = block_bytes;; window = std::min(window * 2, laston_most)) {
        const int64_t start = std::max<int64_t>(0, size - window);
        calls.clear();
        LinePiece piece = piece_of(f.fd, start, size, deadline);
        std::string line;
        WwivCall call;
        while (next_line(piece, line)) {
            if (!wwiv_laston_decode(line, now, call)) continue;
            if (calls.size() == caller_slot_count) calls.erase(calls.begin());
            calls.push_back(call);
        }
        if (piece.error != 0) fail(piece.error, f.path, "reading");
        if (calls.size() == caller_slot_count || start == 0) return true;
        if (window == laston_most) {
            door_log_write(DoorLogEvent::note, "WWIV: read only the last " + kib_text(laston_most) +
                                                   " of " + f.path + " (" + std::to_string(size) +
                                                   " bytes)");
            return true;
        }
    }
}

// data/user.lst, opened the first time a call needs it. One that cannot be
// read is named in the door's log once, and the rows go on without it.
struct UserList {
    std::string path;
    int fd = -1;
    bool tried = false;
    UserList() = default;
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;
    ~UserList() {
        if (fd >= 0) files_close(fd);
    }
};

void user_list_unreadable(UserList& users, const std::string& why) {
    door_log_write(DoorLogEvent::note, "WWIV: " + users.path + " could not be read: " + why);
    if (users.fd >= 0) files_close(users.fd);
    users.fd = -1;
}

// The logoff the user's record holds (board seconds), or -1.
int64_t user_logoff(UserList& users, const std::string& base_dir, long user_number) {
    if (!users.tried) {
        users.tried = true;
        const OpenedFile f =
            files_open(caller_source_path(base_dir, "data/user.lst"), FileAccess::read_only);
        users.path = f.path;
        users.fd = f.fd;
        // None at all: a board that has no users yet.
        if (f.fd < 0 && f.dos_error != dos_file_not_found)
            user_list_unreadable(users, f.why.empty() ? files_error_text(f.dos_error) : f.why);
    }
    if (users.fd < 0) return -1;
    uint8_t bytes[4];
    const int error = file_read_at(users.fd, user_number * user_record_size + user_last_logoff,
                                   bytes, sizeof bytes);
    // Past its end: a user the list does not hold.
    if (error == dos_read_past_end) return -1;
    if (error != 0) {
        user_list_unreadable(users, files_error_text(error));
        return -1;
    }
    const uint32_t unix_time = le_u32(bytes);
    return unix_time == 0 ? -1 : clock_local_seconds(unix_time);
}

// What the day logs are searched for: the list's calls, and the numbers of
// the calls before its first while it has fewer than nine.
struct LogSearch {
    const std::vector<WwivCall>& calls;
    std::vector<long> earlier;         // caller numbers, the newest first
    std::vector<long> wanted;          // every number whose entries are kept
    std::vector<WwivLogEntry> entries; // kept, of every log read
    std::set<int64_t> days_read;
    int64_t bytes_left = logs_most;
    int64_t now = 0;
    ReadDeadline deadline;
};

bool found(const LogSearch& s, const std::vector<WwivLogEntry>& more, const WwivCall& call) {
    return wwiv_log_entry_of(s.entries, call) != nullptr ||
           wwiv_log_entry_of(more, call) != nullptr;
}

// An entry of an earlier call: its number, logged on before the list's first.
bool earlier_entry(const LogSearch& s, const WwivLogEntry& e, long number) {
    return e.caller_number == number && e.login < s.calls.front().login + 60;
}

bool found_earlier(const LogSearch& s, const std::vector<WwivLogEntry>& more, long number) {
    const auto is = [&](const WwivLogEntry& e) { return earlier_entry(s, e, number); };
    return std::any_of(s.entries.begin(), s.entries.end(), is) ||
           std::any_of(more.begin(), more.end(), is);
}

// Whether the piece of the log of day that scan read leaves nothing to look
// for further back: every call of the list the log may hold is found, or
// began after the first call of the piece ended (the log being in the order
// calls ended, nothing before that call can be it), and every call before
// the list's first is found.
bool log_search_done(const LogSearch& s, int64_t day, const WwivLogScan& scan) {
    for (const WwivCall& call : s.calls) {
        if (std::abs(day_of(call.login) - day) > day_seconds || found(s, scan.entries, call))
            continue;
        if (scan.first_logoff < 0 || scan.first_logoff >= call.login) return false;
    }
    if (day <= day_of(s.calls.front().login) + day_seconds)
        for (long number : s.earlier)
            if (!found_earlier(s, scan.entries, number)) return false;
    return true;
}

// Reads the end of the log of day into the search, in a piece doubled until
// log_search_done, up to its bounds.
void read_log(LogSearch& s, const std::string& base_dir, int64_t day) {
    if (day > s.now || !s.days_read.insert(day).second || s.bytes_left <= 0) return;
    OpenedFile f;
    int64_t size = 0;
    if (!open_board_file(caller_source_path(base_dir, "gfiles/" + log_name_of(day)), f, size))
        return;
    const FileCloser closer{f.fd};
    for (int64_t window = block_bytes;; window = std::min(window * 2, log_most)) {
        const int64_t start = std::max<int64_t>(0, size - window);
        WwivLogScan scan;
        scan.wanted = s.wanted;
        if (const int error = wwiv_log_scan_piece(f.fd, start, size, scan, s.deadline); error != 0)
            fail(error, f.path, "reading");
        s.bytes_left -= size - start;
        const bool last = start == 0 || window == log_most || s.bytes_left <= 0;
        // The first logon of a piece may lack the NEW USER block before it:
        // it is taken from a larger piece while there is one.
        if (!last && scan.first_kept && !scan.first_settled)
            scan.entries.erase(scan.entries.begin());
        const bool done = start == 0 || log_search_done(s, day, scan);
        if (done || last) {
            if (!done)
                door_log_write(DoorLogEvent::note, "WWIV: read only the last " +
                                                       kib_text(size - start) + " of " + f.path +
                                                       " (" + std::to_string(size) + " bytes)");
            s.entries.insert(s.entries.end(), scan.entries.begin(), scan.entries.end());
            return;
        }
    }
}

// The users whose calls are the sysop's: a logon with the number 0, or with
// the number of an earlier logon of the logs. Never a user of the list.
std::set<long> sysop_users(const LogSearch& s) {
    std::set<long> sysops;
    for (const WwivLogEntry& e : s.entries) {
        bool again = e.caller_number == 0;
        for (const WwivLogEntry& other : s.entries)
            again = again || (other.caller_number == e.caller_number && other.login < e.login);
        if (again) sysops.insert(e.user_number);
    }
    for (const WwivCall& call : s.calls)
        sysops.erase(call.user_number);
    return sysops;
}

// The row of an earlier call from its log entry: the location of the
// user's call nearest to it in the list.
WwivCall earlier_call(const LogSearch& s, const WwivLogEntry& e) {
    WwivCall call;
    call.caller_number = e.caller_number;
    call.user_number = e.user_number;
    call.login = e.login;
    call.name = caller_board_text_utf8(name_of(e.who));
    for (const WwivCall& listed : s.calls)
        if (listed.user_number == e.user_number) {
            call.location = listed.location;
            break;
        }
    caller_row_set_texts(call.row, call.name, call.location);
    call.row.line = e.node;
    call.row.speed = e.speed;
    call.row.login_time = caller_row_time(e.login);
    call.row.logoff_time = caller_row_time(e.logoff >= e.login ? e.logoff : e.login);
    if (e.new_user) call.row.flags |= flag_new_user;
    if (e.hung_up) call.row.flags |= flag_hung_up;
    return call;
}

} // namespace

bool wwiv_laston_decode(std::string_view line, int64_t today, WwivCall& call) {
    // Columns count from the line's start: only its end is trimmed.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.remove_suffix(1);
    // The colour code; a caller number over 9 runs on after it ("|#110").
    if (matches(line, 0, "|#9")) line.remove_prefix(3);
    const Columns c(line);
    const LastonLayout* layout = has_layout(c, with_city)      ? &with_city
                                 : has_layout(c, without_city) ? &without_city
                                                               : nullptr;
    if (layout == nullptr) return false;
    call = WwivCall{};
    call.caller_number = number_in(c.field(0, 5));
    if (call.caller_number < 0) return false;

    std::string_view name = c.field(name_first, name_last);
    const std::size_t mark = name.rfind(" #");
    const std::string_view number =
        mark == std::string_view::npos ? std::string_view() : name.substr(mark + 2);
    if (!c.field(name_last, name_last).empty()) {
        // The columns are full: the board may have cut the name, or the
        // number (#12 as #1), or the number's " #".
        call.cut_name = c.raw(name_first, name_last);
        if (mark != std::string_view::npos && (number.empty() || number_in(number) >= 0))
            name = trimmed(name.substr(0, mark));
    } else if (number_in(number) >= 0) {
        call.user_number = number_in(number);
        name = trimmed(name.substr(0, mark));
    }
    std::string location;
    if (layout->city_first != 0) {
        location = c.field(layout->city_first, layout->city_last);
        const std::string_view state = c.field(layout->state_first, layout->state_last);
        if (!state.empty()) location += (location.empty() ? "" : ", ") + std::string(state);
    }
    call.name = caller_board_text_utf8(name);
    call.location = caller_board_text_utf8(location);
    caller_row_set_texts(call.row, call.name, call.location);

    const std::string_view time = c.field(layout->time, layout->time + 4);
    const std::string_view date = c.field(layout->date, layout->date + 4);
    int year = 0;
    if (!dated(two(date, 0), two(date, 3), today, year) ||
        !caller_board_seconds_of(year, two(date, 0), two(date, 3), two(time, 0), two(time, 3), 0,
                                 call.login))
        return false;
    call.row.login_time = caller_row_time(call.login);
    call.row.logoff_time = call.row.login_time;
    call.row.speed = speed_of(c.field(layout->speed_first, layout->speed_last));
    make_row_texts(call.row);
    return true;
}

void wwiv_log_scan_line(WwivLogScan& scan, std::string_view line) {
    const std::string_view text = trimmed(line);
    if (text.starts_with("*** NEW USER")) {
        if (scan.logons == 0) scan.first_settled = true;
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
        // The end of a call before: a NEW USER block after it is the next one's.
        if (scan.logons == 0) scan.first_settled = true;
        const std::string_view at = text.substr(14);
        if (!scan.entry_open || !matches(at, 0, "99:99:99")) return;
        scan.entry_open = false;
        if (two(at, 0) > 23 || two(at, 3) > 59 || two(at, 6) > 59) return;
        const int64_t off = two(at, 0) * 3600 + two(at, 3) * 60 + two(at, 6);
        const int64_t login = scan.open_login;
        // Before the logon's time of day: the call went on past midnight.
        const int64_t logoff = day_of(login) + off + (off < time_of_day(login) ? day_seconds : 0);
        if (scan.first_logoff < 0) scan.first_logoff = logoff;
        if (scan.open_kept) scan.entries.back().logoff = logoff;
        return;
    }
    if (scan.entry_open && scan.open_kept &&
        (text == "Hung Up." || (text.ends_with(" hung up.") &&
                                text.substr(0, text.size() - 9) == scan.entries.back().who))) {
        scan.entries.back().hung_up = true;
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
    if (!caller_board_seconds_of(two(text, d + 6) * 100 + two(text, d + 8), two(text, d),
                                 two(text, d + 3), two(text, t), two(text, t + 3), two(text, t + 6),
                                 entry.login))
        return;
    entry.speed = speed_of(trimmed(text.substr(stamp + 20)));
    entry.new_user = scan.in_new_user && scan.new_user_number == entry.user_number;
    scan.in_new_user = false;
    scan.new_user_number = -1;
    ++scan.logons;
    scan.entry_open = true;
    scan.open_login = entry.login;
    scan.open_kept = scan.wanted.empty() || std::find(scan.wanted.begin(), scan.wanted.end(),
                                                      entry.caller_number) != scan.wanted.end();
    if (!scan.open_kept) return;
    if (scan.logons == 1) scan.first_kept = true;
    entry.who = who;
    scan.entries.push_back(std::move(entry));
    // Of a piece with more of them than a board writes, the newest.
    if (!scan.wanted.empty() && scan.entries.size() > wwiv_log_kept_most) {
        scan.entries.erase(scan.entries.begin());
        scan.first_kept = false;
    }
}

int wwiv_log_scan_piece(int fd, int64_t start, int64_t end, WwivLogScan& scan,
                        const ReadDeadline& deadline) {
    LinePiece piece = piece_of(fd, start, end, deadline);
    std::string line;
    while (next_line(piece, line))
        wwiv_log_scan_line(scan, line);
    return piece.error;
}

const WwivLogEntry* wwiv_log_entry_of(const std::vector<WwivLogEntry>& entries,
                                      const WwivCall& call) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->caller_number != call.caller_number) continue;
        if (call.user_number >= 0 && it->user_number != call.user_number) continue;
        if (!it->who.starts_with(call.cut_name)) continue;
        // The list keeps the minute of the logon.
        if (it->login - it->login % 60 != call.login) continue;
        return &*it;
    }
    return nullptr;
}

void read_wwiv_callers(const std::string& base_dir, int64_t now,
                       CallerRow (&rows)[caller_slot_count]) {
    for (CallerRow& row : rows)
        row = CallerRow{};
    std::vector<WwivCall> calls;
    const ReadDeadline deadline = read_deadline_start();
    // No list yet: a new board (a missing folder ended the program).
    if (!read_laston(base_dir, now, deadline, calls) || calls.empty()) return;

    LogSearch search{calls, {}, {}, {}, {}, logs_most, now, deadline};
    for (long n = calls.front().caller_number - 1;
         n >= 1 && calls.size() + search.earlier.size() < caller_slot_count; --n)
        search.earlier.push_back(n);
    search.wanted = search.earlier;
    search.wanted.push_back(0); // the sysop's first calls
    for (const WwivCall& call : calls)
        search.wanted.push_back(call.caller_number);

    // The log of each call's day; for a call not found there, the day
    // before's and the day after's. Then, for calls before the list's first
    // not found yet, the log of the day after the first's (a call that went
    // on past midnight) and those of the days before.
    for (int64_t shift : {int64_t{0}, -day_seconds, day_seconds})
        for (const WwivCall& call : calls)
            if (!found(search, {}, call)) read_log(search, base_dir, day_of(call.login) + shift);
    const int64_t first_day = day_of(calls.front().login);
    for (int back = -1; back <= ninth_days_back; ++back)
        if (std::any_of(search.earlier.begin(), search.earlier.end(),
                        [&](long n) { return !found_earlier(search, {}, n); }))
            read_log(search, base_dir, first_day - back * day_seconds);

    // The earlier calls, newest first, while each is found: of several
    // logons with its number, the first is the caller's.
    std::vector<WwivCall> shown;
    const std::set<long> sysops = sysop_users(search);
    for (long number : search.earlier) {
        const WwivLogEntry* first = nullptr;
        for (const WwivLogEntry& e : search.entries)
            if (earlier_entry(search, e, number) && !sysops.contains(e.user_number) &&
                (first == nullptr || e.login < first->login))
                first = &e;
        if (first == nullptr) break;
        shown.insert(shown.begin(), earlier_call(search, *first));
    }

    UserList users;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        WwivCall& call = calls[i];
        CallerRow& row = call.row;
        if (const WwivLogEntry* entry = wwiv_log_entry_of(search.entries, call)) {
            row.line = entry->node;
            if (entry->logoff >= call.login) row.logoff_time = caller_row_time(entry->logoff);
            if (entry->new_user) row.flags |= flag_new_user;
            if (entry->hung_up) row.flags |= flag_hung_up;
            // The list cut the name: the log has it whole.
            if (!call.cut_name.empty()) {
                call.name = caller_board_text_utf8(name_of(entry->who));
                caller_row_set_texts(row, call.name, call.location);
            }
        } else {
            // Not in the log yet: still on, unless the user's record says the
            // user's latest call has ended (its log gone).
            bool newest = true;
            for (std::size_t j = i + 1; j < calls.size(); ++j)
                newest = newest && calls[j].user_number != call.user_number;
            const int64_t ended = newest && call.user_number > 0
                                      ? user_logoff(users, base_dir, call.user_number)
                                      : -1;
            row.logoff_time = caller_row_time(ended >= call.login ? ended : now);
        }
        shown.push_back(call);
    }
    for (std::size_t slot = 0; slot < shown.size() && slot < caller_slot_count; ++slot) {
        rows[slot] = shown[slot].row;
        make_row_texts(rows[slot]);
    }
}
