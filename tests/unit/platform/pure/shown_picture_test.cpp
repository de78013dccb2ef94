// What a viewer is known to show: a frame only when the picture changed, the
// difference while the picture is known, and every cell after restart once it
// is not.
#include "platform/pure/shown_picture.h"

#include "platform/pure/terminal_render.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownPicture, SendsTheWholePictureFirstThenOnlyWhatChanged) {
    LocalScreen screen;
    local_screen_write(screen, "Varnel");
    ShownPicture picture;
    const std::string first = shown_picture_advance(picture, screen, terminal_take_sequence);
    EXPECT_EQ(first, std::string(terminal_take_sequence) + terminal_render(nullptr, screen));
    EXPECT_EQ(shown_picture_advance(picture, screen, terminal_take_sequence), "");

    const LocalScreen before = screen;
    local_screen_write(screen, " Node 1");
    EXPECT_EQ(shown_picture_advance(picture, screen, terminal_take_sequence),
              terminal_render(&before, screen));
    EXPECT_EQ(picture.shown.changes, screen.changes);
}

TEST(ShownPicture, AForgottenPictureIsDrawnWholeAgain) {
    LocalScreen screen;
    local_screen_write(screen, "caller");
    ShownPicture picture;
    shown_picture_advance(picture, screen);
    shown_picture_forget(picture);
    EXPECT_EQ(shown_picture_advance(picture, screen), terminal_render(nullptr, screen));
    shown_picture_forget(picture);
    EXPECT_EQ(shown_picture_advance(picture, screen, "\x1b[0m"),
              "\x1b[0m" + terminal_render(nullptr, screen));
}

} // namespace
