// The built program's export, run as a logon event or cron runs it: the ANSI
// file played on a terminal against the door's own screen at the end of its
// rows (the same board, with and without /SL), the JSON of nine callers, the
// HTML page with a caller's markup in it, the --output file replaced while a
// reader keeps reading it, the failures, and, where headless Chromium is
// installed, the page as a browser draws it.
#include "tests/support/door_runs.h"
#include "tests/support/file_bytes.h"
#include "tests/support/screen_text.h"
#include "tests/support/vterm_harness.h"
#include "program/export_formats.h"

#include <gtest/gtest.h>
#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define VARNEL_TEST_HAVE_JSON 1
#endif

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if VARNEL_TEST_HAVE_PNG
#include <png.h>
#endif

namespace {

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

// The ans file of the board, played on a terminal, against the door's own
// screen on it; what the terminal shows of the file. export_only: the
// export's own options (--board); sauce: whether the board's file has one.
std::unique_ptr<VtermHarness>
expect_ans_is_door_screen(const DoorBoard& door, const std::vector<std::string>& args,
                          const std::string& board_name,
                          const std::vector<std::string>& export_only = {}, bool sauce = true) {
    std::vector<std::string> export_args = {"--export", "ans"};
    export_args.insert(export_args.end(), export_only.begin(), export_only.end());
    export_args.insert(export_args.end(), args.begin(), args.end());
    const std::string file = exported(door, export_args);
    auto from_file = std::make_unique<VtermHarness>();
    std::string body = file;
    if (sauce) {
        if (file.size() <= export_sauce_size + 1) {
            ADD_FAILURE() << "no SAUCE record: " << file.size() << " bytes";
            return from_file;
        }
        body = file.substr(0, file.size() - export_sauce_size - 1);
        EXPECT_EQ(file.substr(body.size(), 8), "\x1ASAUCE00");
        std::string author = board_name.substr(0, 20);
        author.resize(20, ' ');
        EXPECT_EQ(file.substr(body.size() + 43, 20), author);
    } else {
        EXPECT_EQ(file.find("SAUCE00"), std::string::npos);
        EXPECT_EQ(file.find('\x1A'), std::string::npos);
    }

    VtermHarness from_door;
    from_file->feed_caller_bytes(body);
    from_door.feed_caller_bytes(door_bytes_before_banner(door, args));
    EXPECT_EQ(vterm_compare(*from_file, from_door, 1, screen_rows), "")
        << from_file->dump() << from_door.dump();
    EXPECT_TRUE(from_file->modes().cursor_visible);
    return from_file;
}

// A board's form of the file: the door's options, the control file's lines
// beside BBSTYPE and BBSNAME, the export's own options, whether it has SAUCE.
struct AnsProfile {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> control;
    std::vector<std::string> export_only;
    bool sauce;
};

class ExportAns : public ::testing::TestWithParam<AnsProfile> {};

TEST_P(ExportAns, ShowsTheDoorsScreenAtTheEndOfItsRows) {
    const AnsProfile& profile = GetParam();
    DoorBoard door;
    door.log(board_callers());
    std::vector<std::string> control = {"BBSTYPE DOORSYS", "BBSNAME The Test Board"};
    control.insert(control.end(), profile.control.begin(), profile.control.end());
    door.control(control);
    const auto shown = expect_ans_is_door_screen(door, profile.args, "The Test Board",
                                                 profile.export_only, profile.sauce);
    // The names are there, the local logon only with /SL.
    const std::string rows = shown->dump(8, 16);
    EXPECT_NE(rows.find("Jos\u00e9 M\u00e4kel\u00e4"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("Sysop") != std::string::npos, !profile.args.empty()) << rows;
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

INSTANTIATE_TEST_SUITE_P(
    BoardProfiles, ExportAns,
    ::testing::Values(
        AnsProfile{"lastcall", {}, {}, {}, true}, AnsProfile{"lastcall_sl", {"/SL"}, {}, {}, true},
        AnsProfile{"mystic", {}, {}, {"--board", "mystic"}, true},
        AnsProfile{"synchronet", {}, {}, {"--board", "Synchronet"}, true},
        AnsProfile{"wwiv", {"/SL"}, {}, {"--board", "wwiv"}, false},
        AnsProfile{"enigma_lowglyphs_off", {}, {"LOWGLYPHS OFF"}, {"--board", "enigma"}, false}),
    [](const ::testing::TestParamInfo<AnsProfile>& param) {
        return std::string(param.param.name);
    });

// Callers whose texts are a board's codes: the file of every board holds
// none of them, and no byte below 20h that the board does not need.
TEST(ExportAnsCodes, NoBoardCodeOfACallerInAnyBoardsFile) {
    DoorBoard door;
    std::vector<LastCallEntry> callers = nine_callers();
    callers[0].name = "|12RED @EXEC:x@";
    callers[0].location = "|CR|PA @SYSOP@";
    callers[1].name = "%UN\x03"
                      "1 \x7F\x01R";
    callers[1].location = "|#1 @X1F";
    door.log(callers);
    for (const bool low_glyphs : {true, false}) {
        door.control({"BBSTYPE DOORSYS", low_glyphs ? "LOWGLYPHS ON" : "LOWGLYPHS OFF"});
        for (const char* board : {"lastcall", "mystic", "wwiv", "synchronet", "enigma"}) {
            SCOPED_TRACE(std::string(board) + (low_glyphs ? "" : ", LOWGLYPHS OFF"));
            std::string file = exported(door, {"--export", "ans", "--board", board});
            if (file.find("\x1ASAUCE00") != std::string::npos)
                file.resize(file.size() - export_sauce_size - 1);
            for (const char* code : {"|12", "|CR", "|PA", "|#1", "@EXEC", "@SYSOP@", "@X1F", "%UN",
                                     "\x03", "\x01", "\x7F", "|", "@", "%"})
                EXPECT_EQ(file.find(code), std::string::npos) << code;
            // The names are there, as their look-alikes.
            EXPECT_NE(file.find("\xB3"
                                "12RED \xE0"
                                "EXEC:x"),
                      std::string::npos);
            if (low_glyphs) continue;
            for (char c : file)
                EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\x1b' || c == '\r' ||
                            c == '\n')
                    << static_cast<int>(c);
        }
    }
}

// A WWIV board named by CALLERS: its file has no SAUCE record for
// PrintFile to print, and no line end.
TEST(ExportAnsCodes, CallersWwivGivesAFileWithoutSauce) {
    E2eTempDir work;
    const std::string fixture = e2e_source_path("tests/fixtures/wwiv-real/");
    std::filesystem::create_directories(work.path + "/wwiv/data");
    work.write("wwiv/gfiles/laston.txt", file_bytes(fixture + "laston.txt"));
    std::filesystem::copy_file(fixture + "user.lst", work.path + "/wwiv/data/user.lst");
    work.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\nCALLERS WWIV wwiv\r\n");
    E2eOptions options;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", "UTC"}};
    options.working_dir = work.path;
    options.caller = E2eCaller::none;
    options.sysop_terminal = false;
    options.args = {"--export", "ans"};
    E2eRun run(options);
    run.start();
    const E2eResult result = run.wait_exit(15000);
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_TRUE(result.stdout_text.starts_with("\x1b[0m\x1b[2J"));
    EXPECT_EQ(result.stdout_text.find("SAUCE"), std::string::npos);
    EXPECT_EQ(result.stdout_text.find_first_of("\r\n\x1A"), std::string::npos);
}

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
        std::snprintf(login, sizeof login, "1970-01-01T%02zu:00:00+00:00", i + 1);
        std::snprintf(logoff, sizeof logoff, "1970-01-01T%02zu:10:00+00:00", i + 1);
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
    const std::string usage =
        "\nusage: varnel --export ans|json|html [--output FILE [--mode MODE]]";
    const Case cases[] = {
        {"no format",
         {"--export"},
         true,
         1,
         "varnel: --export needs a format: ans, json or html" + usage},
        {"an unknown format",
         {"--export", "xml"},
         true,
         1,
         "varnel: export format not ans, json or html: xml" + usage},
        {"a format in capitals",
         {"--export", "ANS"},
         true,
         1,
         "varnel: export format not ans, json or html: ANS" + usage},
        {"--output without a file",
         {"--export", "ans", "--output"},
         true,
         1,
         "varnel: --output needs a file" + usage},
        {"--output twice",
         {"--export", "ans", "--output", kept, "--output", kept},
         true,
         1,
         "varnel: --output given twice" + usage},
        {"an unknown option",
         {"--export", "ans", "--outptu", kept},
         true,
         1,
         "varnel: unknown option --outptu" + usage},
        {"a bad mode",
         {"--export", "ans", "--output", kept, "--mode", "0999"},
         true,
         1,
         "varnel: --mode not an octal mode of 0 to 777: 0999" + usage},
        {"a mode without a file",
         {"--export", "ans", "--mode", "600"},
         true,
         1,
         "varnel: --mode is for the file of --output" + usage},
        {"an unknown board",
         {"--export", "ans", "--board", "pcb\x1b"},
         true,
         1,
         "varnel: board not lastcall, mystic, wwiv, synchronet or enigma: pcb\\x1B" + usage},
        {"no CONCORD", {"--export", "ans", "--output", kept}, false, 1, "CONCORD"},
        {"a folder that is not there",
         {"--export", "ans", "--output", site.path + "/none/x.ans"},
         true,
         3,
         "varnel: error 3 (path not found) writing " + site.path + "/none/x.ans\n"},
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

// What stands at the --output name: only a regular file is replaced, and
// everything else is refused and left exactly as it was.
TEST(ExportOutput, OnlyARegularFileIsReplaced) {
    DoorBoard door;
    door.log(nine_callers());
    E2eTempDir site;
    const std::string target = site.path + "/lastcall.ans";
    const std::string elsewhere = site.write("elsewhere.txt", "not the list");
    struct Case {
        const char* what;
        std::function<bool()> make; // false: cannot be made here (the case is skipped)
        std::string why;
    };
    const Case cases[] = {
        {"a FIFO", [&] { return mkfifo(target.c_str(), 0644) == 0; }, "is not a regular file"},
        {"a symbolic link to a file",
         [&] { return symlink(elsewhere.c_str(), target.c_str()) == 0; }, "is a symbolic link"},
        {"a dangling symbolic link",
         [&] { return symlink((site.path + "/gone").c_str(), target.c_str()) == 0; },
         "is a symbolic link"},
        {"a directory", [&] { return mkdir(target.c_str(), 0755) == 0; }, "is a directory"},
        // The null device's numbers, in this private folder: no real device is at stake.
        {"a device node", [&] { return mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(target);
        if (!c.make()) {
            std::printf("skipped %s: %s\n", c.what, std::strerror(errno));
            continue;
        }
        struct stat before {};
        ASSERT_EQ(lstat(target.c_str(), &before), 0);
        const E2eResult result = run_export(door, {"--export", "ans", "--output", target});
        EXPECT_EQ(result.exit_code, 5);
        EXPECT_EQ(result.stderr_text,
                  "varnel: error 5 (access denied: " + c.why + ") writing " + target + "\n");
        struct stat after {};
        ASSERT_EQ(lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    EXPECT_EQ(file_bytes(elsewhere), "not the list");
    std::filesystem::remove_all(target);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(site.path))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"elsewhere.txt"});
}

// The owner, group and mode of a file replaced, and a new file's mode
// whatever the umask the board runs with.
TEST(ExportOutput, AReplacedFileKeepsItsOwnerAndANewOneIs0644) {
    DoorBoard door;
    door.log(nine_callers());
    E2eTempDir site;
    auto export_with_umask = [&](mode_t mask, std::vector<std::string> args) {
        const mode_t before = umask(mask); // the child inherits it
        const E2eResult result = run_export(door, std::move(args));
        umask(before);
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    };
    struct stat st {};
    const std::string fresh = site.path + "/fresh.ans";
    export_with_umask(077, {"--export", "ans", "--output", fresh});
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const std::string chosen = site.path + "/chosen.html";
    export_with_umask(0, {"--export", "html", "--output", chosen, "--mode", "640"});
    ASSERT_EQ(stat(chosen.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string page = site.write("callers.html", "old page");
    ASSERT_EQ(chmod(page.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(page.c_str(), 4321, 33), 0); // another user, the web server's group
    }
    struct stat before {};
    ASSERT_EQ(stat(page.c_str(), &before), 0);
    export_with_umask(077, {"--export", "html", "--output", page});
    ASSERT_EQ(stat(page.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, before.st_ino);
    EXPECT_EQ(st.st_uid, before.st_uid);
    EXPECT_EQ(st.st_gid, before.st_gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(file_bytes(page).starts_with("<!DOCTYPE html>"));
    if (!root) std::printf("not root: the owner of another user was not tried\n");
}

// An export ended by any signal at any moment leaves the old file or the
// new one whole, and no name of its own that outlives the next export.
TEST(ExportOutput, NoTemporaryNameOutlivesASignal) {
    DoorBoard door;
    door.log(nine_callers());
    E2eTempDir site;
    const std::string target = site.path + "/callers.html";
    ASSERT_EQ(run_export(door, {"--export", "html", "--output", target}).exit_code, 0);
    std::string binary = VARNEL_BINARY, a1 = "--export", a2 = "html", a3 = "--output", a4 = target;
    char* argv[] = {binary.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    std::string path_env = "PATH=/usr/bin:/bin", concord = "CONCORD=" + door.board.path;
    char* envp[] = {path_env.data(), concord.data(), nullptr};
    const int signals[] = {SIGKILL, SIGABRT, SIGPIPE, SIGALRM, SIGUSR1, SIGTERM, SIGHUP};
    int stale = 0, killed_midway = 0;
    for (int i = 0; i < 140; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null_fd = open("/dev/null", O_WRONLY);
            if (null_fd < 0 || dup2(null_fd, 1) < 0 || chdir(door.work.path.c_str()) != 0)
                _exit(127);
            execve(argv[0], argv, envp);
            _exit(127);
        }
        usleep(static_cast<useconds_t>(500 + (i * 97) % 6000));
        kill(pid, signals[static_cast<std::size_t>(i) % std::size(signals)]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) ++killed_midway;
        for (const auto& entry : std::filesystem::directory_iterator(site.path)) {
            const std::string name = entry.path().filename();
            if (name == "callers.html") continue;
            ++stale;
            // Only SIGKILL between naming and renaming, and by its own pattern.
            EXPECT_EQ(name, ".callers.html.varnel-" + std::to_string(pid)) << i;
        }
        const std::string page = file_bytes(target);
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>") && page.ends_with("</html>\n")) << i;
    }
    std::printf("%d of 140 exports ended by a signal; %d names left after one\n", killed_midway,
                stale);
    EXPECT_GT(killed_midway, 0);
    // The next export takes away whatever a killed one left.
    ASSERT_EQ(run_export(door, {"--export", "html", "--output", target}).exit_code, 0);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(site.path))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"callers.html"});
}

#if VARNEL_TEST_HAVE_JSON
// A Mystic board whose callers typed UTF-8: the list keeps every letter, the
// ones CP437 lacks too, and gives each time its offset.
TEST(ExportJson, AMysticBoardsUtf8TextsWhole) {
    E2eTempDir work;
    std::filesystem::create_directories(work.path + "/data");
    for (const char* file : {"callers.dat", "users.dat", "history.dat"})
        std::filesystem::copy_file(
            e2e_source_path(std::string("tests/fixtures/mystic-real/") + file),
            work.path + "/data/" + file);
    // The last call's handle (String[30] at 77) and city (String[25] at 108).
    std::string callers = file_bytes(work.path + "/data/callers.dat");
    ASSERT_GE(callers.size(), 896u);
    const std::size_t last = callers.size() - 896;
    auto put = [&](std::size_t at, std::size_t room, const std::string& text) {
        ASSERT_LE(text.size(), room);
        callers[last + at] = static_cast<char>(text.size());
        callers.replace(last + at + 1, text.size(), text);
    };
    put(77, 30, "\xC5\x81ukasz \xC5\xBBurawski");
    put(108, 25,
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA-Ba\xC5\x82uty");
    work.write("data/callers.dat", callers);
    work.write("VARNEL.CTL", "BBSTYPE DOORSYS\r\nCALLERS MYSTIC data\r\n");
    E2eOptions options;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"}};
    options.working_dir = work.path;
    options.caller = E2eCaller::none;
    options.sysop_terminal = false;
    options.args = {"--export", "json"};
    E2eRun run(options);
    run.start();
    const E2eResult result = run.wait_exit(15000);
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    const std::string text = result.stdout_text;
    EXPECT_NE(text.find("\"\u0141ukasz \u017burawski\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"\u0141\u00f3d\u017a-Ba\u0142uty\""), std::string::npos) << text;
    const auto json = nlohmann::json::parse(text);
    ASSERT_FALSE(json["callers"].empty());
    EXPECT_EQ(json["callers"].back()["name"], "\u0141ukasz \u017burawski");
    EXPECT_EQ(json["callers"].back()["location"], "\u0141\u00f3d\u017a-Ba\u0142uty");
    // December on the machine's clock in Central Europe: one hour east.
    // A time of the form 2026-12-25T01:28:22+01:00.
    auto with_offset = [](const std::string& t) {
        const std::string form = "dddd-dd-ddTdd:dd:dd+dd:dd";
        if (t.size() != form.size()) return false;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const bool ok = form[i] == 'd'   ? t[i] >= '0' && t[i] <= '9'
                            : form[i] == '+' ? t[i] == '+' || t[i] == '-'
                                             : t[i] == form[i];
            if (!ok) return false;
        }
        return true;
    };
    EXPECT_TRUE(with_offset(json["made"].get<std::string>())) << json["made"];
    for (const auto& caller : json["callers"])
        for (const char* time : {"login", "logoff"}) {
            const std::string value = caller[time];
            EXPECT_TRUE(with_offset(value)) << value;
            EXPECT_TRUE(value.ends_with("+01:00")) << value;
        }
}
#endif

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
        const auto row = static_cast<std::size_t>(y), column = static_cast<std::size_t>(x);
        const uint8_t* p = &rgba[(row * static_cast<std::size_t>(width) + column) * 4];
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
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + out.path + "/profile",
                                     "--hide-scrollbars",
                                     "--window-size=1000,600",
                                     "--screenshot=" + shot,
                                     "file://" + page};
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
