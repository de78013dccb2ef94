// A fresh door on the fakes, inside a temporary working directory that holds
// the test's control file (and whatever else it writes there).
#pragma once

#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_dir.h"
#include "door/setup/command_line.h"
#include "platform/pure/local_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

class SetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fakes_install();
        command_line = CommandLine{};
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path);
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir_);
        fakes_remove();
    }

    void write_file(const std::string& name, const std::string& contents) {
        std::ofstream(dir_.file(name), std::ios::binary) << contents;
    }
    void set_options(std::vector<std::string> parameters) {
        command_line.parameters = std::move(parameters);
    }

    // The text of a local screen row, trailing blanks removed.
    static std::string screen_row(int y) {
        return without_trailing_blanks(screen_row_text(local_screen, y));
    }

    TempDir dir_{"varnel-setup"};
    std::filesystem::path old_dir_;
};
