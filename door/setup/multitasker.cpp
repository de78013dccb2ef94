// Placeholder until the multitasker module lands.
#include "door/setup/multitasker.h"

void detect_multitasker() {}
void check_desqview_api() {}
void release_time_slice() {}
