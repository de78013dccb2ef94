// Time to fill the nine caller slots from the files of a board that keeps
// its own: a Mystic data folder and a WWIV base folder, each on its first
// day against one a year old with the same traffic. Mystic: ten callers and
// 5 users, against 100,000 users (users.dat is read whole, so its figure
// grows with the users). WWIV: laston.txt and one day log of 40 calls,
// against 365 such day logs; the reader opens only the logs of the listed
// calls' days, so the goal there is the year within 2x of the first day.
// Synchronet: one list of ten logons, against one empty list of today and
// 365 empty ones of the days before ahead of those ten.
//
// Then the files of 1 GB and 4 GB (sparse, made here) of every source that
// the read's bounds hold: LASTCALL.DAT, Mystic's users.dat, Synchronet's
// logon list (with logons at its end, and without any line end) and a text
// drop file. Each is read by a process of its own (the door itself with
// --export for the callers, a child that reads the drop file), and its
// time and peak memory are printed: the first read of a file (its pages
// not in memory yet) and the best of three.
#include "callers/caller_log.h"
#include "callers/callers_mystic.h"
#include "callers/callers_synchronet.h"
#include "callers/callers_wwiv.h"
#include "door/setup/drop_files.h"
#include "door/state/door_state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int repetitions = 201;
constexpr int64_t christmas = 1798156800; // 2026-12-25 00:00 on the board's clock

template <typename Read> double median_us(Read read, int count = repetitions) {
    std::vector<double> times;
    for (int i = 0; i < count + 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        read();
        auto end = std::chrono::steady_clock::now();
        if (i >= 5) times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::nth_element(times.begin(), times.begin() + count / 2, times.end());
    return times[static_cast<std::size_t>(count / 2)];
}

void check_shown(const CallerRow (&rows)[caller_slot_count], std::size_t slot,
                 const std::string& name) {
    if (rows[slot].name != name) {
        std::fprintf(stderr, "wrong caller in slot %zu: \"%s\", not \"%s\"\n", slot,
                     rows[slot].name.c_str(), name.c_str());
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
    list.reserve(static_cast<std::size_t>(users) * mystic_user_record_size);
    for (int u = 0; u < users; ++u) {
        std::string r(mystic_user_record_size, '\0');
        put_text(r, 8, "user " + std::to_string(u));
        list += r;
    }
    write_file(dir + "/users.dat", list);
}

constexpr int mystic_users = 100000;
constexpr int mystic_repetitions = 21;

void bench_mystic(const std::string& base) {
    const std::string fresh = base + "/mystic-new", year = base + "/mystic-year";
    make_mystic(fresh, 10, 5);
    make_mystic(year, 10, mystic_users);
    CallerRow rows[caller_slot_count];
    const double t_new = median_us([&] { read_mystic_callers(fresh, rows); }, mystic_repetitions);
    check_shown(rows, 8, "user 0");
    const double t_year = median_us([&] { read_mystic_callers(year, rows); }, mystic_repetitions);
    check_shown(rows, 8, "user " + std::to_string(mystic_users - 5));
    std::printf(
        "Mystic first day (10 calls, 5 users): %8.1f us; %d users (%.1f MB users.dat): %8.1f us"
        " (median of %d)\n",
        t_new, mystic_users,
        static_cast<double>(std::filesystem::file_size(year + "/users.dat")) / 1e6, t_year,
        mystic_repetitions);
    std::printf("ratio %d users / 5: %.2f (users.dat is read whole: it grows with the users)\n",
                mystic_users, t_year / t_new);
    std::filesystem::remove_all(year);
}

std::string two(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// A laston.txt line of the layout with city and state.
std::string laston_line(long number, long user, int hour, int minute, int month, int day) {
    std::string line(79, ' ');
    auto put = [&](std::size_t at, const std::string& text) {
        line.replace(at, text.size(), text);
    };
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
                   "   TELNET - 1 (1)\r\n\r\n   Remote IP: 127.0.0.1\r\n\r\n  Logged Off At " +
                   two(hour) + ":" + two(minute + 10) + ":00\r\nRead: 0   Time on: 10 minutes.\r\n";
            if (d == 0 && c >= calls_a_day - 8)
                laston += laston_line(c + 1, user, hour, minute, date.tm_mon + 1, date.tm_mday);
        }
        char name[40];
        std::snprintf(name, sizeof name, "%02d%02d%02d.log", date.tm_year % 100, date.tm_mon + 1,
                      date.tm_mday);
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

#if VARNEL_HAVE_JSON

std::string logon_line(long i) {
    return "{\"time\":" + std::to_string(1797940800 + i * 60) +
           ",\"node\":1,\"user\":{\"alias\":\"caller " + std::to_string(i) +
           "\",\"location\":\"Town\",\"connection\":\"Telnet\",\"stats\":{\"total_logons\":" +
           std::to_string(i + 1) + "}}}\n";
}

std::string ten_logons() {
    std::string lines;
    for (long i = 1; i <= 10; ++i)
        lines += logon_line(i);
    return lines;
}

void bench_synchronet(const std::string& base) {
    const std::string one = base + "/sbbs-one", full = base + "/sbbs-full",
                      empties = base + "/sbbs-empties";
    for (const std::string& dir : {one, full, empties})
        std::filesystem::create_directories(dir);
    write_file(one + "/logon.jsonl", ten_logons());
    // Today's list holds the nine: the 365 empty lists of the days before
    // are never looked at.
    write_file(full + "/logon.jsonl", ten_logons());
    // Today's list and 365 days before it empty: each costs a look at its
    // length on the way to the ten.
    write_file(empties + "/logon.jsonl", "");
    for (int day = 0; day < 365; ++day) {
        write_file(full + "/logon." + std::to_string(day) + ".jsonl", "");
        write_file(empties + "/logon." + std::to_string(day) + ".jsonl", "");
    }
    write_file(empties + "/logon.365.jsonl", ten_logons());
    CallerRow rows[caller_slot_count];
    const double t_one = median_us([&] { read_synchronet_callers(one, rows); });
    check_shown(rows, 8, "caller 10");
    const double t_full = median_us([&] { read_synchronet_callers(full, rows); });
    check_shown(rows, 8, "caller 10");
    const double t_empties = median_us([&] { read_synchronet_callers(empties, rows); });
    check_shown(rows, 8, "caller 10");
    std::printf("Synchronet one list of 10 logons: %8.1f us; the same beside 365 empty older "
                "lists: %8.1f us;"
                " the ten behind 366 empty lists: %8.1f us (median of %d)\n",
                t_one, t_full, t_empties, repetitions);
    std::printf("ratio beside 365 empty / one list: %.2f; each empty list on the way: %.2f us\n",
                t_full / t_one, (t_empties - t_one) / 366);
}

#endif

// One read by a process of its own: its time and its peak memory.
struct ProcessRead {
    double seconds = 0;
    long peak_kib = 0;
    int exit_code = -1;
};

template <typename Child> ProcessRead in_child(Child child) {
    std::fflush(nullptr); // nothing printed twice by the child
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        child();
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ProcessRead read;
    read.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    read.peak_kib = usage.ru_maxrss;
    read.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return read;
}

// The door's export of the callers, in work (its VARNEL.CTL), output dropped.
ProcessRead door_export(const std::string& work, const std::string& concord) {
    return in_child([&] {
        if (chdir(work.c_str()) != 0) _exit(126);
        setenv("CONCORD", concord.c_str(), 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execl(VARNEL_BINARY, VARNEL_BINARY, "--export", "json", static_cast<char*>(nullptr));
    });
}

// A DOOR.SYS read as the door's start-up reads it.
ProcessRead drop_read(const std::string& dir) {
    return in_child([&] {
        if (!freopen("/dev/null", "w", stderr)) _exit(126);
        door_state.drop_file_dir = dir + "/";
        drop_file_read(door_state, DropFileType::doorsys, {});
        _exit(door_state.user_last_name == "LEE" ? 0 : 1);
    });
}

template <typename Read> void print_big(const char* what, uint64_t bytes, Read read) {
    ProcessRead first = read(), best = first;
    for (int i = 0; i < 2; ++i) {
        const ProcessRead again = read();
        if (again.seconds < best.seconds) best = again;
    }
    std::printf(
        "  %-44s %2.0f GB: first %6.3f s, best of 3 %6.3f s, peak %5.1f MiB, exit code %d\n", what,
        static_cast<double>(bytes) / (1ull << 30), first.seconds, best.seconds,
        static_cast<double>(std::max(first.peak_kib, best.peak_kib)) / 1024, first.exit_code);
}

// A sparse file of about bytes: a hole, then tail (rounded down to a whole
// number of records of record bytes when that is not 0).
void sparse_file(const std::string& path, uint64_t bytes, const std::string& head,
                 const std::string& tail, uint64_t record = 0) {
    uint64_t hole_end = bytes - tail.size();
    if (record != 0) hole_end -= (hole_end - head.size()) % record;
    write_file(path, head);
    std::filesystem::resize_file(path, hole_end);
    std::ofstream(path, std::ios::binary | std::ios::app) << tail;
}

void bench_big_files(const std::string& base) {
    std::printf("Files of gigabytes (sparse), each read by a process of its own (%s):\n",
                VARNEL_BINARY);
    for (const uint64_t bytes : {1ull << 30, 4ull << 30}) {
        const std::string dir = base + "/big";
        std::filesystem::create_directories(dir + "/work");

        // LASTCALL.DAT: its last nine records real, the rest a hole.
        std::string nine;
        for (int i = 0; i < 9; ++i) {
            uint8_t record[caller_record_size];
            CallerRow row;
            row.name = "CALLER " + std::to_string(i);
            row.location = "Town";
            row.line = 1;
            caller_record_encode(row, record);
            nine.append(reinterpret_cast<const char*>(record), caller_record_size);
        }
        sparse_file(dir + "/LASTCALL.DAT", bytes, "", nine, caller_record_size);
        write_file(dir + "/work/VARNEL.CTL", "CALLERS LASTCALL\r\n");
        print_big("LASTCALL.DAT", bytes, [&] { return door_export(dir + "/work", dir); });
        std::filesystem::remove(dir + "/LASTCALL.DAT");

        // Mystic: ten callers, a users.dat of a hole with the callers at its start.
        make_mystic(dir + "/mystic", 10, 5);
        std::filesystem::resize_file(dir + "/mystic/users.dat",
                                     bytes - bytes % mystic_user_record_size);
        write_file(dir + "/work/VARNEL.CTL", "CALLERS MYSTIC " + dir + "/mystic\r\n");
        print_big("Mystic users.dat", bytes, [&] { return door_export(dir + "/work", dir); });
        std::filesystem::remove_all(dir + "/mystic");

#if VARNEL_HAVE_JSON
        // Synchronet: a hole (one line that never ends) with ten logons at its
        // end, and the same without them.
        std::filesystem::create_directories(dir + "/sbbs");
        sparse_file(dir + "/sbbs/logon.jsonl", bytes, "", "\n" + ten_logons());
        write_file(dir + "/work/VARNEL.CTL", "CALLERS SYNCHRONET " + dir + "/sbbs\r\n");
        print_big("Synchronet logon.jsonl, logons at its end", bytes,
                  [&] { return door_export(dir + "/work", dir); });
        sparse_file(dir + "/sbbs/logon.jsonl", bytes, "", "");
        print_big("Synchronet logon.jsonl without a line end", bytes,
                  [&] { return door_export(dir + "/work", dir); });
        std::filesystem::remove_all(dir + "/sbbs");
#endif

        // DOOR.SYS: its twenty lines, then a hole; and a hole alone (one line).
        std::string door_sys;
        for (int n = 1; n <= 20; ++n)
            door_sys += (n == 10 ? std::string("ANN LEE") : std::to_string(n)) + "\r\n";
        sparse_file(dir + "/DOOR.SYS", bytes, door_sys, "");
        print_big("DOOR.SYS, its lines then a hole", bytes, [&] { return drop_read(dir); });
        sparse_file(dir + "/DOOR.SYS", bytes, "", "");
        print_big("DOOR.SYS without a line end (exit 1: no name)", bytes,
                  [&] { return drop_read(dir); });
        std::filesystem::remove_all(dir);
    }
}

} // namespace

int main() {
    std::string base =
        (std::filesystem::temp_directory_path() / "varnel-board-files-bench-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    bench_mystic(base);
    bench_wwiv(base);
#if VARNEL_HAVE_JSON
    bench_synchronet(base);
#endif
    bench_big_files(base);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return 0;
}
