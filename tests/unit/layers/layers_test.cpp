// The layer checks: cmake/check_layers.cmake lists an include against the
// layers, in any form, planted in a copy of the tree, with its file, line and
// the two layers; the build of a copy stops at a use of another layer with no
// include (cmake/check_layer_links.cmake) with both layers named.
#include "tests/support/e2e_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string source_dir = VARNEL_SOURCE_DIR;

ShellRun check_layers(const std::string& tree) {
    return shell_run(shell_quoted(VARNEL_CMAKE_COMMAND) +
                     " -DVARNEL_SOURCE_DIR=" + shell_quoted(tree) + " -P " +
                     shell_quoted(source_dir + "/cmake/check_layers.cmake") + " 2>&1");
}

// A copy of the tree's layered code and the layer table.
void copy_layered_tree(const std::string& to) {
    for (const char* part : {"program", "callers", "door", "rows", "platform", "screens",
                             "monitor_viewer", "main.cpp"}) {
        fs::copy(fs::path(source_dir) / part, fs::path(to) / part, fs::copy_options::recursive);
    }
}

// A copy of the source tree for a build of its own: all but the version
// control's and the build folders.
void copy_buildable_tree(const std::string& to) {
    for (const auto& entry : fs::directory_iterator(source_dir)) {
        const std::string name = entry.path().filename().string();
        if (name == ".git" || name.starts_with("build")) continue;
        fs::copy(entry.path(), fs::path(to) / name, fs::copy_options::recursive);
    }
}

// The line number that an include appended to the file gets.
int append_line(const fs::path& file, const std::string& line) {
    const std::string text = file_bytes(file);
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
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
    // The include as written, and the header that it names from the top of
    // the tree: quoted or angled, beside the file or from the top.
    struct Case {
        const char* file;
        const char* include;
        const char* header;
        const char* layers;
    } cases[] = {
        {"screens/closing.cpp", "\"platform/clock.h\"", "platform/clock.h",
         "screens may not use platform"},
        {"screens/banners.h", "\"program/program_flow.h\"", "program/program_flow.h",
         "screens may not use program"},
        {"rows/field_format.cpp", "\"door/console/console_output.h\"",
         "door/console/console_output.h", "rows may not use console"},
        {"door/console/console_output.cpp", "\"door/setup/door_start.h\"",
         "door/setup/door_start.h", "console may not use setup"},
        {"door/state/door_state.h", "\"door/console/console_input.h\"",
         "door/console/console_input.h", "door_state may not use console"},
        {"platform/pure/cp437.cpp", "\"platform/signals.h\"", "platform/signals.h",
         "platform_pure may not use platform"},
        {"platform/signals.cpp", "\"door/state/door_state.h\"", "door/state/door_state.h",
         "platform may not use door_state"},
        {"monitor_viewer/monitor_viewer.cpp", "\"door/console/console_pause.h\"",
         "door/console/console_pause.h", "monitor_viewer may not use console"},
        // The other forms, each resolved as the compiler finds the header.
        {"screens/banners.h", "<program/program_flow.h>", "program/program_flow.h",
         "screens may not use program"},
        {"screens/closing.cpp", "<program/caller_log.h>", "program/caller_log.h",
         "screens may not use program"},
        {"screens/closing.cpp", "\"./program/recorder.h\"", "program/recorder.h",
         "screens may not use program"},
        {"screens/closing.cpp", "\"../door/state/door_state.h\"", "door/state/door_state.h",
         "screens may not use door_state"},
        {"door/console/console_output.cpp", "\"../../program/program_flow.h\"",
         "program/program_flow.h", "console may not use program"},
        {"door/console/console_output.cpp", "<./door/setup/door_start.h>",
         "door/setup/door_start.h", "console may not use setup"},
        {"platform/pure/cp437.cpp", "\"../signals.h\"", "platform/signals.h",
         "platform_pure may not use platform"},
        {"main.cpp", "  #  include \"platform/signals.h\"", "platform/signals.h",
         "main may not use platform"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " -> " + c.include);
        E2eTempDir tree;
        copy_layered_tree(tree.path);
        const std::string include = std::string(c.include).find('#') == std::string::npos
                                        ? std::string("#include ") + c.include
                                        : std::string(c.include);
        const int line = append_line(fs::path(tree.path) / c.file, include);
        const ShellRun run = check_layers(tree.path);
        EXPECT_NE(run.status, 0);
        const std::string listed = std::string(c.file) + ":" + std::to_string(line) + ": " +
                                   c.header + " (" + c.layers + ")";
        EXPECT_NE(run.output.find(listed), std::string::npos)
            << "wanted: " << listed << "\ngot: " << run.output;
        EXPECT_NE(run.output.find("1 include(s) against the layers"), std::string::npos)
            << run.output;
    }
}

// The same include beside the file is of the file's own layer.
TEST(Layers, AQuotedIncludeIsFirstLookedForBesideTheFile) {
    E2eTempDir tree;
    copy_layered_tree(tree.path);
    append_line(fs::path(tree.path) / "screens/closing.cpp", "#include \"banners.h\"");
    append_line(fs::path(tree.path) / "door/console/console_output.cpp",
                "#include \"../state/door_state.h\"");
    const ShellRun run = check_layers(tree.path);
    EXPECT_EQ(run.status, 0) << run.output;
}

// A use of another layer with no include at all: a declaration copied in, of
// a function, an object or a constant defined out of line, from a layer that
// the user's layer reaches only through one it uses, or from a layer above.
// One build of a copy, then each case planted, built and taken out again.
TEST(Layers, AUseOfAnotherLayerWithNoIncludeStopsTheBuild) {
    E2eTempDir tree;
    copy_buildable_tree(tree.path);
    const std::string build = tree.path + "/build";
    const ShellRun configure =
        shell_run(shell_quoted(VARNEL_CMAKE_COMMAND) + " -S " + shell_quoted(tree.path) + " -B " +
                  shell_quoted(build) + " -DVARNEL_TESTS=OFF -DVARNEL_BENCH=OFF 2>&1");
    ASSERT_EQ(configure.status, 0) << configure.output;
    const auto build_layers = [&] {
        return shell_run(shell_quoted(VARNEL_CMAKE_COMMAND) + " --build " + shell_quoted(build) +
                         " --target layer_link_check -j4 2>&1");
    };
    const ShellRun clean = build_layers();
    ASSERT_EQ(clean.status, 0) << clean.output;

    constexpr char clock_use[] = "#include <cstdint>\nint64_t clock_unix_now();\n"
                                 "int64_t planted_now() { return clock_unix_now(); }";
    struct Plant {
        const char* file;
        const char* code;
    };
    struct Case {
        std::vector<Plant> plants;
        const char* listed;
        const char* layers;
    } cases[] = {
        {{{"program/program_flow.cpp",
           "extern const int planted_call_limit;\nconst int planted_call_limit = 9;"},
          {"screens/closing.cpp", "extern const int planted_call_limit;\n"
                                  "int planted_limit() { return planted_call_limit; }"}},
         "closing.cpp.o of screens uses planted_call_limit of program",
         "(screens may not use program)"},
        {{{"screens/closing.cpp", clock_use}},
         "closing.cpp.o of screens uses clock_unix_now",
         "of platform (screens may not use platform)"},
        {{{"rows/field_format.cpp", "struct DoorState;\nextern DoorState door_state;\n"
                                    "DoorState* planted_state() { return &door_state; }"}},
         "field_format.cpp.o of rows uses door_state of door_state",
         "(rows may not use door_state)"},
        {{{"platform/pure/cp437.cpp", clock_use}},
         "cp437.cpp.o of platform_pure uses clock_unix_now",
         "of platform (platform_pure may not use platform)"},
        {{{"main.cpp", clock_use}},
         "main.cpp.o of main uses clock_unix_now",
         "of platform (main may not use platform)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        std::vector<std::pair<fs::path, std::string>> originals;
        for (const Plant& plant : c.plants) {
            const fs::path file = fs::path(tree.path) / plant.file;
            originals.emplace_back(file, file_bytes(file));
            append_line(file, plant.code);
        }
        const ShellRun run = build_layers();
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find("1 use(s) against the layers"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.listed), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.layers), std::string::npos) << run.output;
        for (const auto& [file, text] : originals)
            std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    const ShellRun restored = build_layers();
    EXPECT_EQ(restored.status, 0) << restored.output;
}
