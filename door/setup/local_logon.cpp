// The local logon: no drop file, the sysop types the caller's name on the
// local keyboard. The wait for a key never spins and never outlives the
// sysop's terminal: with no terminal the answer is empty at once (the sysop's
// own name), so a door configured without a drop file cannot hang a node.
#include "door/setup/drop_file_readers.h"
#include "door/setup/drop_files.h"
#include "door/setup/text_rules.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "platform/sysop_terminal.h"
#include "platform/text_file.h"
#include "platform/pure/local_screen.h"

#include <poll.h>

namespace {

// How long one idle pass waits for the keyboard.
constexpr int key_idle_ms = 10;

constexpr uint8_t key_enter = 13;
constexpr uint8_t key_backspace = 8;

// The terminal behind the descriptor has gone (its reads would only end).
bool keyboard_hung_up(int fd) {
    pollfd check{fd, POLLIN, 0};
    return poll(&check, 1, 0) > 0 && (check.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// True when a key is ready; false when none can come: no sysop terminal (or
// it has gone), or a signal has arrived for the door to act on.
bool wait_for_local_key() {
    while (!keyboard_key_ready()) {
        if (signal_pending()) return false;
        const int fd = keyboard_input_fd();
        if (fd < 0) return false;
        if (keyboard_hung_up(fd)) return keyboard_key_ready();
        idle_wait(key_idle_ms);
    }
    return true;
}

void local_line(std::string_view text) {
    local_screen_write(local_screen, text);
    local_screen_line_end(local_screen);
}

void draw_logon_box() {
    const std::string rule(31, '\xC4');
    local_screen_line_end(local_screen);
    local_line("\xDA" + rule + "\xBF");
    local_line("\xB3          Local Logon          \xB3");
    local_line("\xC0" + rule + "\xD9");
    local_screen_line_end(local_screen);
}

} // namespace

std::string local_line_input() {
    std::string line;
    bool scan_code_next = false;
    sysop_terminal_refresh();
    while (wait_for_local_key()) {
        const uint8_t key = keyboard_read_key();
        if (scan_code_next) {
            scan_code_next = false;
        } else if (key == 0) {
            // A key without a character: its scan code follows and is dropped too.
            scan_code_next = true;
        } else if (key == key_enter) {
            break;
        } else if (key == key_backspace) {
            if (!line.empty()) {
                line.pop_back();
                local_screen_write(local_screen, "\b \b");
            }
        } else if (key >= 0x20 && line.size() < text_line_room) {
            line.push_back(static_cast<char>(key));
            local_screen_put(local_screen, key);
        }
        sysop_terminal_refresh();
    }
    local_screen_line_end(local_screen);
    sysop_terminal_refresh();
    return line;
}

void local_logon(DoorState& d, std::string_view first_parameter) {
    // The first parameter names the node; a number too large for one is refused.
    int64_t parameter = 0;
    if (!number_in_range(first_parameter, INT64_MIN, 255, parameter))
        fail_setup("Number out of range: the node " + std::string(first_parameter) +
                   " of the command line (at most 255)");
    if (parameter > 0) d.node = static_cast<uint8_t>(parameter);
    d.local_mode = true;

    draw_logon_box();
    local_line("Please enter your name below (or leave blank for " + d.sysop_first_name + " " +
               d.sysop_last_name + "):");
    local_screen_write(local_screen, ">");
    const std::string answer = local_line_input();
    if (answer.empty()) {
        d.user_first_name = text_cut(text_upper(d.sysop_first_name), name_room);
        d.user_last_name = text_cut(text_upper(d.sysop_last_name), name_room);
    } else {
        drop_set_user_name(d, text_upper(answer), " ");
        if (d.user_last_name.empty()) {
            local_line("Please enter your last name:");
            local_screen_write(local_screen, ">");
            d.user_last_name = text_cut(text_upper(local_line_input()), name_room);
        }
    }
    d.graphics_mode = 3;
    d.minutes_left = 120;
    d.security_level = 255;
}
