// The built program's export, run as a logon event or cron runs it: the ANSI
// file played on a terminal against the door's own screen at the end of its
// rows (the same board, with and without /SL), the JSON of nine callers, the
// HTML page with a caller's markup in it, the --output file replaced while a
// reader keeps reading it, the failures, and, where headless Chromium is
// installed, the page as a browser draws it.
#include "program/export_formats.h"
#include "tests/support/door_runs.h"
#include "tests/support/vterm_harness.h"

#include <gtest/gtest.h>
#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define VARNEL_TEST_HAVE_JSON 1
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <thread>

#if VARNEL_TEST_HAVE_PNG
#include <png.h>
#endif

namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Nine callers with a local logon among them and a name in CP437.
std::vector<LastCallEntry> board_callers() {
    std::vector<LastCallEntry> callers = nine_callers();
    callers[3].speed = 0;
    callers[3].name = "Sysop";
    callers[5].name = "Jos\x82 M\x84kel\x84";
    callers[5].location = "\x9Bstersund";
    return callers;
}

E2eResult run_export(const DoorBoard& door, std::vector<std::string> args,
                     bool with_concord = true) {
    E2eOptions options;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", "UTC"}};
    if (with_concord) options.env.emplace_back("CONCORD", door.board.path);
    options.working_dir = door.work.path;
    options.caller = E2eCaller::none;
    options.sysop_terminal = false;
    options.args = std::move(args);
    E2eRun run(options);
    run.start();
    return run.wait_exit(15000);
}

std::string exported(const DoorBoard& door, std::vector<std::string> args) {
    const E2eResult result = run_export(door, std::move(args));
    EXPECT_TRUE(result.exited && result.exit_code == 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "");
    return result.stdout_text;
}

// What the caller's terminal shows once the door has drawn its rows: its
// bytes up to the first banner step.
std::string door_bytes_before_banner(const DoorBoard& door, std::vector<std::string> args) {
    E2eRun run(door.options(std::move(args)));
    run.start();
    EXPECT_TRUE(run.wait_for_text(E2eSide::caller, "\x1b[21;3f", 15000));
    e2e_past_line_settle(run);
    run.send(E2eSide::caller, "\r");
    const E2eResult result = run.wait_exit(15000);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << result.stderr_text;
    const std::size_t banner = result.caller.find("\x1b[21;3f");
    EXPECT_NE(banner, std::string::npos);
    return result.caller.substr(0, banner);
}

std::string compare_rows(const VtermHarness& a, const VtermHarness& b) {
    for (int y = 1; y <= screen_rows; ++y)
        for (int x = 1; x <= screen_columns; ++x) {
            const VtermCell p = a.cell(x, y), q = b.cell(x, y);
            if (p.ch != q.ch || p.bg != q.bg || (p.ch != ' ' && (p.fg != q.fg || p.blink != q.blink)))
                return "column " + std::to_string(x) + ", row " + std::to_string(y) + "\n" +
                       a.dump(y, y) + b.dump(y, y);
        }
    return {};
}

// The ans file of the board, played on a terminal, against the door's own
// screen on it; what the terminal shows of the file.
std::unique_ptr<VtermHarness> expect_ans_is_door_screen(const DoorBoard& door,
                                                        const std::vector<std::string>& args,
                                                        const std::string& board_name) {
    std::vector<std::string> export_args = {"--export", "ans"};
    export_args.insert(export_args.end(), args.begin(), args.end());
    const std::string file = exported(door, export_args);
    auto from_file = std::make_unique<VtermHarness>();
    if (file.size() <= export_sauce_size + 1) {
        ADD_FAILURE() << "no SAUCE record: " << file.size() << " bytes";
        return from_file;
    }
    const std::string body = file.substr(0, file.size() - export_sauce_size - 1);
    EXPECT_EQ(file.substr(body.size(), 8), "\x1ASAUCE00");
    std::string author = board_name.substr(0, 20);
    author.resize(20, ' ');
    EXPECT_EQ(file.substr(body.size() + 43, 20), author);

    VtermHarness from_door;
    from_file->feed_caller_bytes(body);
    from_door.feed_caller_bytes(door_bytes_before_banner(door, args));
    EXPECT_EQ(compare_rows(*from_file, from_door), "") << from_file->dump() << from_door.dump();
    EXPECT_TRUE(from_file->modes().cursor_visible);
    return from_file;
}

class ExportAns : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ExportAns, ShowsTheDoorsScreenAtTheEndOfItsRows) {
    DoorBoard door;
    door.log(board_callers());
    door.control({"BBSTYPE DOORSYS", "BBSNAME The Test Board"});
    const auto shown = expect_ans_is_door_screen(door, GetParam(), "The Test Board");
    // The names are there, the local logon only with /SL.
    const std::string rows = shown->dump(8, 16);
    EXPECT_NE(rows.find("Jos\u00e9 M\u00e4kel\u00e4"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("Sysop") != std::string::npos, !GetParam().empty()) << rows;
}

// The sample board with its own control file and DOOR32.SYS (telnet off, so
// that the caller's stream is the screen alone).
TEST(ExportAnsExample, TheSampleBoardAsTheDoorShowsIt) {
    DoorBoard door;
    std::filesystem::copy_file(e2e_source_path("examples/board/LASTCALL.DAT"),
                               door.board.file("LASTCALL.DAT"),
                               std::filesystem::copy_options::overwrite_existing);
    door.file("VARNEL.CTL", file_bytes(e2e_source_path("examples/VARNEL.CTL")) + "TELNET OFF\r\n");
    door.file("DOOR32.SYS", file_bytes(e2e_source_path("examples/dropfiles/door32/DOOR32.SYS")));
    const auto shown = expect_ans_is_door_screen(door, {}, "The Sample Board");
    EXPECT_NE(shown->dump(8, 16).find("Marcus Eriksson"), std::string::npos) << shown->dump();
}

INSTANTIATE_TEST_SUITE_P(LocalLogons, ExportAns,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"/SL"}));

#if VARNEL_TEST_HAVE_JSON
TEST(ExportJson, NineCallersWithTheDoorsNamesLocationsAndTimes) {
    DoorBoard door;
    const std::vector<LastCallEntry> callers = board_callers();
    door.log(callers);
    const auto json = nlohmann::json::parse(exported(door, {"--export", "json", "/SL"}));
    EXPECT_EQ(json["board"], "Zantor BBS"); // the door's own default
    ASSERT_EQ(json["callers"].size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        const auto& c = json["callers"][i];
        SCOPED_TRACE(i);
        EXPECT_EQ(c["name"], i == 5 ? "Jos\u00e9 M\u00e4kel\u00e4" : callers[i].name);
        EXPECT_EQ(c["location"], i == 5 ? "\u00a2stersund" : callers[i].location);
        char login[32], logoff[32];
        std::snprintf(login, sizeof login, "1970-01-01T%02zu:00:00", i + 1);
        std::snprintf(logoff, sizeof logoff, "1970-01-01T%02zu:10:00", i + 1);
        EXPECT_EQ(c["login"], login);
        EXPECT_EQ(c["logoff"], logoff);
        EXPECT_EQ(c["line"], 1);
        EXPECT_EQ(c["flags"], "DR");
        EXPECT_EQ(c["speed"], i == 3 ? 0 : 28800);
    }
    // Without /SL the door leaves the local logon out, and so does the list.
    EXPECT_EQ(nlohmann::json::parse(exported(door, {"--export", "json"}))["callers"].size(), 8u);
}
#endif

TEST(ExportHtml, TheNamesInThePageAndAScriptShownAsText) {
    DoorBoard door;
    std::vector<LastCallEntry> callers = nine_callers();
    callers[2].name = "<script>alert(1)</script>";
    door.log(callers);
    const std::string page = exported(door, {"--export", "html"});
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    for (std::size_t i = 0; i < 9; ++i) {
        if (i == 2) continue;
        EXPECT_NE(page.find("<td>" + callers[i].name + "</td>"), std::string::npos) << i;
    }
}

TEST(ExportOutput, AReaderNeverSeesHalfAFile) {
    DoorBoard door;
    E2eTempDir site;
    const std::string target = site.path + "/callers.html";
    std::vector<LastCallEntry> few = nine_callers();
    few.resize(1);

    auto export_page = [&](const std::vector<LastCallEntry>& callers) {
        door.log(callers);
        const E2eResult result = run_export(door, {"--export", "html", "--output", target});
        EXPECT_TRUE(result.exited && result.exit_code == 0) << result.stderr_text;
        EXPECT_EQ(result.stdout_text, "");
    };
    export_page(few);
    chmod(target.c_str(), 0640);

    // From here on the file is always there: every read must be a whole page.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!done) {
            const std::string page = file_bytes(target);
            ++reads;
            if (!page.starts_with("<!DOCTYPE html>") || !page.ends_with("</html>\n")) ++torn;
        }
    });
    for (int i = 0; i < 12; ++i)
        export_page(i % 2 == 0 ? nine_callers() : few); // pages of two sizes
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);

    // The last one stands, with the mode it was given; nothing else is left.
    EXPECT_NE(file_bytes(target).find("Caller 1"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(site.path))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"callers.html"});
}

TEST(ExportFailures, OneLineOnStandardErrorAndNothingWritten) {
    DoorBoard door;
    door.log(nine_callers());
    E2eTempDir site;
    const std::string kept = site.write("kept.ans", "old");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool concord;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"no format", {"--export"}, true, 1, "usage: varnel --export"},
        {"an unknown format", {"--export", "png"}, true, 1, "usage: varnel --export"},
        {"--output without a file", {"--export", "ans", "--output"}, true, 1, "usage"},
        {"no CONCORD", {"--export", "ans", "--output", kept}, false, 1, "CONCORD"},
        {"a folder that is not there",
         {"--export", "ans", "--output", site.path + "/none/x.ans"},
         true,
         2,
         site.path + "/none/x.ans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const E2eResult result = run_export(door, c.args, c.concord);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, c.code);
        EXPECT_NE(result.stderr_text.find(c.message), std::string::npos) << result.stderr_text;
        EXPECT_EQ(result.stdout_text, "");
    }
    EXPECT_EQ(file_bytes(kept), "old");
}

#if VARNEL_TEST_HAVE_PNG

const char* chromium_binary() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(path, X_OK) == 0) return path;
    return nullptr;
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    }
};

bool read_png(const std::string& path, Pixels& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    pixels.width = static_cast<int>(image.width);
    pixels.height = static_cast<int>(image.height);
    pixels.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr) != 0;
}

// The page as headless Chromium draws it: the screen is the box that is not
// the page's grey, 80 equal columns wide, with the blue frame on columns 2
// and 79 of the caller rows.
TEST(ExportHtml, ABrowserShowsTheTitleFrameInEightyColumns) {
    const char* chromium = chromium_binary();
    if (chromium == nullptr) GTEST_SKIP() << "headless Chromium is not installed";
    DoorBoard door;
    door.log(nine_callers());
    E2eTempDir out;
    const std::string page = out.write("callers.html", exported(door, {"--export", "html"}));
    const std::string shot = out.path + "/shot.png";
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update", "--disable-sync",
                                      "--user-data-dir=" + out.path + "/profile",
                                      "--hide-scrollbars", "--window-size=1000,600",
                                      "--screenshot=" + shot, "file://" + page};
    if (geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
    E2eOptions options;
    options.binary = chromium;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", out.path}};
    options.caller = E2eCaller::none;
    options.sysop_terminal = false;
    options.args = args;
    E2eRun run(options);
    run.start();
    const E2eResult result = run.wait_exit(90000);
    Pixels pixels;
    ASSERT_TRUE(read_png(shot, pixels)) << result.stderr_text;

    constexpr uint32_t page_grey = 0x202020, frame_blue = 0x0000AA;
    int left = pixels.width, right = -1, top = pixels.height, bottom = -1;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.at(x, y) != page_grey) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GT(right, left);
    const double column = (right - left + 1) / 80.0, row = (bottom - top + 1) / 25.0;
    EXPECT_GT(column, 5.0);
    EXPECT_NEAR(row / column, 16.0 / 9.6, 0.5); // a monospace cell, not a wrapped line

    // Row 12's blue: the right half of column 2 to the left half of column 79.
    const int y = top + static_cast<int>(row * 11.5);
    int blue_left = -1, blue_right = -1;
    for (int x = left; x <= right; ++x)
        if (pixels.at(x, y) == frame_blue) {
            if (blue_left < 0) blue_left = x;
            blue_right = x;
        }
    ASSERT_GE(blue_left, 0);
    EXPECT_NEAR((blue_left - left) / column, 1.5, 0.3);
    EXPECT_NEAR((blue_right + 1 - left) / column, 78.5, 0.3);
}

#endif

} // namespace
