// The chat window. The caller types yellow, the sysop light cyan; a line
// breaks when the cursor passes column 75, carrying the unfinished word over.
#include "door/console/sysop_chat.h"

#include "door/console/console_output.h"
#include "door/state/door_state.h"
#include "platform/pure/local_screen.h"

#include <string_view>

namespace {

constexpr int chat_last_column = 75; // a chat line breaks when the cursor passes it

constexpr std::string_view chat_header = " The SYSOP wants to chat with you.       [ESC] to exit.";
constexpr std::string_view chat_prompt = "\xAF"; // the chat's line mark

} // namespace

void clear_rows(int column, int first, int last) {
    for (int row = first; row <= last; ++row) {
        door_goto(column, row);
        door_clear_eol();
    }
}

void chat_new_line(bool after_wrap) {
    if (local_screen.cursor_y == 24) {
        // The chat starts again at the top of its area, over the header.
        clear_rows(1, 19, 21);
        door_goto(1, 19);
        door_write(chat_prompt);
    } else if (after_wrap) {
        door_write_line("");
    }
    if (local_screen.cursor_y == 22) {
        clear_rows(1, 22, 24);
        door_goto(1, 22);
    }
}

namespace {

void chat_enter() {
    if (local_screen.cursor_y == 24) {
        chat_new_line(false);
        return;
    }
    door_write("\n");
    if (local_screen.cursor_y == 22) chat_new_line(false);
    door_write(chat_prompt);
}

// The line is full. The unfinished word is taken back and written again at
// the start of the next line; a word too long for a line of its own breaks
// where it stands.
void chat_wrap(int word_column, const std::string& word) {
    if (word_column == 0 || word.size() >= chat_last_column - 2) {
        chat_new_line(true);
        return;
    }
    // Counted, not tested against the cursor: with the local display off the
    // local cursor does not move back.
    for (int column = local_screen.cursor_x; column > word_column; --column)
        door_write("\b \b");
    chat_new_line(true);
    door_write(word);
}

} // namespace

void chat_open() {
    door_goto(1, 19);
    door_set_colours(0, 6);
    door_write(chat_header);
    door_clear_eol();
    door_set_colours(7, 0);
    clear_rows(1, 20, 24);
    door_goto(1, 20);
    door_write(chat_prompt);
    door_set_foreground(11);
}

void chat_type(ChatTyping& typing, uint8_t key, bool remote) {
    if (remote != typing.source_remote) {
        typing.source_remote = remote;
        door_set_foreground(remote ? 14 : 11); // the caller yellow, the sysop light cyan
    }
    door_write(std::string_view(reinterpret_cast<const char*>(&key), 1));
    if (key == 8) {
        door_write(" \b");
        if (!typing.word.empty()) typing.word.pop_back();
    } else if (key == 13) {
        chat_enter();
        typing.word_column = 0;
        typing.word.clear();
    } else if (key == 32) {
        typing.word_column = local_screen.cursor_x;
        typing.word.clear();
    } else if (typing.word.size() < long_text_room) {
        typing.word += static_cast<char>(key);
    }
    if (local_screen.cursor_x > chat_last_column) chat_wrap(typing.word_column, typing.word);
}

void chat_close() {
    door_set_colours(7, 0);
    clear_rows(1, 19, 24);
}
