// The control file reader on any file. Whatever the file holds, the reader
// either returns with every text within its field's room and a drop-file
// type of the table, or ends with "Invalid parameter" (exit code 0), and
// that only when a line it applies names BBSTYPE, STATUS, TELNET or CALLERS
// with a value it cannot take (for CALLERS a board's source without its
// directory too). The last valid BBSTYPE line gives the type. Pauses
// take no time here.
#include "door/setup/control_file.h"
#include "door/setup/text_rules.h"
#include "door/state/door_state.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "fuzz/fuzz_clock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string dir;  // a directory of its own under the temporary folder
std::string file; // its VARNEL.CTL, rewritten for every input

const char* const bbs_types[] = {"LOCAL",    "QUICK",   "PCB12",    "WWIV",  "PCB15",
                                 "RBBS",     "PHOENIX", "DORINFO1", "PCB14", "DOORSYS",
                                 "SPITFIRE", "2AM",     "TRIBBS",   "DOOR32"};

bool known_bbs_type(const std::string& value) {
    for (const char* t : bbs_types)
        if (value == t) return true;
    return false;
}

// A numeric keyword's range; a value that is no number counts as 0.
bool number_out_of_range(const std::string& keyword, const std::string& value) {
    struct Range {
        const char* keyword;
        int64_t min, max;
    };
    static const Range ranges[] = {{"LOCKBAUD", 0, INT32_MAX},
                                   {"STATFORE", 0, 31},
                                   {"STATBACK", 0, 7},
                                   {"COMPORT", 0, 255},
                                   {"MAXTIME", 0, INT64_MAX}};
    for (const Range& r : ranges) {
        if (keyword != r.keyword) continue;
        int64_t number = 0;
        if (!number_parse(value, number)) number = 0;
        return number < r.min || number > r.max;
    }
    return false;
}

// What a second look at the lines expects: whether one of them has a value
// the reader cannot take, and whether a valid BBSTYPE came before it.
struct Expected {
    bool invalid = false;
    bool bbs_type_seen = false;
};

Expected expected_of(const uint8_t* data, std::size_t size) {
    Expected e;
    int fd = memfd_create("control_file_fuzz", MFD_CLOEXEC);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    lseek(fd, 0, SEEK_SET);
    TextFile text;
    text.fd = fd;
    std::string line;
    while (!e.invalid && text_read_line(text, line)) {
        if (control_is_comment(line)) continue;
        std::string keyword = control_word(line, 1), value = control_word(line, 2);
        const bool path = keyword == "LOGFILE" || keyword == "MONITOR" || keyword == "COMDEVICE" ||
                          keyword == "CALLERS";
        if ((path && text.cut) || number_out_of_range(keyword, value)) {
            e.invalid = true;
        } else if (keyword == "BBSTYPE") {
            if (known_bbs_type(value))
                e.bbs_type_seen = true;
            else
                e.invalid = true;
        } else if (keyword == "STATUS" || keyword == "TELNET" || keyword == "LOWGLYPHS") {
            e.invalid = value != "ON" && value != "OFF";
        } else if (keyword == "CHARSET") {
            e.invalid = value != "AUTO" && value != "CP437" && value != "UTF8";
        } else if (keyword == "CALLERS") {
            const bool board =
                value == "MYSTIC" || value == "WWIV" || value == "ENIGMA" || value == "SYNCHRONET";
            e.invalid = !(value == "LASTCALL" || (board && !control_word(line, 3).empty()));
        }
    }
    close(fd);
    return e;
}

bool known_drop_file_type(DropFileType type) {
    auto n = static_cast<int>(type);
    return n >= 0 && n <= 15 && n != 2;
}

void check_fields(const DoorState& d) {
    if (d.sysop_first_name.size() > name_room || d.sysop_last_name.size() > name_room ||
        d.bbs_name.size() > bbs_name_room || d.com_device.size() > long_text_room ||
        d.ctl_name_suffix.size() > suffix_room)
        std::abort();
    if (!known_drop_file_type(d.drop_file_type)) std::abort();
    if (d.status_fore > 31 || d.status_back > 7 || d.locked_speed < 0) std::abort();
    if ((d.caller_source == "LASTCALL") != d.callers_dir.empty()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    program_exit_throws = true;
    clock_use(&fuzz_instant_clock);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/control_file_fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    file = dir + "/VARNEL.CTL";
    std::atexit([] {
        unlink(file.c_str());
        rmdir(dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    close(fd);

    Expected expected = expected_of(data, size);
    door_state = DoorState{};
    try {
        read_control_file(file);
    } catch (const ProgramExit& end) {
        if (end.code != 0 || !expected.invalid) std::abort();
        return 0;
    }
    if (expected.invalid) std::abort();
    check_fields(door_state);
    if (!expected.bbs_type_seen && door_state.drop_file_type != DropFileType::local_logon)
        std::abort();
    return 0;
}
