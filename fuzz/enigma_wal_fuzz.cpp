// The -wal file a crashed ENiGMA½ board left, on any bytes, beside a copy of
// the busy board's databases with no -shm: the door's whole read of them, in
// a process of its own per input (the read ends its process on an error).
// Whatever the log holds, the read ends with the rows or with one of the
// source's own error numbers, never by a signal, and the folder comes out as
// it went in: no -shm, no journal, no byte of the database or log changed.
#include "callers/callers_enigma.h"
#include "platform/process_divert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> folder_state(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (!enigma_callers_built) return 0;
    char dir[] = "/tmp/enigma-wal-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 0;
    for (const char* file : {"system.sqlite3", "user.sqlite3"})
        fs::copy_file(VARNEL_SOURCE_DIR "/tests/fixtures/enigma-busy/" + std::string(file),
                      std::string(dir) + "/" + file);
    std::ofstream(std::string(dir) + "/system.sqlite3-wal", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto before = folder_state(dir);
    const pid_t reader = fork();
    if (reader == 0) {
        // The read's error ends this process with _exit, past the fuzzer's
        // own exit handlers.
        process_divert({.fatal = [](int, std::string_view, std::string_view, std::string_view) {}});
        CallerRow rows[caller_slot_count];
        read_enigma_callers(dir, 1798200000, rows);
        _exit(0);
    }
    int status = 0;
    waitpid(reader, &status, 0);
    const bool same = folder_state(dir) == before;
    fs::remove_all(dir);
    if (!WIFEXITED(status) || !same) std::abort();
    switch (WEXITSTATUS(status)) {
    case 0:
    case 8:
    case 11:
    case 31:
    case 33:
    case 121:
        return 0;
    default:
        std::abort();
    }
}
