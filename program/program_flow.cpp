#include "program/program_flow.h"

#include "program/caller_source.h"
#include "program/local_switch.h"
#include "program/random_seed.h"
#include "screens/banners.h"
#include "screens/caller_rows.h"
#include "screens/closing.h"
#include "screens/title_frame.h"
#include "callers/caller_log.h"
#include "rows/program_state.h"
#include "door/setup/command_line.h"
#include "door/setup/door_start.h"
#include "door/console/console_input.h"
#include "door/state/door_state.h"
#include "door/state/multitasker.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/door_log.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/pure/local_screen.h"

#include <cstdlib>
#include <random>

namespace {

std::minstd_rand random_generator;

// A uniform draw 0..n-1.
int random_below(int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random_generator);
}

// A local call with no sysop terminal has nobody who could ever press a key:
// the banner wait would hold the node for good, so it ends after its step.
bool nobody_can_press_a_key() {
    return door_state.local_mode && keyboard_input_fd() < 0;
}

} // namespace

void program_start() {
    TimeOfDay now = clock_time_of_day();
    random_generator.seed(random_seed_of(now));
    program_state.banner_style = static_cast<int16_t>(1 + random_below(6));
    program_state.banner_frame_count = banner_frame_count_of(program_state.banner_style);
    door_state.program_name = program_name_text;
}

void wait_at_banner(ProgramState& state) {
    // At least one banner step runs before the first test; the key is not read
    // here. The wait keeps the call: the status line and the time limit, and
    // the sysop's function keys carried out as they are pressed, so that a
    // caller who never types cannot hold the node past the time limit.
    do {
        banner_step(state);
        door_watch_call();
    } while (!door_key_ready() && !nobody_can_press_a_key());
}

void program_main(int argc, char** argv) {
    // Before any file is opened: the descriptors the BBS passed are noted,
    // and none of the door's own files may land on a closed 0, 1 or 2.
    descriptors_survey();
    // The door layer's modules initialise.
    command_line_save(argc, argv);
    signals_install();
    detect_multitasker();
    program_start();
    // The settings come first: they say where the callers come from. The
    // callers are read before anything reaches the caller, so that a board
    // whose log cannot be read ends the door with nothing sent.
    door_configure("VARNEL.CTL");
    CallerLog caller_log = read_callers(program_state.caller_rows);
    door_start_call();

    draw_title_frame();
    program_state.show_local_calls = scan_local_switch(argc, argv);
    draw_caller_rows(program_state);
    wait_at_banner(program_state);
    play_closing_sequence();

    close_caller_log(caller_log);
    // The key that ended the wait and any typed during the closing. The first
    // read also draws the status line and checks the time limit; a sysop key
    // among them is carried out here.
    while (door_key_ready())
        door_read_key();
    program_exit(0);
}
