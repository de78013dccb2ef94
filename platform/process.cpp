#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

bool program_exit_throws = false;
int program_exit_code = -1;

void program_run_exit_handlers() {
    // A handler that ends the program again from inside the chain must not run
    // the same handler twice: each is taken off the head before it runs.
    while (ExitHandler handler = platform_callbacks.exit_handler) {
        platform_callbacks.exit_handler = nullptr;
        handler();
    }
}

void program_exit(int code) {
    program_exit_code = code;
    program_run_exit_handlers();
    std::fflush(stdout);
    std::fflush(stderr);
    if (program_exit_throws) throw ProgramExit{code};
    std::exit(code);
}
