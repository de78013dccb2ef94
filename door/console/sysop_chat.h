// The sysop's chat window on rows 19-24: its header, the typed text in the
// colour of the side that typed it, the word carried over at a full line, and
// the window cleared at the end. Everything here draws through the console
// output and reads no key: the key wait's sysop_chat feeds it the keys.
#pragma once

#include <cstdint>
#include <string>

// What the chat needs between one key and the next.
struct ChatTyping {
    bool source_remote = false; // the side whose colour is in force: the caller's
    std::string word;           // the word being typed
    int word_column = 0;        // the column after its last blank; 0: none on this line
};

// The header on row 19, rows 20-24 cleared and the line mark on row 20.
void chat_open();
// One key of either side, as the chat shows it to both.
void chat_type(ChatTyping& typing, uint8_t key, bool remote);
// The chat's rows cleared, the colours back to grey on black.
void chat_close();

// Rows first..last from the column on cleared through the console output.
void clear_rows(int column, int first, int last);
void chat_new_line(bool after_wrap);
