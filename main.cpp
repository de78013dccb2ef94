#include "monitor_viewer/monitor_viewer.h"
#include "program/caller_export.h"
#include "program/program_flow.h"
#include "program/program_options.h"
#include "program/recorder.h"

int main(int argc, char** argv) {
    // The sysop's viewer of a running door is a program of its own: it needs
    // no board, so it is looked for before anything else.
    if (monitor_viewer_wanted(argc, argv)) return monitor_viewer_main(argc, argv);
    // The BBS's logon and logoff events keep the caller log with the recorder.
    if (recorder_wanted(argc, argv)) return recorder_main(argc, argv);
    // The last callers as a file for the board's menus and web site.
    if (caller_export_wanted(argc, argv)) return caller_export_main(argc, argv);
    // --help, --version and unknown "--" words; after the programs above,
    // whose own words those are.
    if (program_options_wanted(argc, argv)) return program_options_main(argc, argv);
    program_main(argc, argv);
}
