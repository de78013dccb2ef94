// What a viewer of the local screen (the sysop's terminal, the monitor) is
// known to show, and the frame that brings it up to date: the renderer's
// difference from the picture shown, or every cell once the picture is
// unknown (at the start, after a frame the viewer did not take whole, on a
// redraw). A viewer that falls behind skips frames: the next frame it takes
// carries every change since the picture it shows.
#pragma once

#include "platform/pure/local_screen.h"

#include <string>
#include <string_view>

struct ShownPicture {
    bool known = false; // shown is what the viewer shows
    LocalScreen shown;
};

// The bytes that take the viewer from its picture to wanted, which then
// counts as shown; empty when nothing has changed since the picture it shows.
// An unknown picture gets every cell, after restart (the bytes that put a
// terminal in a known state, where the viewer needs them).
std::string shown_picture_advance(ShownPicture& picture, const LocalScreen& wanted,
                                  std::string_view restart = {});
// The viewer did not take the last frame whole, or asks for the whole
// picture: the next frame draws every cell.
void shown_picture_forget(ShownPicture& picture);
