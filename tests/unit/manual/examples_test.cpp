// The examples a sysop starts from: the control file holds every keyword of
// the manual page and reads without a complaint, and each example drop file
// reads through the door's own reader as the caller it describes.
#include "tests/support/e2e_runner.h"
#include "tests/support/fakes.h"
#include "tests/support/man_page.h"
#include "door/setup/control_file.h"
#include "door/setup/door_start.h"
#include "door/setup/drop_files.h"
#include "door/state/door_state.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

namespace {

const std::string examples = std::string(VARNEL_SOURCE_DIR) + "/examples";

class ExamplesTest : public ::testing::Test {
  protected:
    void SetUp() override { fakes_install(); }
    void TearDown() override { fakes_remove(); }
};

// The control file's lines, split at CR LF.
std::vector<std::string> control_lines() {
    const std::string text = read_file(examples + "/VARNEL.CTL");
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "the last line has no CR LF";
    return lines;
}

TEST_F(ExamplesTest, ControlFileShowsEveryKeywordWithDosLineEnds) {
    const std::string text = read_file(examples + "/VARNEL.CTL");
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a lone LF at byte " << i;
        }

    std::set<std::string> manual;
    const ManPage page = man_page_read(read_file(std::string(VARNEL_BUILD_DIR) + "/man/varnel.1"));
    for (const ManItem& item : page.items.at("CONTROL FILE/Keywords")) {
        const std::string& first = item.tag.front().text;
        manual.insert(first.substr(0, first.find(' ')));
    }
    // A keyword is in the file on a line of its own, or on a comment line
    // right after the ";" when it is off in this example.
    std::set<std::string> shown;
    for (const std::string& line : control_lines()) {
        std::istringstream words(line.starts_with(";") ? line.substr(1) : line);
        std::string word;
        words >> word;
        if (manual.count(word) && (!line.starts_with(";") || line[1] != ' ')) shown.insert(word);
        if (!line.starts_with(";") && !line.empty()) {
            EXPECT_TRUE(manual.count(word)) << line;
        }
    }
    EXPECT_EQ(shown, manual);
}

// Reads VARNEL.CTL as the door does when started in the folder; the exit
// code when the door ended, else -1.
int read_control_file_in(const std::string& folder) {
    const std::string here = std::filesystem::current_path();
    if (chdir(folder.c_str()) != 0) return -2;
    int exit_code = -1;
    try {
        read_control_file("VARNEL.CTL");
    } catch (const ProgramExit& end) {
        exit_code = end.code;
    }
    EXPECT_EQ(chdir(here.c_str()), 0);
    return exit_code;
}

TEST_F(ExamplesTest, ControlFileReadsAsDocumented) {
    ASSERT_EQ(read_control_file_in(examples), -1)
        << "the door ended reading the example control file";
    const DoorState& d = door_state;
    EXPECT_EQ(d.drop_file_type, DropFileType::door32);
    EXPECT_EQ(d.sysop_first_name, "Marta");
    EXPECT_EQ(d.sysop_last_name, "Vance");
    EXPECT_EQ(d.bbs_name, "The Sample Board");
    EXPECT_EQ(d.max_minutes, 60);
    EXPECT_TRUE(d.status_line_on);
    EXPECT_TRUE(d.telnet);
    EXPECT_FALSE(d.use_fossil || d.use_digi || d.fossil_preset || d.dorinfo_one_is_ansi);
    EXPECT_TRUE(d.local_colour);
    EXPECT_EQ(d.status_fore, 7);
    EXPECT_EQ(d.status_back, 1);
    EXPECT_EQ(d.com_device, "");
}

struct DropFileCase {
    const char* folder;
    DropFileType type;
    int32_t speed; // the old PCBOARD.SYS knows no speed above 19200
    int com_port;  // -1: the file names the line otherwise
};

// Each example drop file with every BBS type that reads it.
const std::vector<DropFileCase>& example_drop_files() {
    static const std::vector<DropFileCase> cases = {
        {"dorinfo", DropFileType::quick, 38400, 1},
        {"dorinfo", DropFileType::dorinfo1, 38400, 1},
        {"pcb12", DropFileType::pcb12, 19200, -1},
        {"pcb15", DropFileType::pcb14, 38400, 1},
        {"pcb15", DropFileType::pcb15, 38400, 1},
        {"wwiv", DropFileType::wwiv, 38400, 1},
        {"phoenix", DropFileType::phoenix, 38400, 1},
        {"doorsys", DropFileType::doorsys, 38400, 1},
        {"spitfire", DropFileType::spitfire, 38400, 1},
        {"2am", DropFileType::two_am, 38400, 1},
        {"tribbs", DropFileType::tribbs, 38400, 1},
        {"door32", DropFileType::door32, 38400, -1},
    };
    return cases;
}

// Reads the example drop file on top of the door state as it stands; false
// when the door ended.
bool read_example(const DropFileCase& c) {
    DoorState& d = door_state;
    d.drop_file_dir = examples + "/dropfiles/" + c.folder + "/";
    try {
        drop_file_read(d, c.type, "");
    } catch (const ProgramExit& end) {
        ADD_FAILURE() << "the door ended with code " << end.code;
        return false;
    }
    return true;
}

TEST_F(ExamplesTest, EachDropFileIsTheCallerItDescribes) {
    for (const DropFileCase& c : example_drop_files()) {
        SCOPED_TRACE(c.folder);
        fakes_install();
        DoorState& d = door_state;
        d.max_minutes = 999;
        d.minutes_left = 0;
        d.graphics_mode = 0;
        if (!read_example(c)) continue;
        EXPECT_EQ(d.user_first_name, "GRACE");
        EXPECT_EQ(d.user_last_name, "HOLLOWAY");
        EXPECT_EQ(d.minutes_left, 60);
        EXPECT_EQ(d.connect_speed, c.speed);
        if (c.com_port >= 0) {
            EXPECT_EQ(d.com_port, c.com_port);
        }
        EXPECT_FALSE(d.local_mode);
        EXPECT_TRUE(d.ansi_graphics);
        EXPECT_EQ(d.graphics_mode, 3);
        if (c.type == DropFileType::wwiv) {
            EXPECT_EQ(d.bbs_name, "The Sample Board");
            EXPECT_EQ(d.sysop_first_name, "Marta");
        }
        if (c.type == DropFileType::tribbs) {
            EXPECT_EQ(d.locked_speed, 38400);
        }
    }
}

// The control file for trying the examples on a terminal keeps every
// example drop file's caller on standard input and output: their COM1 is
// never opened.
TEST_F(ExamplesTest, TheStdioControlFileOpensNoPortOfADropFile) {
    for (const DropFileCase& c : example_drop_files()) {
        SCOPED_TRACE(c.folder);
        fakes_install();
        ASSERT_EQ(read_control_file_in(examples + "/stdio"), -1)
            << "the door ended reading examples/stdio/VARNEL.CTL";
        EXPECT_EQ(door_state.drop_file_type, DropFileType::doorsys);
        if (!read_example(c)) continue;
        EXPECT_FALSE(door_state.local_mode);
        EXPECT_EQ(door_line_choice(door_state).kind, LineKind::stdio);
    }
}

TEST(ExamplesPcboard, TheMakerWritesTheExampleRecords) {
    const std::string maker = std::string(VARNEL_BUILD_DIR) + "/tools/varnel-make-pcboard";
    if (access(maker.c_str(), X_OK) != 0) GTEST_SKIP() << maker << " is not built";
    E2eTempDir dir;
    for (const char* layout : {"old", "new"}) {
        SCOPED_TRACE(layout);
        const std::string made = dir.path + "/" + layout;
        ASSERT_EQ(std::system(("'" + maker + "' " + layout + " '" + made + "'").c_str()), 0);
        const std::string example =
            read_file(examples + "/dropfiles/" +
                      (std::string(layout) == "old" ? "pcb12" : "pcb15") + "/PCBOARD.SYS");
        EXPECT_EQ(example.size(), 128u);
        EXPECT_EQ(read_file(made), example);
    }
}

} // namespace
