// Placeholder until the line drivers land: every line is the no-line driver.
#include "platform/line_drivers.h"

const LineDriver* line_stdio(bool) { return &no_line_driver; }
const LineDriver* line_tty_device(const std::string&, bool) { return &no_line_driver; }
const LineDriver* line_tty_fd(int) { return &no_line_driver; }
const LineDriver* line_socket(int, bool) { return &no_line_driver; }
void line_restore_all() {}
