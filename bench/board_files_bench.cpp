// Time to fill the nine caller slots from the files of a board that keeps
// its own: a Mystic data folder and a WWIV base folder, each on its first
// day against one a year old with the same traffic. Mystic: ten callers,
// one day of history.dat and 5 users, against 365 days and 1000 users.
// WWIV: laston.txt and one day log of 40 calls, against 365 such day logs.
// The WWIV reader opens only the logs of the listed calls' days, so the goal
// there is the year within 2x of the first day; Mystic's users.dat is read
// whole, so its figure grows with the users (not the days).
#include "program/callers_mystic.h"
#include "program/callers_wwiv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int repetitions = 201;
constexpr int64_t christmas = 1798156800; // 2026-12-25 00:00 on the board's clock

template <typename Read> double median_us(Read read) {
    std::vector<double> times;
    for (int i = 0; i < repetitions + 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        read();
        auto end = std::chrono::steady_clock::now();
        if (i >= 5) times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::nth_element(times.begin(), times.begin() + repetitions / 2, times.end());
    return times[repetitions / 2];
}

void check_shown(const CallerRow (&rows)[caller_slot_count], std::size_t slot, const std::string& name) {
    if (rows[slot].name != name) {
        std::fprintf(stderr, "wrong caller in slot %zu: \"%s\", not \"%s\"\n", slot, rows[slot].name.c_str(),
                     name.c_str());
        std::exit(1);
    }
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void put_text(std::string& r, std::size_t at, const std::string& text) {
    r[at] = static_cast<char>(text.size());
    r.replace(at + 1, text.size(), text);
}

// A Mystic folder: callers calls, users users (the callers among the last).
void make_mystic(const std::string& dir, int calls, int users) {
    std::filesystem::create_directories(dir);
    const uint32_t dos_christmas = static_cast<uint32_t>((2026 - 1980) << 9 | 12 << 5 | 25) << 16;
    std::string callers;
    for (int i = 0; i < calls; ++i) {
        std::string r(mystic_caller_record_size, '\0');
        const uint32_t t = dos_christmas | static_cast<uint32_t>(10 << 11 | i << 5);
        for (int b = 0; b < 4; ++b)
            r[static_cast<std::size_t>(b)] = static_cast<char>(t >> (8 * b));
        r[72] = 1;
        put_text(r, 77, "user " + std::to_string(users - 1 - i % 5));
        put_text(r, 108, "Town");
        callers += r;
    }
    write_file(dir + "/callers.dat", callers);
    std::string list;
    for (int u = 0; u < users; ++u) {
        std::string r(mystic_user_record_size, '\0');
        put_text(r, 8, "user " + std::to_string(u));
        list += r;
    }
    write_file(dir + "/users.dat", list);
    write_file(dir + "/history.dat", std::string(static_cast<std::size_t>(64 * (users > 5 ? 365 : 1)), '\0'));
}

void bench_mystic(const std::string& base) {
    const std::string fresh = base + "/mystic-new", year = base + "/mystic-year";
    make_mystic(fresh, 10, 5);
    make_mystic(year, 10, 1000);
    CallerRow rows[caller_slot_count];
    const double t_new = median_us([&] { read_mystic_callers(fresh, rows); });
    check_shown(rows, 8, "user 0");
    const double t_year = median_us([&] { read_mystic_callers(year, rows); });
    check_shown(rows, 8, "user 995");
    std::printf("Mystic first day (10 calls, 5 users): %8.1f us; a year (10 calls, 365 days, 1000 users,"
                " %.1f MB users.dat): %8.1f us (median of %d)\n",
                t_new, static_cast<double>(std::filesystem::file_size(year + "/users.dat")) / 1e6, t_year,
                repetitions);
    std::printf("ratio year / new: %.2f (users.dat is read whole: it grows with the users)\n", t_year / t_new);
}

std::string two(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// A laston.txt line of the layout with city and state.
std::string laston_line(long number, long user, int hour, int minute, int month, int day) {
    std::string line(79, ' ');
    auto put = [&](std::size_t at, const std::string& text) { line.replace(at, text.size(), text); };
    put(0, std::to_string(number));
    put(7, "user " + std::to_string(user) + " #" + std::to_string(user));
    put(33, two(hour) + ":" + two(minute));
    put(39, two(month) + "/" + two(day));
    put(45, "Town");
    put(61, "ST");
    put(68, "TELNET");
    return "|#1" + line + "\r\n";
}

// A WWIV base folder with days day logs of 40 calls each, the last day's
// eight calls in laston.txt.
void make_wwiv(const std::string& dir, int days, int calls_a_day) {
    std::filesystem::create_directories(dir + "/gfiles");
    std::filesystem::create_directories(dir + "/data");
    std::string laston;
    for (int d = days - 1; d >= 0; --d) {
        const int64_t midnight = christmas - d * int64_t{86400};
        const time_t t = static_cast<time_t>(midnight);
        tm date{};
        gmtime_r(&t, &date);
        std::string log;
        for (int c = 0; c < calls_a_day; ++c) {
            const long user = 2 + c % 20;
            const int hour = 8 + c / 4, minute = c % 4 * 15;
            const std::string day_text = two(date.tm_mon + 1) + "/" + two(date.tm_mday) + "/" +
                                         std::to_string(date.tm_year + 1900);
            log += "\r\n" + std::to_string(c + 1) + ": user " + std::to_string(user) + " #" +
                   std::to_string(user) + " " + two(hour) + ":" + two(minute) + ":05 " + day_text +
                   "   TELNET - 1 (1)\r\n\r\n   Remote IP: 127.0.0.1\r\n\r\n  Logged Off At " + two(hour) + ":" +
                   two(minute + 10) + ":00\r\nRead: 0   Time on: 10 minutes.\r\n";
            if (d == 0 && c >= calls_a_day - 8)
                laston += laston_line(c + 1, user, hour, minute, date.tm_mon + 1, date.tm_mday);
        }
        char name[40];
        std::snprintf(name, sizeof name, "%02d%02d%02d.log", date.tm_year % 100, date.tm_mon + 1, date.tm_mday);
        write_file(dir + "/gfiles/" + name, log);
    }
    write_file(dir + "/gfiles/laston.txt", laston);
    write_file(dir + "/data/user.lst", std::string(1024 * 1000, '\0'));
}

void bench_wwiv(const std::string& base) {
    const std::string fresh = base + "/wwiv-new", year = base + "/wwiv-year";
    make_wwiv(fresh, 1, 40);
    make_wwiv(year, 365, 40);
    CallerRow rows[caller_slot_count];
    const int64_t now = christmas + 20 * 3600;
    const double t_new = median_us([&] { read_wwiv_callers(fresh, now, rows); });
    check_shown(rows, 8, "user 21");
    const double t_year = median_us([&] { read_wwiv_callers(year, now, rows); });
    check_shown(rows, 8, "user 21");
    std::printf("WWIV first day (1 day log of 40 calls): %8.1f us; a year (365 of them): %8.1f us"
                " (median of %d)\n",
                t_new, t_year, repetitions);
    std::printf("ratio year / first day: %.2f (goal < 2)\n", t_year / t_new);
}

} // namespace

int main() {
    std::string base = (std::filesystem::temp_directory_path() / "varnel-board-files-bench-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    bench_mystic(base);
    bench_wwiv(base);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return 0;
}
