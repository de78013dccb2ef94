// A machine that answers the multitasker queries as the test says and
// records every query and idle call it receives, in order.
#pragma once

#include "platform/machine.h"

#include <string>

struct FakeMachineAnswers {
    DosVersion dos{6, 22};
    uint8_t desqview_al = 0xFF;
    uint8_t windows_al = 0x00;
    uint16_t true_bx = 0x1606;
};

extern FakeMachineAnswers fake_machine_answers;
extern std::string fake_machine_calls; // "dos dv win true" queries, "pause 2f 28" idle calls
extern int fake_machine_idle_ms;       // the milliseconds of the last idle call, -1 before one
extern const MachineQueries fake_machine;
