// The caller log on any bytes: every 140-byte piece of the input as one
// record, and the whole input as LASTCALL.DAT of a board directory, read the
// way the program reads it. A decoded record never holds a text beyond its
// field and encodes back to the same fields; the reader fills at most nine
// slots, the last records of the file in order, each with texts within their
// room, or ends with error 100 exactly when the length is not a whole number
// of records.
#include "callers/caller_log.h"
#include "rows/field_format.h"
#include "rows/program_state.h"
#include "platform/process.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string board; // a directory of its own under the temporary folder
int log_fd = -1;   // its LASTCALL.DAT, rewritten for every input

void check_row(const CallerRow& row) {
    if (row.name.size() > caller_name_max || row.location.size() > caller_location_max)
        std::abort();
    if (row.line_text.size() > 2 || row.login_hour_text.size() != 2 ||
        row.login_minute_text.size() != 2 || row.logoff_hour_text.size() != 2 ||
        row.logoff_minute_text.size() != 2)
        std::abort();
    if (speed_text_of(row.speed).size() > 5) std::abort();
}

// A record decoded the way the reader does it: its fields and their texts.
CallerRow decoded(const uint8_t* record) {
    CallerRow row = caller_record_decode(record);
    make_row_texts(row);
    return row;
}

void check_decoder(const uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + caller_record_size <= size; at += caller_record_size) {
        const CallerRow row = decoded(data + at);
        check_row(row);
        uint8_t again[caller_record_size];
        caller_record_encode(row, again);
        if (decoded(again) != row) std::abort();
    }
}

void write_log(const uint8_t* data, std::size_t size) {
    if (ftruncate(log_fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(log_fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
}

void check_reader(const uint8_t* data, std::size_t size) {
    write_log(data, size);
    CallerLog log;
    bool whole = size % caller_record_size == 0;
    try {
        log = read_caller_log(board.c_str(), program_state.caller_rows);
    } catch (const ProgramExit& e) {
        if (whole || e.code != 100) std::abort();
        return;
    }
    if (!whole) std::abort();
    std::size_t records = size / caller_record_size;
    std::size_t filled = records < caller_slot_count ? records : caller_slot_count;
    std::size_t first = records - filled;
    for (std::size_t slot = 0; slot < caller_slot_count; ++slot) {
        const CallerRow& row = program_state.caller_rows[slot];
        if (slot >= filled) {
            if (row != CallerRow{}) std::abort();
            continue;
        }
        check_row(row);
        if (row != decoded(data + (first + slot) * caller_record_size)) std::abort();
    }
    close_caller_log(log);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    program_exit_throws = true;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/caller_log_fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    board = pattern;
    log_fd = open((board + "/LASTCALL.DAT").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log_fd < 0) std::abort();
    std::atexit([] {
        unlink((board + "/LASTCALL.DAT").c_str());
        rmdir(board.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    check_decoder(data, size);
    check_reader(data, size);
    return 0;
}
