#include "door/setup/command_options.h"

#include "door/setup/text_rules.h"

#include <string>

void apply_command_option(DoorState& d, std::string_view option) {
    if (option.size() < 2 || option[0] != '/') return;
    const std::string_view value = option.substr(2);
    switch (option[1]) {
    case 'B':
        d.locked_speed = number_of(value);
        break;
    case 'C':
        d.com_port = static_cast<uint8_t>(number_of(value));
        break;
    case 'F':
    case 'H':
        d.start_override = StartOverride::maintenance;
        break;
    case 'L':
        d.start_override = StartOverride::local_logon;
        break;
    case 'M':
        d.ctl_name_suffix = std::string(value.substr(0, suffix_room));
        break;
    case 'N':
        d.node = static_cast<uint8_t>(number_of(value));
        break;
    case 'P': {
        std::string dir(value);
        if (dir.empty() || dir.back() != '\\') dir += '\\';
        d.drop_file_dir = text_cut(dir, long_text_room);
        break;
    }
    case 'R':
        d.local_rip = true;
        break;
    case 'V':
        d.local_display_off = true;
        break;
    case 'W':
        d.dos5_network = true;
        break;
    case 'D': {
        // A negative number names no descriptor: the option is then void.
        const int32_t fd = number_of(value);
        d.socket_fd = fd >= 0 ? fd : -1;
        break;
    }
    case 'T': {
        // A port outside 1-65535 names no port: the option is then void.
        const int32_t port = number_of(value);
        d.connect_port = port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
        break;
    }
    case 'U':
        d.utf8_caller = d.utf8_option = true;
        break;
    default:
        break;
    }
}

void read_command_options(DoorState& d, const CommandLine& line) {
    for (int n = 1; n <= command_line_count(line); ++n)
        apply_command_option(d, text_upper(command_line_parameter(line, n)));
}

void read_command_options() {
    read_command_options(door_state, command_line);
}
