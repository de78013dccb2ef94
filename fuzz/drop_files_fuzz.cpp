// Every drop-file reader on any bytes: the first byte picks the format, the
// rest is the file. Whatever the file holds, the names fit their fields, the
// time stays within the cap, the graphics level is one of the five (DORINFO:
// its own number) and ansi_graphics follows it, and the only end is the file
// layer's report of a short record.
#include "door/setup/drop_files.h"
#include "door/state/door_state.h"
#include "platform/process.h"
#include "fuzz/fuzz_clock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr DropFileType formats[] = {
    DropFileType::quick,   DropFileType::pcb12,    DropFileType::wwiv,     DropFileType::pcb15,
    DropFileType::rbbs,    DropFileType::phoenix,  DropFileType::dorinfo1, DropFileType::pcb14,
    DropFileType::doorsys, DropFileType::spitfire, DropFileType::two_am,   DropFileType::tribbs,
    DropFileType::door32,
};

const char* file_name(DropFileType type) {
    switch (type) {
    case DropFileType::pcb12:
        return "PCBOARD.SYS";
    case DropFileType::pcb15:
    case DropFileType::pcb14:
        return "PCBoard.Sys";
    case DropFileType::wwiv:
        return "chain.txt";
    case DropFileType::phoenix:
        return "info.bbs";
    case DropFileType::doorsys:
        return "DOOR.SYS";
    case DropFileType::spitfire:
        return "SFDOORS.DAT";
    case DropFileType::two_am:
        return "JUMPER.DAT";
    case DropFileType::tribbs:
        return "TRIBBS.SYS";
    case DropFileType::door32:
        return "DOOR32.SYS";
    default:
        return "DORINFO1.DEF";
    }
}

const std::string& work_dir() {
    static const std::string dir = [] {
        static char pattern[] = "/tmp/varnel-drop-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        std::atexit([] { rmdir(pattern); }); // its files are removed after every input
        return std::string(made) + "/";
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    program_exit_throws = true;
    clock_use(&fuzz_instant_clock); // a setup error's pause takes no time
    const DropFileType type = formats[data[0] % std::size(formats)];
    const std::string path = work_dir() + file_name(type);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    if (write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) std::abort();
    close(fd);

    DoorState d;
    d.drop_file_dir = work_dir();
    d.node = 1;
    d.max_minutes = static_cast<uint16_t>(data[0] * 7);
    d.sysop_first_name = "ORVAN";
    d.sysop_last_name = "KESTAB";
    d.bbs_name = "Zantor BBS";
    try {
        drop_file_read(d, type, {});
    } catch (const ProgramExit& end) {
        const bool pcboard = type == DropFileType::pcb12 || type == DropFileType::pcb15 ||
                             type == DropFileType::pcb14;
        // A text format ends with a setup error (code 0) on a number out of
        // its field's range; a PCBoard record only when it is short.
        if (pcboard ? end.code != 100 || size - 1 >= 128 : end.code != 0) std::abort();
        unlink(path.c_str());
        return 0;
    }
    if (d.user_first_name.size() > name_room || d.user_last_name.size() > name_room ||
        d.sysop_first_name.size() > name_room || d.sysop_last_name.size() > name_room ||
        d.bbs_name.size() > bbs_name_room)
        std::abort();
    if (d.minutes_left > d.max_minutes) std::abort();
    if (d.ansi_graphics != (d.graphics_mode >= 3)) std::abort();
    // Every format but DORINFO (whose graphics number is the file's own, + 1)
    // gives one of the five levels.
    const bool dorinfo =
        type == DropFileType::quick || type == DropFileType::rbbs || type == DropFileType::dorinfo1;
    if (!dorinfo && (d.graphics_mode < 1 || d.graphics_mode > 5)) std::abort();
    for (char c : d.user_first_name + d.user_last_name)
        if (c >= 'a' && c <= 'z') std::abort();
    unlink(path.c_str());
    return 0;
}
