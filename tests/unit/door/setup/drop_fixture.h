// A fresh door state and a temporary drop-file directory for each test.
#pragma once

#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_dir.h"
#include "door/setup/drop_files.h"
#include "door/state/door_state.h"
#include "platform/process.h"
#include "platform/pure/local_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

class DropFileTest : public ::testing::Test {
  protected:
    TempDir drop_dir_{"varnel-drop"};
    std::string dir = drop_dir_.path;

    void SetUp() override {
        fakes_install();
        // The control file's defaults.
        door_state.drop_file_dir = dir + "/";
        door_state.sysop_first_name = "ORVAN";
        door_state.sysop_last_name = "KESTAB";
        door_state.bbs_name = "Zantor BBS";
        door_state.drop_file_type = DropFileType::local_logon;
        door_state.minutes_left = 0;
        door_state.graphics_mode = 0;
        door_state.ansi_graphics = false;
    }
    void TearDown() override { fakes_remove(); }

    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }

    // A text drop file of count lines ending in CR LF. Lines the map does not
    // name hold 100 + their number, so a reader that takes the wrong line
    // shows it.
    void write_lines(const std::string& name, const std::map<int, std::string>& lines, int count) {
        std::string text;
        for (int n = 1; n <= count; ++n) {
            auto it = lines.find(n);
            text += (it != lines.end() ? it->second : std::to_string(100 + n)) + "\r\n";
        }
        write_file(name, text);
    }

    void read(DropFileType type, std::string_view first_parameter = {}) {
        drop_file_read(door_state, type, first_parameter);
    }

    // The exit code the call ends the program with, or -1 when it returns.
    static int exit_code_of(const std::function<void()>& call) {
        try {
            call();
        } catch (const ProgramExit& end) {
            return end.code;
        }
        return -1;
    }

    // A row of the local screen, trailing blanks removed; the whole screen
    // as such rows, each ending in a line feed.
    static std::string screen_row(int y) {
        return without_trailing_blanks(screen_row_text(local_screen, y));
    }
    static std::string screen_text() {
        std::string text;
        for (int y = 1; y <= screen_rows; ++y)
            text += screen_row(y) + "\n";
        return text;
    }
};
