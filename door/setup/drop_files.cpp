// Placeholder until the drop-file readers land: only the maintenance call and
// a local logon that takes the sysop's name.
#include "door/setup/drop_files.h"

#include "door/setup/setup_error.h"
#include "door/setup/text_rules.h"
#include "platform/process.h"

void read_drop_file(DropFileType type) {
    DoorState& d = door_state;
    d.connect_speed = 0;
    d.local_mode = true;
    d.minutes_left = 120;
    d.graphics_mode = 3;
    if (type == DropFileType::maintenance) {
        d.user_first_name = "SYSTEM";
        d.user_last_name = "MAINTENANCE";
    } else {
        d.user_first_name = text_upper(d.sysop_first_name);
        d.user_last_name = text_upper(d.sysop_last_name);
        d.security_level = 255;
    }
    d.ansi_graphics = d.graphics_mode >= 3;
}

std::string node_suffix(int n) {
    if (n >= 10 && n <= 35) return std::string(1, static_cast<char>('A' + n - 10));
    return std::to_string(n);
}

SplitName split_name(std::string_view text, std::string_view separators) {
    SplitName name;
    bool in_last = false;
    for (char c : text) {
        if (!in_last && separators.find(c) != std::string_view::npos)
            in_last = true;
        else if (in_last && separators.find(c) != std::string_view::npos)
            continue;
        else
            (in_last ? name.last : name.first).push_back(c);
    }
    return name;
}

void fail_setup(std::string_view text) {
    report_setup_error(text);
    program_exit(0);
}
