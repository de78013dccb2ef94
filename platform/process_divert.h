// In a child process that does a piece of work for the door, where its log
// lines and its fatal report go in place of the door's log and exit: the
// child hands them to the parent, which writes them as its own. The child
// installs both at once, first thing; a member left null is written as usual.
#pragma once

#include "platform/door_log.h"

#include <string_view>

struct ProcessDivert {
    // Every line the door's log would get goes here instead, never to the log.
    void (*log)(DoorLogEvent event, std::string_view text) = nullptr;
    // A fatal report goes here with its parts, and the child then ends with
    // _exit(dos_error), running none of the door's exit handlers.
    void (*fatal)(int dos_error, std::string_view text, std::string_view file,
                  std::string_view doing) = nullptr;
};

// Installs divert for the rest of the process; {} ends it.
void process_divert(const ProcessDivert& divert);
// What is installed.
const ProcessDivert& process_diverted();
