// Multitasker detection and the release of time slices. On Linux the machine
// queries answer as a machine without DOS (class 0), and the idle call is a
// short wait on the line and the local keyboard.
#pragma once

void detect_multitasker();
void check_desqview_api();
// Gives spare time back while the door is idle.
void release_time_slice();
