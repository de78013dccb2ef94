// The caller's line that the settings name, in their order.
#include "door/setup/line_choice.h"

#include "platform/line_connect.h"
#include "platform/line_drivers.h"

// The order of the tests is the order of precedence: a socket wins even when a tty or FOSSIL is
// set as well. Descriptors are tested with >= 0 because 0 is a valid one, whereas port 0 means
// none.
LineChoice door_line_choice(const DoorState& d) {
    LineChoice choice;
    choice.telnet = d.telnet;
    if (d.socket_fd >= 0) {
        choice.kind = LineKind::socket;
        choice.fd = d.socket_fd;
    } else if (d.tty_fd >= 0) {
        choice.kind = LineKind::tty_fd;
        choice.fd = d.tty_fd;
    } else if (d.connect_port != 0) {
        choice.kind = LineKind::connect_back;
        choice.port = d.connect_port;
        // Overrides the setting copied above, so a connection back never carries telnet.
        choice.telnet = false;
    } else if (d.use_fossil) {
        choice.kind = LineKind::stdio;
        choice.driver = LinePortDriver::fossil;
        choice.preset = d.fossil_preset;
    } else {
        choice.kind = LineKind::tty;
        choice.driver = d.use_digi ? LinePortDriver::digi : LinePortDriver::uart;
        choice.keep_speed = d.use_digi;
        choice.device = d.com_device.empty() ? line_com_device(d.com_port) : d.com_device;
    }
    return choice;
}

const LineDriver* door_line_driver(const LineChoice& choice) {
    switch (choice.kind) {
    case LineKind::socket:
        return line_socket(choice.fd, choice.telnet);
    case LineKind::stdio:
        return line_stdio(choice.preset);
    case LineKind::tty_fd:
        return line_tty_fd(choice.fd);
    case LineKind::connect_back:
        return line_connect_back(choice.port);
    case LineKind::tty:
        // Leaves the switch instead of returning, so a value without a case also ends at the tty
        // device and the function returns a driver on every path.
        break;
    }
    return line_tty_device(choice.device, choice.keep_speed);
}
