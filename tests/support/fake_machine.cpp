/*
 * Answers each query from one settable record and adds a short word per call to a shared string,
 * so a test can compare a whole sequence of calls as one text.
 */
#include "tests/support/fake_machine.h"

FakeMachineAnswers fake_machine_answers;
std::string fake_machine_calls;
int fake_machine_idle_ms = -1;

namespace {

// The space goes in only before later words: a DOS query and then a Windows query give "dos win",
// with no blank at either end.
void note(const char* call) {
    if (!fake_machine_calls.empty()) fake_machine_calls += ' ';
    fake_machine_calls += call;
}

DosVersion dos_version() {
    note("dos");
    return fake_machine_answers.dos;
}

uint8_t desqview_check() {
    note("dv");
    return fake_machine_answers.desqview_al;
}

uint8_t windows_check() {
    note("win");
    return fake_machine_answers.windows_al;
}

uint16_t true_dos_version() {
    note("true");
    return fake_machine_answers.true_bx;
}

void desqview_pause(int ms) {
    note("pause");
    fake_machine_idle_ms = ms;
}
void release_slice(int ms) {
    note("2f");
    fake_machine_idle_ms = ms;
}
void dos_idle(int ms) {
    note("28");
    fake_machine_idle_ms = ms;
}

const DosIdleCalls idle_calls = {desqview_pause, release_slice, dos_idle};

} // namespace

const MachineQueries fake_machine = {dos_version, desqview_check, windows_check, true_dos_version,
                                     &idle_calls};
