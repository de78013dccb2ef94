/*
 * Sorts a machine's answers into a multitasker class and picks the idle call that suits it.
 * Detection leaves the class in door_state, where release_time_slice reads it on each call. The
 * DESQview flag is set separately by check_desqview_api, and without it the DESQview class makes
 * no pause call.
 */
#include "door/state/multitasker.h"

#include "door/state/door_state.h"
#include "platform/idle.h"
#include "platform/signals.h"

namespace {

// DOS sessions under OS/2 report major version 10 for 1.x and 20 from 2.0 on.
bool is_os2(DosVersion version) {
    return version.major == 10 || version.major == 20;
}
bool desqview_answers(const MachineQueries& m) {
    return m.desqview_check() != 0xFF;
}

bool windows_enhanced(uint8_t al) {
    return al != 0x00 && al != 0x01 && al != 0x80 && al != 0xFF;
}

} // namespace

uint8_t multitasker_class(const MachineQueries& m) {
    const DosVersion version = m.dos_version();
    const bool os2 = is_os2(version);
    // Short-circuiting means a query is made only while no earlier system has been recognised.
    const bool desqview = !os2 && desqview_answers(m);
    const bool windows = !os2 && !desqview && windows_enhanced(m.windows_check());
    bool windows_nt = false;
    bool dos5 = false;
    if (!os2 && !desqview && !windows && version.major >= 5 && version.major <= 9) {
        const uint16_t true_version = m.true_dos_version();
        windows_nt = true_version == 0x3205; // true version 5.50
        // The low byte is the major version, so 3205h passes here too; testing windows_nt first
        // below keeps NT from being reported as DOS 5.
        dos5 = (true_version & 0xFF) >= 5;
    }
    if (desqview) return multitasker_desqview;
    if (windows) return multitasker_windows;
    if (os2) return multitasker_os2;
    if (windows_nt) return multitasker_windows_nt;
    if (dos5) return multitasker_dos5_network;
    return multitasker_none;
}

const char* multitasker_line(uint8_t multitasker) {
    static const char* const lines[] = {
        "No Multiplexer Detected", "DESQview Detected", "Windows 3.xx Detected",
        "OS/2 Detected",           "Win/NT Detected",   "Dos 5.0 with Network Detected",
        "Dos 5.0+ Detected",
    };
    // A class beyond the table gets the text of class 0 instead of an index past its end.
    return multitasker < 7 ? lines[multitasker] : lines[0];
}

void detect_multitasker() {
    door_state.multitasker = multitasker_class(machine_current());
}

void check_desqview_api() {
    door_state.dv_api_present = desqview_answers(machine_current());
}

void release_time_slice_on(const DosIdleCalls& dos, uint8_t multitasker, bool dv_api_present,
                           int idle_ms) {
    switch (multitasker) {
    case multitasker_desqview:
        if (dv_api_present) dos.desqview_pause(idle_ms);
        break;
    case multitasker_windows:
    case multitasker_windows_nt:
    case multitasker_dos5_network:
        dos.release_slice(idle_ms);
        break;
    case multitasker_os2:
        dos.release_slice(idle_ms);
        dos.dos_idle(0); // the slice is given up already
        break;
    // Classes 0 and 6, and unknown values, take the plain DOS idle call.
    default:
        dos.dos_idle(idle_ms);
    }
}

void release_time_slice() {
    release_time_slice(machine_idle_ms);
}

void release_time_slice(int idle_ms) {
    // A null idle_calls selects the wait on line and keyboard; the stored class then plays no
    // part.
    const DosIdleCalls* dos = machine_current().idle_calls;
    if (dos != nullptr)
        release_time_slice_on(*dos, door_state.multitasker, door_state.dv_api_present, idle_ms);
    else
        idle_wait(idle_ms); // sleeps until a byte on the line or a key comes, or idle_ms pass
    signals_act();
}
