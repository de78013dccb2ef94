// Caller logs for tests and benchmarks, written byte by byte from the record
// layout (independently of the door's own decoder), with raw control over
// the length bytes and room for stray bytes after the last record.
#pragma once

#include "tests/support/temp_dir.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LastCallEntry {
    std::string name;
    std::string location;
    uint16_t speed = 0;
    uint8_t line = 0;
    int32_t login_time = 0;
    int32_t logoff_time = 0;
    uint8_t flags = 0;
    // The length byte written before each text; -1 writes the text's own
    // length. The characters written never leave their field.
    int name_length = -1;
    int location_length = -1;
    uint8_t call_state = 0; // byte 104, the recorder's mark of the call
};

// The 140 bytes of one record.
std::string lastcall_record(const LastCallEntry& entry);

// The whole file: the records in order, then the stray bytes.
std::string lastcall_bytes(const std::vector<LastCallEntry>& entries, std::string_view stray = {});

// Writes path afresh (truncating it) or adds to its end.
void lastcall_write(const std::string& path, const std::vector<LastCallEntry>& entries,
                    std::string_view stray = {});
void lastcall_append(const std::string& path, const std::vector<LastCallEntry>& entries,
                     std::string_view stray = {});

// A log of count records, record i (1-based) named "Caller <i>" with login
// time i, so a test can tell which records landed in which slot. Written in
// large blocks, so that a million records take well under a second.
void lastcall_write_numbered(const std::string& path, long count);
std::string lastcall_numbered_name(long i);

// A board directory for CONCORD: fresh, under the system's temporary
// directory, removed with everything in it when the value goes.
struct TempBoard : TempDir {
    TempBoard() : TempDir("varnel-board") {}
    ~TempBoard();
    TempBoard(const TempBoard&) = delete;
    TempBoard& operator=(const TempBoard&) = delete;

    // Makes a file of the board one that cannot be opened for writing: mode
    // 0444, and for root, whom mode bits do not stop, the immutable
    // attribute (cleared again when the board goes). False when neither
    // works here, so a test can skip with its reason.
    bool refuse_writing(const std::string& file);

  private:
    std::vector<std::string> immutable_files;
};
