/*
 * Defines the one shared program state and the versioned program name.
 */
#include "model/program_state.h"

ProgramState program_state;

const char program_name_text[] = "\x1E\x1F\x1E\x1F Varnel V" VARNEL_VERSION " \x1F\x1E\x1F\x1E";
