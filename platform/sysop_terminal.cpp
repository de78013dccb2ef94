// Placeholder until the renderer lands: no sysop terminal.
#include "platform/sysop_terminal.h"

bool sysop_terminal_open(int, int) { return false; }
bool sysop_terminal_present() { return false; }
void sysop_terminal_refresh() {}
void sysop_terminal_restore() {}
int sysop_terminal_input_fd() { return -1; }
