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
#include "platform/clock.h"
#include "platform/process.h"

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

TimeOfDay noon() {
    return {12, 0, 0, 0};
}
void no_pause(unsigned) {}
uint64_t no_time() {
    return 0;
}
const Clock instant_clock = {noon, no_pause, no_time};

const char* const bbs_types[] = {"LOCAL",    "QUICK",   "PCB12",    "WWIV",  "PCB15",
                                 "RBBS",     "PHOENIX", "DORINFO1", "PCB14", "DOORSYS",
                                 "SPITFIRE", "2AM",     "TRIBBS",   "DOOR32"};

bool known_bbs_type(const std::string& value) {
    for (const char* t : bbs_types)
        if (value == t) return true;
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
        if (keyword == "BBSTYPE") {
            if (known_bbs_type(value))
                e.bbs_type_seen = true;
            else
                e.invalid = true;
        } else if (keyword == "STATUS" || keyword == "TELNET" || keyword == "LOWGLYPHS") {
            e.invalid = value != "ON" && value != "OFF";
        } else if (keyword == "CHARSET") {
            e.invalid = value != "AUTO" && value != "CP437" && value != "UTF8";
        } else if (keyword == "CALLERS") {
            const bool board = value == "MYSTIC" || value == "WWIV" || value == "ENIGMA" ||
                               value == "SYNCHRONET";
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
        d.bbs_name.size() > bbs_name_room ||
        d.com_device.size() > long_text_room || d.ctl_name_suffix.size() > suffix_room)
        std::abort();
    if (!known_drop_file_type(d.drop_file_type)) std::abort();
    if ((d.caller_source == CallerSource::lastcall) != d.callers_dir.empty()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    program_exit_throws = true;
    clock_use(&instant_clock);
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
