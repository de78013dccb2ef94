// The README as a new sysop follows it: its commands are taken from the
// README itself and run as written. The first command builds and runs the
// door in a fresh copy of the tree on a machine without the tests' libraries;
// the second installs what is missing and runs every test on all cores (on
// doubles of the package tools, cmake and ctest: the real run of it is the
// CI's). The commands that start the door run with the built program in
// place of build/varnel, on the sample board with the example control file
// and drop files: the first command in the source tree, the local logon and
// the maintenance call on the sysop's terminal, and the BBS's start on a
// socket on descriptor 3, where the caller presses Enter. The door entries of
// the board sections are taken apart and run the way the board runs them, on
// its own drop files and callers.
#include "tests/support/e2e_runner.h"
#include "tests/support/loopback.h"
#include "tests/support/man_page.h"
#include "tests/support/shell_run.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

const std::string source_dir = VARNEL_SOURCE_DIR;

// The indented command lines of the README, in order.
std::vector<std::string> readme_commands() {
    std::istringstream in(read_file(source_dir + "/README.md"));
    std::vector<std::string> commands;
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("    ") && line.find_first_not_of(' ') != std::string::npos)
            commands.push_back(line.substr(4));
    return commands;
}

// A command that starts the door, taken apart as the shell would: the
// directory it runs in, its variables, its arguments and the descriptor it
// opens for the door (3<>...).
struct DoorCommand {
    std::string line;
    std::string directory; // relative to the source tree
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> args;
    int socket_fd = -1;
};

std::vector<DoorCommand> door_commands() {
    std::vector<DoorCommand> found;
    std::string directory;
    for (const std::string& command : readme_commands()) {
        if (command.starts_with("cd examples")) directory = command.substr(3);
        // The last step of a chain is the one that starts the door.
        const std::size_t chain = command.rfind("&& ");
        std::istringstream words(chain == std::string::npos ? command : command.substr(chain + 3));
        DoorCommand door{
            command, command.find("cmake") != std::string::npos ? "" : directory, {}, {}, -1};
        std::string word;
        bool program = false;
        while (words >> word) {
            const std::size_t equals = word.find('=');
            if (!program && equals != std::string::npos) {
                door.env.emplace_back(word.substr(0, equals), word.substr(equals + 1));
            } else if (!program) {
                if (!word.ends_with("build/varnel")) break;
                program = true;
            } else if (word.find("<>") != std::string::npos) {
                door.socket_fd = std::stoi(word);
            } else {
                door.args.push_back(word);
            }
        }
        if (program) found.push_back(door);
    }
    return found;
}

DoorCommand command_with(const std::string& text) {
    for (const DoorCommand& c : door_commands())
        if (c.line.find(text) != std::string::npos) return c;
    ADD_FAILURE() << "the README has no command with " << text;
    return {};
}

E2eOptions options_of(const DoorCommand& c) {
    E2eOptions options;
    options.env = c.env;
    options.env.emplace_back("PATH", "/usr/bin:/bin");
    options.args = c.args;
    options.working_dir = source_dir + (c.directory.empty() ? "" : "/" + c.directory);
    return options;
}

// A run on the sysop's terminal: answers the name prompt of a local logon
// with Enter (the sysop's name), presses Enter once the title is up, and
// ends with code 0 and the terminal given back. The first prompt may take
// start_ms (a build before the door). What the sysop's terminal received.
std::string expect_local_run(E2eOptions options, bool asks_name, int start_ms = 10000) {
    options.caller = E2eCaller::none;
    E2eRun run(options);
    run.start();
    const char* first = asks_name ? "Please enter your name" : "The Last Callers";
    if (!run.wait_for_text(E2eSide::sysop, first, start_ms)) {
        ADD_FAILURE() << run.received(E2eSide::sysop);
        return {};
    }
    if (asks_name) {
        run.send(E2eSide::sysop, "\r");
        if (!run.wait_for_text(E2eSide::sysop, "The Last Callers", 10000)) {
            ADD_FAILURE() << run.received(E2eSide::sysop);
            return {};
        }
    }
    run.send(E2eSide::sysop, "\r");
    const E2eResult result = run.wait_exit(30000);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stderr_text, "");
    EXPECT_TRUE(run.no_process_left());
    EXPECT_TRUE(
        e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
    return result.sysop;
}

void expect_local_run(const DoorCommand& c, bool asks_name) {
    SCOPED_TRACE(c.line);
    expect_local_run(options_of(c), asks_name);
}

TEST(ReadmeE2e, FirstCommandRunsALocalLogonInTheSourceTree) {
    const std::vector<std::string> commands = readme_commands();
    ASSERT_FALSE(commands.empty());
    DoorCommand first = door_commands().front();
    ASSERT_EQ(first.line, commands.front()) << "the README's first command does not start the door";
    EXPECT_EQ(first.args, std::vector<std::string>{"/L"});
    expect_local_run(first, true);
}

// What a fresh machine with only cmake, make and a compiler lacks: the
// headers, CMake packages and pkg-config files of GoogleTest, libvterm and
// nlohmann-json, and pkg-config itself, as far as they are installed here.
// (SQLite's header is a lone file among the system's headers, which a bind
// mount cannot take away: the build finds it when it is installed.)
std::vector<std::string> test_libraries_here() {
    namespace fs = std::filesystem;
    std::vector<std::string> lib_dirs = {"/usr/lib", "/usr/lib64"};
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/lib", error))
        if (entry.is_directory() &&
            entry.path().filename().string().find("-linux-") != std::string::npos)
            lib_dirs.push_back(entry.path());
    std::vector<std::string> candidates = {"/usr/include/gtest", "/usr/include/gmock",
                                           "/usr/include/vterm.h", "/usr/include/nlohmann",
                                           "/usr/share/cmake/nlohmann_json"};
    for (const std::string& lib : lib_dirs)
        for (const char* part : {"/cmake/GTest", "/cmake/nlohmann_json", "/pkgconfig/vterm.pc"})
            candidates.push_back(lib + part);
    for (const char* program : {"/usr/bin/pkg-config", "/usr/bin/pkgconf"})
        if (fs::exists(program)) candidates.push_back(fs::canonical(program));
    std::vector<std::string> found;
    for (const std::string& path : candidates)
        if (fs::exists(path) && std::find(found.begin(), found.end(), path) == found.end())
            found.push_back(path);
    return found;
}

// unshare with the words that give it a private mount namespace, or empty
// when this machine allows none.
std::vector<std::string> private_mounts() {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"unshare", "-m"}, {"unshare", "-r", "-m"}})
        if (shell_run(words[0] + " " + words[1] + (words.size() > 2 ? " " + words[2] : "") +
                      " true")
                .status == 0)
            return words;
    return {};
}

TEST(ReadmeE2e, FirstCommandBuildsAndRunsTheDoorInAFreshCloneWithOnlyACompiler) {
    const std::vector<std::string> mounts = private_mounts();
    if (mounts.empty()) GTEST_SKIP() << "no private mount namespace here (unshare -m)";
    if (!shell_has("git")) GTEST_SKIP() << "git is missing";
    // The files a clone has: the tracked ones and the new ones git would
    // take, no build folder.
    E2eTempDir clone;
    const ShellRun copy =
        shell_run("cd " + shell_quoted(source_dir) +
                  " && git ls-files -z --cached --others --exclude-standard | tar --null "
                  "--ignore-failed-read -T - -cf - | tar -C " +
                  shell_quoted(clone.path) + " -xf -");
    ASSERT_TRUE(std::filesystem::exists(clone.path + "/CMakeLists.txt")) << copy.output;

    // The machine without the tests' libraries: each one is covered by an
    // empty folder or file in the private mount namespace.
    E2eTempDir empty;
    ASSERT_EQ(mkdir((empty.path + "/dir").c_str(), 0755), 0);
    empty.write("file", "");
    std::string script = "set -e\n";
    for (const std::string& path : test_libraries_here())
        script +=
            "mount --bind " +
            shell_quoted(empty.path + (std::filesystem::is_directory(path) ? "/dir" : "/file")) +
            " " + shell_quoted(path) + "\n";
    const std::string first = readme_commands().front();
    script += "exec sh -c " + shell_quoted(first) + "\n";

    // At the lowest priority, so that the build on every core leaves the
    // other tests their pace.
    E2eOptions options;
    options.binary = "/usr/bin/nice";
    options.args = {"-n", "19"};
    options.args.insert(options.args.end(), mounts.begin(), mounts.end());
    options.args.insert(options.args.end(), {"sh", "-c", script});
    options.env = {{"PATH", "/usr/bin:/bin"}};
    options.working_dir = clone.path;
    SCOPED_TRACE(first);
    // A build of the door from nothing, on a machine busy with the other tests.
    const std::string sysop = expect_local_run(options, true, 240000);
    // The configure step's one line on what it left out.
    EXPECT_NE(sysop.find("-- Varnel left out: "), std::string::npos) << sysop;
    EXPECT_NE(sysop.find("tests (no GoogleTest: libgtest-dev, pkg-config)"), std::string::npos);
}

// The second command on doubles of the tools it drives: dpkg-query knows
// which packages are installed, and apt-get, sudo, cmake and ctest write
// their arguments to a log. The caller of the doubles chooses the user.
struct CheckRun {
    ShellRun run;
    std::string calls; // one line per call of a double: its name and arguments
};

CheckRun run_test_command(const std::string& command, const std::string& installed, int uid) {
    E2eTempDir bin;
    const std::string log = bin.path + "/calls";
    const std::string record =
        "#!/bin/sh\necho \"$(basename \"$0\") $*\" >>" + shell_quoted(log) + "\n";
    for (const char* tool : {"apt-get", "cmake", "ctest"})
        bin.write(tool, record);
    bin.write("sudo", record + "exec \"$@\"\n");
    bin.write("nproc", "#!/bin/sh\necho 7\n");
    bin.write("id", "#!/bin/sh\necho " + std::to_string(uid) + "\n");
    // Installed: the packages named in the text; any other is unknown.
    bin.write("dpkg-query",
              "#!/bin/sh\nfor p; do :; done\ncase ' " + installed +
                  " ' in *\" $p \"*) echo 'install ok installed';; *) exit 1;; esac\n");
    for (const auto& entry : std::filesystem::directory_iterator(bin.path))
        chmod(entry.path().c_str(), 0755);
    CheckRun check;
    check.run = shell_run("cd " + shell_quoted(source_dir) + " && PATH=" + shell_quoted(bin.path) +
                          ":/usr/bin:/bin " + command);
    check.calls = read_file(log);
    return check;
}

TEST(ReadmeE2e, TheTestCommandInstallsWhatIsMissingAndRunsEveryTestOnAllCores) {
    const std::vector<std::string> commands = readme_commands();
    ASSERT_GE(commands.size(), 2u);
    const std::string command = commands[1];
    // The CI runs the README's test command itself.
    EXPECT_NE(read_file(source_dir + "/.ci/run").find("\n" + command + " "), std::string::npos)
        << ".ci/run does not run " << command;

    const std::string build_and_test = "cmake -S . -B build\n"
                                       "cmake --build build -j7\n"
                                       "ctest --test-dir build -j7 --output-on-failure "
                                       "--no-tests=error\n";
    const std::string all = "cmake make g++ pkg-config libgtest-dev libvterm-dev libsqlite3-dev "
                            "nlohmann-json3-dev strace dpkg-dev man-db groff-base";
    const std::string lacking = "cmake make g++ pkg-config libgtest-dev libsqlite3-dev "
                                "nlohmann-json3-dev dpkg-dev man-db groff-base";
    struct Case {
        const char* what;
        std::string installed;
        int uid;
        std::string calls;
    };
    const Case cases[] = {
        {"everything there", all, 1000, build_and_test},
        {"two missing, as a user", lacking, 1000,
         "sudo apt-get update -qq\napt-get update -qq\n"
         "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libvterm-dev strace\n"
         "apt-get install -y -qq libvterm-dev strace\n" +
             build_and_test},
        {"two missing, as root", lacking, 0,
         "apt-get update -qq\napt-get install -y -qq libvterm-dev strace\n" + build_and_test},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CheckRun check = run_test_command(command, c.installed, c.uid);
        EXPECT_EQ(check.run.status, 0) << check.run.output;
        EXPECT_EQ(check.calls, c.calls);
        const bool installs = c.installed != all;
        EXPECT_EQ(check.run.output.find("installing libvterm-dev strace") != std::string::npos,
                  installs)
            << check.run.output;
    }
}

TEST(ReadmeE2e, LocalLogonAndMaintenanceCallFromTheExamples) {
    expect_local_run(command_with("CONCORD=board ../build/varnel /L"), true);
    expect_local_run(command_with("CONCORD=board ../build/varnel /F"), false);
}

// A run whose caller presses Enter once the title is up; it ends with code
// 0, nothing on standard error, and the terminal of the side given back as
// it was.
E2eResult expect_caller_run(const E2eOptions& options, E2eSide terminal) {
    E2eRun run(options);
    run.start();
    if (!run.wait_for_text(E2eSide::caller, "The Last Callers", 10000))
        ADD_FAILURE() << run.received(E2eSide::caller);
    e2e_past_line_settle(run);
    run.send(E2eSide::caller, "\r");
    const E2eResult result = run.wait_exit(30000);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stderr_text, "");
    EXPECT_TRUE(run.no_process_left());
    EXPECT_TRUE(e2e_same_termios(run.termios_now(terminal), run.termios_before(terminal)));
    return result;
}

TEST(ReadmeE2e, AnExampleDropFileRunsWithTheCallerOnThisTerminal) {
    const DoorCommand c = command_with("dropfiles/doorsys");
    ASSERT_EQ(c.directory, "examples/stdio");
    E2eOptions options = options_of(c);
    options.caller = E2eCaller::stdio_pty;
    const E2eResult result = expect_caller_run(options, E2eSide::caller);
    // The terminal got the caller's screen in UTF-8 (/U): the box line as
    // its glyph.
    EXPECT_NE(result.caller.find("Hank Tillman"), std::string::npos);
    EXPECT_NE(result.caller.find("\u2500"), std::string::npos);
}

TEST(ReadmeE2e, TheBbsStartOnASocketShowsTheCallerTheBoard) {
    const DoorCommand c = command_with("3<>");
    ASSERT_EQ(c.socket_fd, 3) << "the example DOOR32.SYS names descriptor 3";
    ASSERT_EQ(c.directory, "examples");
    E2eOptions options = options_of(c);
    options.caller = E2eCaller::fd_socket;
    options.caller_fd = c.socket_fd;
    const E2eResult result = expect_caller_run(options, E2eSide::sysop);
    // The rows are drawn in full before the key ends the door: the board's
    // last caller is there, its local logons are not.
    EXPECT_NE(result.caller.find("Hank Tillman"), std::string::npos);
    EXPECT_EQ(result.caller.find("Local console"), std::string::npos);
    // The second terminal shows the sysop's view and is given back.
    EXPECT_FALSE(result.sysop.empty());
}

// The indented blocks of a "## " section of the README, each as its lines.
std::vector<std::vector<std::string>> section_blocks(const std::string& heading) {
    std::istringstream in(read_file(source_dir + "/README.md"));
    std::vector<std::vector<std::string>> blocks;
    std::string line;
    bool inside = false, in_block = false;
    while (std::getline(in, line)) {
        if (line.starts_with("## ")) inside = line == "## " + heading;
        const bool indented = line.starts_with("    ");
        if (inside && indented && !in_block) blocks.emplace_back();
        if (inside && indented) blocks.back().push_back(line.substr(4));
        in_block = inside && indented;
    }
    return blocks;
}

// A door entry of a board section: the settings the board is given and the
// control file shown after them.
struct BoardEntry {
    std::string drop_file_type; // as the board names it
    std::string io;             // stdio (standard) or socket
    std::vector<std::string> args;
    std::vector<std::string> control;
};

std::string after(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return {};
    std::string value = line.substr(at + key.size());
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

// ENiGMA½'s menu entries (module abracadabra) and Synchronet's programs.
std::vector<BoardEntry> board_entries(const std::string& heading) {
    const auto blocks = section_blocks(heading);
    std::vector<BoardEntry> entries;
    for (std::size_t b = 0; b + 1 < blocks.size(); ++b) {
        BoardEntry e;
        bool is_entry = false;
        for (const std::string& line : blocks[b]) {
            is_entry = is_entry || line.find("module: abracadabra") != std::string::npos ||
                       line.starts_with("Command Line ");
            if (std::string v = after(line, "dropFileType:"); !v.empty()) e.drop_file_type = v;
            if (std::string v = after(line, "BBS Drop File Type"); !v.empty()) e.drop_file_type = v;
            if (std::string v = after(line, "io:"); !v.empty()) e.io = v;
            if (std::string v = after(line, "I/O Method"); !v.empty())
                e.io = v == "Standard" ? "stdio" : v == "Socket" ? "socket" : v;
            if (std::string v = after(line, "args: ["); !v.empty())
                for (std::size_t q = v.find('"'); q != std::string::npos;
                     q = v.find('"', v.find('"', q + 1) + 1))
                    e.args.push_back(v.substr(q + 1, v.find('"', q + 1) - q - 1));
            if (std::string v = after(line, "Command Line"); !v.empty()) {
                std::istringstream words(v);
                std::string word;
                words >> word; // the start script
                while (words >> word)
                    e.args.push_back(word);
            }
        }
        if (!is_entry) continue;
        e.control = blocks[b + 1];
        entries.push_back(e);
    }
    return entries;
}

// The line of the section's block that names the board's callers.
std::string callers_line(const std::string& heading) {
    for (const auto& block : section_blocks(heading))
        for (const std::string& line : block)
            if (line.starts_with("CALLERS ")) return line;
    ADD_FAILURE() << "no CALLERS line in the section " << heading;
    return {};
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string with_cr_lf(const std::string& text) {
    return replaced(replaced(text, "\r\n", "\n"), "\n", "\r\n");
}

// What a board writes for the entry and how it starts the door.
struct BoardRun {
    std::string drop_file_name, drop_file;
    std::vector<std::pair<std::string, std::string>> placeholders;
    std::string callers_dir;                 // the CALLERS line's directory, replaced by the copy
    std::vector<std::string> callers_copied; // fixture files to copy there
    std::string callers_fixture;
    std::string shown_caller; // a name of the board's callers on the screen
    int socket_fd = -1;       // the caller's socket the board hands over
};

constexpr char banner_goto[] = "\x1b[21;3f";
constexpr char closing_words[] = "thanks for calling";

// Runs one entry as the board would: the drop file in the node's folder, the
// control file as shown (with the board's callers), and the caller on the
// line the entry's I/O names, with the menu's Enter still waiting there on a
// standard-I/O line. The caller gets the whole screen and ends it with a key.
void expect_board_run(const BoardEntry& entry, const std::string& heading, const BoardRun& board) {
    E2eTempDir dir;
    const std::string callers = callers_line(heading);
    std::filesystem::create_directories(dir.path + "/callers");
    for (const std::string& file : board.callers_copied)
        std::filesystem::copy_file(
            e2e_source_path("tests/fixtures/" + board.callers_fixture + "/" + file),
            dir.path + "/callers/" + (file == "logon.0.jsonl" ? "logon.jsonl" : file));
    std::string control;
    for (const std::string& line : entry.control)
        if (!line.starts_with("LOWGLYPHS")) control += line + "\r\n";
    control += replaced(callers, board.callers_dir, dir.path + "/callers") + "\r\n";
    std::filesystem::create_directories(dir.path + "/node");
    std::filesystem::create_directories(dir.path + "/door");
    dir.write("door/VARNEL.CTL", control);
    dir.write("node/" + board.drop_file_name, board.drop_file);

    uint16_t port = 0;
    const int listener = entry.io == "socket" && board.socket_fd < 0 ? listen_loopback(port) : -1;
    E2eOptions options;
    options.env = {{"PATH", "/usr/bin:/bin"}, {"CONCORD", e2e_source_path("examples/board")}};
    options.working_dir = dir.path + "/door";
    for (std::string arg : entry.args) {
        for (const auto& [from, to] : board.placeholders)
            arg = replaced(arg, from, to);
        options.args.push_back(replaced(replaced(arg, "{srvPort}", std::to_string(port)),
                                        "{dropdir}", dir.path + "/node"));
    }
    if (entry.io == "stdio") {
        options.caller = E2eCaller::stdio_pty;
        options.stderr_on_caller = true;
    } else if (board.socket_fd >= 0) {
        options.caller = E2eCaller::fd_socket;
        options.caller_fd = board.socket_fd;
    } else {
        options.caller = E2eCaller::stdio_pty; // a pty nobody reads
        options.caller_reads = false;
    }
    E2eRun run(options);
    if (entry.io == "stdio") {
        ASSERT_TRUE(run.send(E2eSide::caller, "\r")) << "the Enter on the board's menu";
    }
    run.start();
    std::string screen;
    if (listener >= 0) {
        pollfd p{listener, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1) << "no connection back";
        const int caller = accept(listener, nullptr, nullptr);
        close(listener);
        ASSERT_GE(caller, 0);
        EXPECT_TRUE(loopback_read_until(caller, screen, banner_goto, 2000));
        EXPECT_EQ(write(caller, "\r", 1), 1);
        loopback_read_until(caller, screen, "never", 2000);
        close(caller);
    } else {
        ASSERT_TRUE(run.wait_for_text(E2eSide::caller, banner_goto, 20000))
            << run.received(E2eSide::stderr_pipe);
        EXPECT_FALSE(run.wait_for_text(E2eSide::caller, closing_words, 1000))
            << "the door ended on the board's Enter";
        run.send(E2eSide::caller, "\r");
    }
    const E2eResult result = run.wait_exit(20000);
    if (listener < 0) screen = result.caller;
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_NE(screen.find(board.shown_caller), std::string::npos) << "the board's callers";
    EXPECT_NE(screen.find(closing_words), std::string::npos);
    EXPECT_TRUE(run.no_process_left());
}

TEST(ReadmeE2e, EnigmaEntriesRunAsTheBoardRunsThem) {
    const std::vector<BoardEntry> entries = board_entries("ENiGMA½");
    ASSERT_EQ(entries.size(), 3u);
    // The board's DOOR.SYS names COM1: and its door32.sys a socket handle
    // that is not the door's: the entries' lines win over both.
    const std::string door_sys =
        with_cr_lf(read_file(e2e_source_path("tests/fixtures/synchronet-real/DOOR.SYS")));
    const std::string door32_sys =
        with_cr_lf(read_file(e2e_source_path("tests/fixtures/synchronet-real/DOOR32.SYS")));
    for (const BoardEntry& entry : entries) {
        SCOPED_TRACE(entry.drop_file_type + " on " + entry.io);
        BoardRun board;
        board.drop_file_name = entry.drop_file_type == "DOOR" ? "DOOR.SYS" : "door32.sys";
        board.drop_file = entry.drop_file_type == "DOOR" ? door_sys : door32_sys;
        board.placeholders = {{"{node}", "1"}, {"{dropFileDir}", "{dropdir}"}};
        board.callers_dir = "/opt/enigma-bbs/db";
        board.callers_fixture = "enigma-real";
        board.callers_copied = {"system.sqlite3", "user.sqlite3"};
        board.shown_caller = "qharlowe";
        expect_board_run(entry, "ENiGMA½", board);
    }
}

TEST(ReadmeE2e, SynchronetEntriesRunAsTheBoardRunsThem) {
    const std::vector<BoardEntry> entries = board_entries("Synchronet");
    ASSERT_EQ(entries.size(), 4u);
    const std::string door_sys =
        read_file(e2e_source_path("tests/fixtures/synchronet-real/DOOR.SYS"));
    const std::string door32_sys =
        read_file(e2e_source_path("tests/fixtures/synchronet-real/DOOR32.SYS"));
    ASSERT_EQ(door32_sys.substr(0, 5), "2\n16\n") << "a socket door's file: comm type 2, handle 16";
    for (const BoardEntry& entry : entries) {
        SCOPED_TRACE(entry.drop_file_type + " on " + entry.io);
        BoardRun board;
        const bool door32 = entry.drop_file_type == "DOOR32.SYS";
        board.drop_file_name = door32 ? "DOOR32.SYS" : "DOOR.SYS";
        // A standard-I/O door's door32.sys says comm type 0, handle -1.
        board.drop_file = !door32               ? door_sys
                          : entry.io == "stdio" ? "0\n-1\n" + door32_sys.substr(5)
                                                : door32_sys;
        board.placeholders = {{"%#", "1"}, {"%N", "{dropdir}/"}, {"%H", "16"}};
        board.socket_fd = entry.io == "socket" ? 16 : -1;
        board.callers_dir = "/sbbs/data";
        board.callers_fixture = "synchronet-real";
        board.callers_copied = {"logon.0.jsonl"};
        board.shown_caller = "Zofia Wrobel";
        expect_board_run(entry, "Synchronet", board);
    }
}

} // namespace
