/*
 * Holds the program's one shared state and steps its row and banner counters.
 */
#include "rows/program_state.h"

ProgramState program_state;

// From the initial 6, the first call returns 8.
int next_caller_row(ProgramState& state) {
    ++state.row_counter;
    return state.row_counter + 1;
}

void next_banner_frame(ProgramState& state) {
    ++state.banner_frame;
    if (state.banner_frame == state.banner_frame_count + 1) state.banner_frame = 1;
}

const char program_name_text[] = "\x1E\x1F\x1E\x1F Varnel V" VARNEL_VERSION " \x1F\x1E\x1F\x1E";
