// The layer check of cmake/check_layers.cmake: the tree keeps its layers, and
// an include against them, planted in a copy of the tree, is listed with its
// file, line and the two layers.
#include "tests/support/e2e_runner.h"
#include "tests/support/shell_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string source_dir = VARNEL_SOURCE_DIR;

ShellRun check_layers(const std::string& tree) {
    return shell_run(shell_quoted(VARNEL_CMAKE_COMMAND) + " -DVARNEL_SOURCE_DIR=" +
                     shell_quoted(tree) + " -P " +
                     shell_quoted(source_dir + "/cmake/check_layers.cmake") + " 2>&1");
}

// A copy of the tree's layered code and the layer table.
void copy_layered_tree(const std::string& to) {
    for (const char* part : {"core", "door", "model", "platform", "screens", "monitor_viewer",
                             "main.cpp"}) {
        fs::copy(fs::path(source_dir) / part, fs::path(to) / part,
                 fs::copy_options::recursive);
    }
}

// The line number that an include appended to the file gets.
int append_line(const fs::path& file, const std::string& line) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int lines = 0;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    std::ofstream(file, std::ios::binary | std::ios::app)
        << (text.empty() || text.back() == '\n' ? "" : "\n") << line << "\n";
    return lines + 1;
}

} // namespace

TEST(Layers, TheTreeKeepsItsLayers) {
    const ShellRun run = check_layers(source_dir);
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(Layers, AnIncludeAgainstTheLayersIsListed) {
    struct Case {
        const char* file;
        const char* header;
        const char* layers;
    } cases[] = {
        {"screens/closing.cpp", "platform/clock.h", "screens may not use platform"},
        {"screens/banners.h", "core/program_flow.h", "screens may not use program"},
        {"model/field_format.cpp", "door/console/console_output.h", "model may not use console"},
        {"door/console/console_output.cpp", "door/setup/door_start.h",
         "console may not use setup"},
        {"door/state/door_state.h", "door/console/console_input.h",
         "door_state may not use console"},
        {"platform/cp437.cpp", "platform/signals.h", "platform_pure may not use platform"},
        {"platform/signals.cpp", "door/state/door_state.h", "platform may not use door_state"},
        {"monitor_viewer/monitor_viewer.cpp", "door/console/console_pause.h",
         "monitor_viewer may not use console"},
    };
    for (const Case& c : cases) {
        E2eTempDir tree;
        copy_layered_tree(tree.path);
        const int line = append_line(fs::path(tree.path) / c.file,
                                     std::string("#include \"") + c.header + "\"");
        const ShellRun run = check_layers(tree.path);
        EXPECT_NE(run.status, 0) << c.file << " -> " << c.header;
        const std::string listed =
            std::string(c.file) + ":" + std::to_string(line) + ": " + c.header + " (" + c.layers + ")";
        EXPECT_NE(run.output.find(listed), std::string::npos)
            << "wanted: " << listed << "\ngot: " << run.output;
        EXPECT_NE(run.output.find("1 include(s) against the layers"), std::string::npos)
            << run.output;
    }
}
