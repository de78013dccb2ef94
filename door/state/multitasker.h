// Multitasker detection and the release of time slices. The classification
// works on the answers of a record of machine queries; on Linux they answer
// as a machine without DOS (class 0), and the idle call is a wait on the line
// and the local keyboard.
#pragma once

#include "platform/machine.h"

#include <cstdint>

// The classes of door_state.multitasker.
constexpr uint8_t multitasker_none = 0;
constexpr uint8_t multitasker_desqview = 1;
constexpr uint8_t multitasker_windows = 2;
constexpr uint8_t multitasker_os2 = 3;
constexpr uint8_t multitasker_windows_nt = 4;
constexpr uint8_t multitasker_dos5_network = 5;
constexpr uint8_t multitasker_dos5 = 6;

// The class the machine's answers give: never 6 (door start-up turns 5 into
// 6 unless the option /W is set).
uint8_t multitasker_class(const MachineQueries& machine);
// The line door start-up shows for a class ("No Multiplexer Detected" ...).
const char* multitasker_line(uint8_t multitasker);

// Sets door_state.multitasker; runs once at program start and writes nothing.
void detect_multitasker();
// Sets door_state.dv_api_present from the DESQview installation check.
void check_desqview_api();

// Gives spare time back while the door is idle, then acts on a signal that
// arrived meanwhile. idle_ms bounds how long the door has nothing to do: on
// Linux the door sleeps until input comes or that time is up
// (machine_idle_ms when not given), so that a door waiting for a key uses no
// processor time and still sees the key at once. A machine with DOS idle
// calls is given the one that the class honours instead.
void release_time_slice();
void release_time_slice(int idle_ms);
void release_time_slice_on(const DosIdleCalls& dos, uint8_t multitasker, bool dv_api_present,
                           int idle_ms = machine_idle_ms);
