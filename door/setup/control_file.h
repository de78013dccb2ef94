// The control file: keyword lines in which the sysop describes the board, the
// drop file the BBS writes, the line and a few display choices. Lines follow
// the text-line rule; a line is skipped when its first or second character
// is ";" or it holds no word. A word is a run of bytes other than the blank
// (a tab is an ordinary byte). Keywords and their values are compared in
// upper case; a later line overrides an earlier one; unknown keywords are
// ignored without a message.
#pragma once

#include <string>
#include <string_view>

// The longest piece taken from a line.
constexpr std::size_t control_piece_room = 80;

// Word n (1, 2 or 3) of the line, in upper case; empty if there is none.
std::string control_word(std::string_view line, int n);
// Everything after the first word, blanks around it removed, case kept.
std::string control_rest(std::string_view line);
// A comment line: its first or its second character is ";".
bool control_is_comment(std::string_view line);
// The file name with the suffix put between the base name and the extension:
// "VARNEL.CTL" with the suffix "2" is "VARNEL2.CTL".
std::string control_file_name_with_suffix(std::string_view name, std::string_view suffix);

// The name tried when the control file cannot be opened: in the current
// directory, without the suffix.
constexpr const char* control_fallback_name = "zezura.ctl";

// Gives door_state's settings their defaults, reads the door's command-line
// options, reads the file and applies the start override; then the door's
// log opens and the sysop's terminal is taken where the settings allow.
// Ends the program on a value it cannot take ("Invalid parameter", exit code
// 0, once the whole file has been looked at), when no control file can be
// opened (error 104), or on a read error (its number).
void read_control_file(std::string_view control_file_name);
