// The control file's CALLERS words and the callers layer's table of sources
// are kept apart by the layers: every source of the table must be a word the
// control file takes, or a new board's row would be refused as a bad line.
#include "tests/unit/door/setup/setup_fixture.h"
#include "callers/caller_sources.h"
#include "door/setup/control_file.h"
#include "door/state/door_state.h"

namespace {

class CallerSourceWords : public SetupTest {};

TEST_F(CallerSourceWords, EverySourceOfTheTableIsACallersWord) {
    for (const CallerSource& source : caller_sources()) {
        SCOPED_TRACE(source.name);
        fakes_install();
        write_file("VARNEL.CTL", std::string("CALLERS ") + source.name + " boards/here\r\n");
        read_control_file("VARNEL.CTL");
        EXPECT_EQ(door_state.caller_source, source.name);
        EXPECT_EQ(caller_source_named(door_state.caller_source), &source);
    }
}

} // namespace
