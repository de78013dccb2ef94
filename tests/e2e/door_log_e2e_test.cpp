// The door's log with the built program. On a pty that is the door's standard
// input, output and error at once (as a BBS that runs its doors on a pty
// hands the caller over), no diagnostic reaches the caller: LOGFILE holds
// the reason with the path. A whole call leaves a start and an end line.
// With a sysop's pty, setup errors show there with their bells.
#include "tests/support/door_runs.h"
#include "tests/support/file_bytes.h"
#include "tests/support/log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the caller must never see: the door's diagnostics and its paths.
void expect_nothing_for_the_caller(const E2eResult& result, const DoorBoard& board) {
    EXPECT_EQ(result.caller.find("varnel:"), std::string::npos) << result.caller;
    EXPECT_EQ(result.caller.find("ERROR"), std::string::npos) << result.caller;
    EXPECT_EQ(result.caller.find(board.work.path), std::string::npos) << result.caller;
    EXPECT_EQ(result.caller.find(board.board.path), std::string::npos) << result.caller;
}

TEST(DoorLogE2e, FailuresOnTheCallersPtyGoToTheLogOnly) {
    struct Case {
        const char* name;
        bool log_file;
        std::function<void(DoorBoard&, E2eOptions&)> prepare;
        int exit_code;
        std::function<std::string(const DoorBoard&)> logged; // a line of the log, after its head
    };
    const auto control = [](const DoorBoard& b, std::vector<std::string> lines) {
        lines.push_back("LOGFILE " + b.path("door.log"));
        b.control(lines);
    };
    const Case cases[] = {
        {"a missing caller log", true,
         [&](DoorBoard& b, E2eOptions&) {
             control(b, {"BBSTYPE DOORSYS", "FOSSIL"});
             unlink(b.board.file("LASTCALL.DAT").c_str());
         },
         2,
         [](const DoorBoard& b) {
             return "end: error 2 (file not found) opening " + b.board.file("LASTCALL.DAT");
         }},
        {"a missing drop file", true,
         [&](DoorBoard& b, E2eOptions&) {
             control(b, {"BBSTYPE DOORSYS", "FOSSIL"});
             unlink(b.path("DOOR.SYS").c_str());
         },
         0,
         [](const DoorBoard& b) {
             return "error: ERROR: Cannot load DOOR.SYS (looked for " + b.path("DOOR.SYS") +
                    ": file not found)";
         }},
        {"a bad value before FOSSIL and LOGFILE", true,
         [&](DoorBoard& b, E2eOptions&) {
             control(b, {"BBSTYPE QBBS", "FOSSIL"});
         },
         0,
         [](const DoorBoard& b) {
             return "error: ERROR: Invalid parameter (line 1 of " + b.path("VARNEL.CTL") +
                    ": BBSTYPE QBBS)";
         }},
        {"no CONCORD", true,
         [&](DoorBoard& b, E2eOptions& options) {
             control(b, {"BBSTYPE DOORSYS", "FOSSIL"});
             options.env.erase(options.env.begin() + 1); // after PATH
         },
         0,
         [](const DoorBoard&) { return "error: Error: CONCORD-variable missing in environment"; }},
        {"a missing drop file without LOGFILE (the log goes to syslog)", false,
         [](DoorBoard& b, E2eOptions&) { unlink(b.path("DOOR.SYS").c_str()); }, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorBoard board(DoorLine::stdio_pty);
        board.log(nine_callers());
        E2eOptions options = board.options();
        options.stderr_on_caller = true;
        ASSERT_EQ(options.env[1].first, "CONCORD");
        c.prepare(board, options);
        E2eRun run(options);
        run.start();
        const E2eResult result = run.wait_exit();
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, c.exit_code);
        expect_nothing_for_the_caller(result, board);
        if (!c.log_file) continue;
        const std::vector<std::string> log = log_file_lines(board.path("door.log"));
        const std::string wanted = c.logged(board);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return log_line_event(l, 1, run.pid()) == wanted;
        })) << file_bytes(board.path("door.log"));
    }
}

TEST(DoorLogE2e, WholeCallLeavesAStartAndAnEndLine) {
    DoorBoard board(DoorLine::stdio_pty);
    board.log(nine_callers());
    // A name with a control sequence in it is logged escaped, its CP437
    // letters as UTF-8.
    board.file("DOOR.SYS", door_sys_text("J\x9Argen \x1b[2JDoe"));
    mkdir(board.path("logs").c_str(), 0755);
    const std::string log_path = board.path("logs/door.log");
    board.file("logs/door.log", "an earlier line\n");
    board.control({"BBSTYPE DOORSYS", "FOSSIL", "LOGFILE logs/door.log"});
    E2eOptions options = board.options();
    options.stderr_on_caller = true;
    E2eRun run(options);
    run.start();
    const E2eResult result = door_run_pressing_enter(run);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    expect_nothing_for_the_caller(result, board);

    const std::vector<std::string> log = log_file_lines(log_path);
    ASSERT_EQ(log.size(), 3u) << file_bytes(log_path);
    EXPECT_EQ(log[0], "an earlier line") << "the log is appended to";
    EXPECT_EQ(log_line_event(log[1], 1, run.pid()),
              "start: caller J\xC3\x9CRGEN \\x1B[2JDOE, 60 minutes left, line standard input "
              "and output");
    EXPECT_EQ(log_line_event(log[2], 1, run.pid()), "end: exit code 0");
}

// The drop file names COM9 and the control file no COMDEVICE and no FOSSIL,
// while the door runs on a pty as BBSes hand callers over: the log says
// FOSSIL may be missing, and the port (no such UART on a test machine) ends
// the call.
TEST(DoorLogE2e, SerialPortOfTheDropFileOnAPtyHintsAtFossil) {
    DoorBoard board(DoorLine::stdio_pty);
    board.log(nine_callers());
    std::string door_sys = door_sys_text();
    door_sys.replace(0, 5, "COM9:");
    board.file("DOOR.SYS", door_sys);
    board.control({"BBSTYPE DOORSYS", "LOGFILE door.log"});
    E2eOptions options = board.options();
    options.stderr_on_caller = true;
    E2eRun run(options);
    run.start();
    const E2eResult result = run.wait_exit();
    EXPECT_EQ(result.exit_code, 0);
    expect_nothing_for_the_caller(result, board);
    const std::string log = file_bytes(board.path("door.log"));
    EXPECT_NE(log.find("note: the line is /dev/ttyS8, COM9 of the drop file, while standard "
                       "input is a pty, a pipe or a socket: if the BBS hands the caller over on "
                       "standard input and output, FOSSIL is missing from the control file\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("end: the caller's line could not be opened (/dev/ttyS8)\n"),
              std::string::npos)
        << log;
}

// With the caller on a socket, the door's standard input and output are the
// sysop's pty: the terminal is taken once the control file is read, so a
// bad value in it and a missing drop file show there, bells and all, during
// the setup error's pause; standard error (not the caller's) gets the line
// with where the door looked once the terminal is given back.
TEST(DoorLogE2e, SetupErrorsShowOnTheSysopsTerminalWithTheirBells) {
    struct Case {
        const char* name;
        std::vector<std::string> control;
        bool drop_file;
        const char* shown;
        std::string logged;
    };
    DoorBoard board;
    const Case cases[] = {
        {"Invalid parameter",
         {"BBSTYPE QBBS"},
         true,
         "ERROR: Invalid parameter",
         "varnel: ERROR: Invalid parameter (line 1 of " + board.path("VARNEL.CTL") +
             ": BBSTYPE QBBS)\n"},
        {"a missing DOOR.SYS",
         {"BBSTYPE DOORSYS"},
         false,
         "ERROR: Cannot load DOOR.SYS",
         "varnel: ERROR: Cannot load DOOR.SYS (looked for " + board.path("DOOR.SYS") +
             ": file not found)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.control(c.control);
        if (c.drop_file)
            board.file("DOOR.SYS", door_sys_text());
        else
            unlink(board.path("DOOR.SYS").c_str());
        E2eRun run(board.options());
        run.start();
        // Shown while the door still pauses, not only when it gives the terminal back.
        EXPECT_TRUE(run.wait_for(
            E2eSide::sysop,
            [&](const std::string& got) {
                return sysop_screen_text(got).find(c.shown) != std::string::npos;
            },
            1500))
            << sysop_screen_text(run.received(E2eSide::sysop));
        const E2eResult result = run.wait_exit();
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(std::count(result.sysop.begin(), result.sysop.end(), '\a'), 4)
            << "two bells before the text, two after";
        EXPECT_EQ(result.caller, "");
        EXPECT_EQ(result.stderr_text, c.logged);
        EXPECT_EQ(sysop_give_back_fault(run, result.sysop), "");
    }
}

// A LOGFILE that is a symbolic link, to a file or to none: the call runs,
// the log goes to standard error with the refusal, and the link's target is
// neither written nor made.
TEST(DoorLogE2e, LinkAtTheLogFileIsNotFollowed) {
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a dangling link" : "a link to a file");
        DoorBoard board;
        board.log(nine_callers());
        const std::string target = board.path("target");
        if (!dangling) board.file("target", "precious\n");
        ASSERT_EQ(symlink(target.c_str(), board.path("door.log").c_str()), 0);
        board.control({"BBSTYPE DOORSYS", "LOGFILE " + board.path("door.log")});
        E2eRun run(board.options());
        run.start();
        const E2eResult result = door_run_pressing_enter(run);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_NE(result.stderr_text.find("varnel: the log " + board.path("door.log") +
                                          " is refused (error 5, access denied: it is a "
                                          "symbolic link)"),
                  std::string::npos)
            << result.stderr_text;
        EXPECT_EQ(file_bytes(target), dangling ? "" : "precious\n");
        struct stat st {};
        EXPECT_EQ(lstat(target.c_str(), &st) == 0, !dangling);
    }
}

} // namespace
