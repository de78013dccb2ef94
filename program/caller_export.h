// varnel --export ans|json|html [--output FILE] [door options]: the door's
// last callers for a board's menus and web site. It reads the control file
// and the callers exactly as the door does, draws the title frame and the
// rows onto a local screen model with no line, no terminal, no monitor and
// no pauses, and writes that picture as an ANSI file (with its SAUCE record)
// or an HTML page, or the rows as JSON: on standard output, or replacing
// FILE at one go. A failure is one line on standard error and a code that is
// not 0: the file layer's number, or 1 for its own.
#pragma once

#include "program/export_formats.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ExportFormat : uint8_t { ans, json, html };

struct ExportRequest {
    ExportFormat format = ExportFormat::ans;
    std::string output;                      // empty: standard output
    std::vector<std::string> door_arguments; // every other argument, in order
};

// The program was started for an export: its first argument is --export.
bool caller_export_wanted(int argc, char** argv);

// Reads the export's arguments (argv[1] is --export); false, with the
// reason, when they are not right.
bool caller_export_parse(int argc, char** argv, ExportRequest& request, std::string& error);

// The door's screen once the rows are in, drawn from the settings and
// callers already read (door_configure, read_callers) with show_local as
// /SL; the rows it shows go to shown, oldest first.
void caller_export_draw(bool show_local, LocalScreen& screen, std::vector<CallerRow>& shown);

// The file of the format.
std::string caller_export_bytes(ExportFormat format, const LocalScreen& screen,
                                const std::vector<CallerRow>& shown, const ExportFacts& facts);

// The whole run; returns or ends the program with its exit code.
int caller_export_main(int argc, char** argv);
