// The multitasker classes from each environment's answers, and the idle call
// each class makes.
#include "door/state/multitasker.h"
#include "tests/support/fake_machine.h"
#include "door/state/door_state.h"

#include <gtest/gtest.h>

namespace {

// Table-driven checks of how a multitasker class is picked from a machine's answers, and of what
// is then done with that class. Each environment row sets the shared fake machine's answers, and
// the queries it records are compared with the row's text, so the order of detection is tested as
// well as its result. Later tests take classes straight to their display line and idle call,
// without detection.
struct Environment {
    const char* name;
    // In order: DOS version as major and minor, the DESQview answer, AL of the Windows check, and
    // the true DOS version with its major in the low byte. 0x1606 is thus major 6, minor 22.
    FakeMachineAnswers answers;
    uint8_t expected;
    // Detection stops at the first answer that settles the class: major 10 or 20 ends after "dos",
    // while "true" is reached only from major 5 up.
    const char* queries; // the queries asked, in order
};

TEST(Multitasker, ClassOfEachEnvironment) {
    const Environment environments[] = {
        {"OS/2 1.x", {{10, 0}, 0x00, 0x03, 0}, multitasker_os2, "dos"},
        {"OS/2 2.x", {{20, 10}, 0x00, 0x03, 0}, multitasker_os2, "dos"},
        {"DESQview", {{5, 0}, 0x02, 0x03, 0}, multitasker_desqview, "dos dv"},
        {"DESQview under DOS 4", {{4, 0}, 0x00, 0xFF, 0}, multitasker_desqview, "dos dv"},
        {"Windows enhanced mode", {{5, 0}, 0xFF, 0x03, 0}, multitasker_windows, "dos dv win"},
        {"Windows check AL 00h", {{4, 0}, 0xFF, 0x00, 0}, multitasker_none, "dos dv win"},
        {"Windows check AL 01h", {{4, 0}, 0xFF, 0x01, 0}, multitasker_none, "dos dv win"},
        {"Windows check AL 80h", {{4, 0}, 0xFF, 0x80, 0}, multitasker_none, "dos dv win"},
        {"Windows check AL FFh", {{4, 0}, 0xFF, 0xFF, 0}, multitasker_none, "dos dv win"},
        {"Windows NT", {{5, 0}, 0xFF, 0x00, 0x3205}, multitasker_windows_nt, "dos dv win true"},
        {"DOS 5", {{5, 0}, 0xFF, 0x00, 0x0005}, multitasker_dos5_network, "dos dv win true"},
        {"DOS 6.22", {{6, 22}, 0xFF, 0x80, 0x1606}, multitasker_dos5_network, "dos dv win true"},
        {"DOS 7 that says its true major is 4",
         {{7, 0}, 0xFF, 0x00, 0x0004},
         multitasker_none,
         "dos dv win true"},
        {"DOS 4", {{4, 0}, 0xFF, 0x00, 0x0005}, multitasker_none, "dos dv win"},
        {"DOS 10 is OS/2, not DOS", {{10, 0}, 0xFF, 0x00, 0x0A00}, multitasker_os2, "dos"},
        {"no DOS (Linux)", {{0, 0}, 0xFF, 0x00, 0}, multitasker_none, "dos dv win"},
    };
    for (const Environment& e : environments) {
        SCOPED_TRACE(e.name);
        fake_machine_answers = e.answers;
        // The record is global and grows with each call, so without this a row would also see the
        // queries of the rows before it.
        fake_machine_calls.clear();
        EXPECT_EQ(multitasker_class(fake_machine), e.expected);
        EXPECT_EQ(fake_machine_calls, e.queries);
    }
}

TEST(Multitasker, LinuxAnswersAsAMachineWithoutDos) {
    EXPECT_EQ(multitasker_class(linux_machine), multitasker_none);
    // The two calls below write the global door_state. The EXPECT checks don't leave the test on
    // failure, so the restore at the end is still reached.
    DoorState saved = door_state;
    detect_multitasker();
    check_desqview_api();
    EXPECT_EQ(door_state.multitasker, multitasker_none);
    EXPECT_FALSE(door_state.dv_api_present);
    EXPECT_STREQ(multitasker_line(door_state.multitasker), "No Multiplexer Detected");
    door_state = saved;
}

TEST(Multitasker, LinesOfTheClasses) {
    // Indexed by class value, so the order here must follow the class numbers.
    const char* const lines[] = {"No Multiplexer Detected", "DESQview Detected",
                                 "Windows 3.xx Detected",   "OS/2 Detected",
                                 "Win/NT Detected",         "Dos 5.0 with Network Detected",
                                 "Dos 5.0+ Detected"};
    for (uint8_t c = 0; c < 7; ++c)
        EXPECT_STREQ(multitasker_line(c), lines[c]);
}

TEST(Multitasker, IdleCallOfEachClass) {
    const struct {
        uint8_t multitasker;
        bool dv_api_present;
        const char* calls;
    } cases[] = {
        {multitasker_none, false, "28"},       {multitasker_desqview, true, "pause"},
        {multitasker_desqview, false, ""}, // DESQview without its API: nothing is done
        {multitasker_windows, false, "2f"},    {multitasker_os2, false, "2f 28"},
        {multitasker_windows_nt, false, "2f"}, {multitasker_dos5_network, false, "2f"},
        {multitasker_dos5, false, "28"},       {9, false, "28"},
    };
    // Class 9 has no line in the table above; it gets the same idle call as no multitasker, "28".
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.multitasker));
        fake_machine_calls.clear();
        release_time_slice_on(*fake_machine.idle_calls, c.multitasker, c.dv_api_present);
        EXPECT_EQ(fake_machine_calls, c.calls);
    }
}

} // namespace
