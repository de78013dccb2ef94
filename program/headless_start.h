// The start-up that the programs of this binary which show no screen (the
// caller log's recorder, the export) share: the door's own start-up up to its
// settings, with the program's own arguments read first. Nobody watches a
// screen, so a setup error ends the program at once with its line.
#pragma once

#include "program/program_options.h"
#include "door/setup/door_start.h"
#include "platform/descriptors.h"

#include <string>
#include <string_view>

// Surveys the descriptors before any file is opened (none of them may land on
// a closed 0, 1 or 2), reads the program's arguments with parse, then the
// control file and the door's options: the arguments that parse left over in
// request.door_arguments, read as the door reads them from its own command
// line. False when parse finds the arguments wrong: its reason and the usage
// are then on standard error, and the program ends with program_usage_exit.
template <typename Request>
bool headless_start(int argc, char** argv,
                    bool (*parse)(int argc, char** argv, Request& request, std::string& error),
                    std::string_view usage, Request& request) {
    descriptors_survey();
    std::string error;
    if (!parse(argc, argv, request, error)) {
        program_usage_error(error, usage);
        return false;
    }
    door_configure_headless(request.door_arguments, "VARNEL.CTL");
    return true;
}
