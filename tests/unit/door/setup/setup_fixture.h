// A fresh door on the fakes, inside a temporary working directory that holds
// the test's control file (and whatever else it writes there).
#pragma once

#include "door/setup/command_line.h"
#include "platform/pure/local_screen.h"
#include "tests/support/fakes.h"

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
        char pattern[] = "/tmp/varnel-setup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
        fakes_remove();
    }

    void write_file(const std::string& name, const std::string& contents) {
        std::ofstream(dir_ / name, std::ios::binary) << contents;
    }
    void set_options(std::vector<std::string> parameters) {
        command_line.parameters = std::move(parameters);
    }

    // The text of a local screen row, trailing blanks removed.
    static std::string screen_row(int y) {
        std::string row;
        for (int x = 1; x <= screen_columns; ++x)
            row += static_cast<char>(local_screen.at(x, y).ch);
        return row.substr(0, row.find_last_not_of(' ') + 1);
    }

    std::filesystem::path dir_, old_dir_;
};
