#include "platform/pure/shown_picture.h"

#include "platform/pure/terminal_render.h"

std::string shown_picture_advance(ShownPicture& picture, const LocalScreen& wanted,
                                  std::string_view restart) {
    // Nothing has changed since the last frame: no work at all.
    if (picture.known && picture.shown.changes == wanted.changes) return {};
    std::string bytes;
    if (!picture.known) bytes = restart;
    bytes += terminal_render(picture.known ? &picture.shown : nullptr, wanted);
    picture.shown = wanted; // with no bytes, the same picture at the new count
    picture.known = true;
    return bytes;
}

void shown_picture_forget(ShownPicture& picture) {
    picture.known = false;
}
