// Text and colour output to the caller and the local screen. Each operation
// sends CP437 bytes and ANSI sequences to the caller (unless local_mode) and
// draws the same picture on the local screen model (unless local_display_off).
// The only supervision on this path is the carrier check in remote_send, and
// its exit, carrier_lost. The colours are the console context's output record.
#pragma once

#include <cstdint>
#include <string_view>

void door_write(std::string_view text);
// A text whose caller's form is not made from its CP437 bytes (a board's own
// UTF-8 words, letters CP437 lacks included): the local screen and a CP437
// caller get cp437, a UTF-8 caller (/U) gets utf8. utf8 holds no control and
// one character, drawn in one column, for each CP437 byte (or for the first
// ones, where the caller's form is cut), so that both take the same columns;
// the local cursor moves by the CP437 bytes.
void door_write_with_utf8(std::string_view cp437, std::string_view utf8);
void door_write_line(std::string_view text);
void door_set_foreground(uint8_t colour);
void door_set_background(uint8_t colour);
void door_set_colours(uint8_t foreground, uint8_t background);
// Takes the caller's terminal to show its default colours, light grey on
// black, and sends nothing: the colours of a terminal whose screen the door
// has just begun.
void door_assume_default_colours();
void door_goto(int x, int y);
void door_clear_screen();
void door_clear_eol();

// All remote output: the carrier check, then the bytes into the send queue.
void remote_send(std::string_view bytes);
// The caller's line is gone: a note on the local screen, then the door ends
// (exit code 0). The key wait and a SIGHUP come here too.
[[noreturn]] void carrier_lost();
// All local colour changes; they take effect only with local_colour.
void local_set_fore(uint8_t colour);
void local_set_back(uint8_t colour);

// The picture drawn on the local screen while the local display is off.
void local_screen_notice();

// The door's output as a picture on a fresh local screen alone: no caller on
// a line, the local display on and in colour whatever MONO asks of the
// sysop's screen, and the colours light grey on black on both sides. A
// program that draws the door's screen into a file (the export) starts here.
void door_output_local_picture();
