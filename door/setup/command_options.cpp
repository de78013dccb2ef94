#include "door/setup/command_options.h"

#include "door/setup/text_rules.h"

#include <string>

namespace {

// The option's number into a field whose range is min..max (no number
// gives 0); false outside it.
template <typename Field>
bool set_number(Field& field, std::string_view value, int64_t min, int64_t max) {
    int64_t number = 0;
    if (!number_in_range(value, min, max, number)) return false;
    field = static_cast<Field>(number);
    return true;
}

} // namespace

bool apply_command_option(DoorState& d, std::string_view option) {
    if (option.size() < 2 || option[0] != '/') return true;
    const std::string_view value = option.substr(2);
    switch (option[1]) {
    case 'B':
        return set_number(d.locked_speed, value, 0, INT32_MAX);
    case 'C':
        return set_number(d.com_port, value, 0, 255);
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
        return set_number(d.node, value, 0, 255);
    case 'P': {
        // Kept whole: a cut directory would be another one.
        std::string dir(value);
        if (dir.empty() || dir.back() != '\\') dir += '\\';
        d.drop_file_dir = dir;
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
    return true;
}

std::string read_command_options(DoorState& d, const CommandLine& line) {
    std::string bad;
    for (int n = 1; n <= command_line_count(line); ++n) {
        const std::string option = text_upper(command_line_parameter(line, n));
        if (!apply_command_option(d, option) && bad.empty()) bad = option;
    }
    return bad;
}

std::string read_command_options() {
    return read_command_options(door_state, command_line);
}
