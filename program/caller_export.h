// varnel --export ans|json|html [--output FILE] [--mode MODE] [--board BOARD]
// [door options]: the door's
// last callers for a board's menus and web site. It reads the control file
// and the callers exactly as the door does, draws the title frame and the
// rows onto a local screen model with no line, no terminal, no monitor and
// no pauses, and writes that picture as an ANSI file (with its SAUCE record)
// or an HTML page, or the rows as JSON: on standard output, or replacing
// FILE at one go. The ANSI file is made for the board that shows it (from
// CALLERS, or --board): no caller's text carries a board's code into it.
// A failure is one line on standard error and a code that is not 0: 1 for
// wrong arguments, else the file layer's number.
#pragma once

#include "program/export_formats.h"
#include "callers/caller_sources.h"
#include "door/state/door_state.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ExportFormat : uint8_t { ans, json, html };

struct ExportRequest {
    ExportFormat format = ExportFormat::ans;
    std::string output;                      // empty: standard output
    unsigned mode = 0644;                    // of a new --output file
    bool board_given = false;                // --board: else the board of CALLERS
    const CallerSource* board = nullptr;     // the source of --board's name
    std::vector<std::string> door_arguments; // every other argument, in order
};

// The program was started for an export: its first argument is --export.
bool caller_export_wanted(int argc, char** argv);

// Reads the export's arguments (argv[1] is --export); false, with the
// reason, when they are not right.
bool caller_export_parse(int argc, char** argv, ExportRequest& request, std::string& error);

// The door's screen once the rows are in, drawn from the settings and
// callers already read (door_configure, read_callers) with show_local as
// /SL; the rows it shows go to shown, oldest first, as read. board_safe:
// the callers' texts on the screen have their board codes' look-alikes.
void caller_export_draw(bool show_local, bool board_safe, LocalScreen& screen,
                        std::vector<CallerRow>& shown);

// How the board that the export is for shows an ANSI file: WWIV prints its
// files past the end-of-file byte (so no SAUCE record) and counts lines;
// LOWGLYPHS OFF leaves no byte below 20h but ESC, CR and LF.
void caller_export_board_facts(const CallerSource& board, bool low_glyphs, ExportFacts& facts);

// The file of the format.
std::string caller_export_bytes(ExportFormat format, const LocalScreen& screen,
                                const std::vector<CallerRow>& shown, const ExportFacts& facts);

// The whole run; returns or ends the program with its exit code.
int caller_export_main(int argc, char** argv);
