#include "model/program_state.h"

ProgramState program_state;

const char program_name_text[] = "\x1E\x1F\x1E\x1F Varnel V1.00 \x1F\x1E\x1F\x1E";
