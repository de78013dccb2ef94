// Time to fill the nine caller slots from logs of very different lengths.
// The reader takes the length once and goes straight to the last nine
// records, so the figures should hardly differ: the goal is a ratio of the
// largest log's time to the smallest's under 1.2.
#include "callers/caller_log.h"
#include "rows/program_state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int repetitions = 2001;

void write_log(const std::string& path, long records) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::vector<uint8_t> block;
    for (long i = 1; i <= records; ++i) {
        CallerRow row;
        row.name = "Caller " + std::to_string(i);
        row.location = "Testville";
        row.speed = 288;
        row.line = static_cast<uint8_t>(1 + i % 27);
        row.login_time = static_cast<int32_t>(800000000 + i * 60);
        row.logoff_time = row.login_time + 600;
        row.flags = static_cast<uint8_t>(i);
        uint8_t record[caller_record_size];
        caller_record_encode(row, record);
        block.insert(block.end(), record, record + caller_record_size);
        if (block.size() >= (1u << 20) || i == records) {
            if (std::fwrite(block.data(), 1, block.size(), f) != block.size()) std::exit(1);
            block.clear();
        }
    }
    std::fclose(f);
}

// The median of many fills, in microseconds; the first runs warm the caches.
double median_fill_us(const std::string& board, long records) {
    std::vector<double> times;
    for (int i = 0; i < repetitions + 10; ++i) {
        auto start = std::chrono::steady_clock::now();
        CallerLog log = read_caller_log(board.c_str(), program_state.caller_rows);
        auto end = std::chrono::steady_clock::now();
        close_caller_log(log);
        if (i >= 10)
            times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::string last = "Caller " + std::to_string(records);
    if (program_state.caller_rows[std::min<long>(records, 9) - 1].name != last) {
        std::fprintf(stderr, "wrong slots for %ld records\n", records);
        std::exit(1);
    }
    std::nth_element(times.begin(), times.begin() + repetitions / 2, times.end());
    return times[repetitions / 2];
}

} // namespace

int main() {
    std::string base = (std::filesystem::temp_directory_path() / "varnel-bench-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const long sizes[] = {9, 10000, 1000000};
    double times[3];
    for (int i = 0; i < 3; ++i) {
        std::string board = base + "/" + std::to_string(sizes[i]);
        std::filesystem::create_directory(board);
        write_log(board + "/LASTCALL.DAT", sizes[i]);
        times[i] = median_fill_us(board, sizes[i]);
        std::printf("%8ld records (%9ld bytes): %8.2f us to fill the slots (median of %d)\n",
                    sizes[i], sizes[i] * static_cast<long>(caller_record_size), times[i],
                    repetitions);
    }
    std::printf("ratio 1 000 000 / 9 records: %.3f (goal < 1.2)\n", times[2] / times[0]);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return 0;
}
