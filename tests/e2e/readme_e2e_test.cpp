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
#include <sys/wait.h>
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

CheckRun run_test_command(const std::string& command, const std::string& installed, int uid,
                          bool sudo = true) {
    E2eTempDir bin;
    const std::string log = bin.path + "/calls";
    const std::string record =
        "#!/bin/sh\necho \"$(basename \"$0\") $*\" >>" + shell_quoted(log) + "\n";
    for (const char* tool : {"apt-get", "cmake", "ctest"})
        bin.write(tool, record);
    if (sudo) bin.write("sudo", record + "exec \"$@\"\n");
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
    // The package's and the HTML page's tests need these too.
    const std::string optional = " lintian chromium fonts-dejavu-core libpng-dev";
    const std::string all = "cmake make g++ pkg-config libgtest-dev libvterm-dev libsqlite3-dev "
                            "nlohmann-json3-dev strace dpkg-dev man-db groff-base" +
                            optional;
    const std::string lacking = "cmake make g++ pkg-config libgtest-dev libsqlite3-dev "
                                "nlohmann-json3-dev dpkg-dev man-db groff-base" +
                                optional;
    const std::string lacking_optional = "cmake make g++ pkg-config libgtest-dev libvterm-dev "
                                         "libsqlite3-dev nlohmann-json3-dev strace dpkg-dev "
                                         "man-db groff-base";
    struct Case {
        const char* what;
        std::string installed;
        int uid;
        bool sudo;
        std::string calls;
        std::string says; // in the output, or empty for nothing installed
    };
    const Case cases[] = {
        {"everything there", all, 1000, true, build_and_test, ""},
        {"two missing, as a user", lacking, 1000, true,
         "sudo apt-get update -qq\napt-get update -qq\n"
         "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libvterm-dev strace\n"
         "apt-get install -y -qq libvterm-dev strace\n" +
             build_and_test,
         "installing libvterm-dev strace"},
        {"two missing, as root", lacking, 0, true,
         "apt-get update -qq\napt-get install -y -qq libvterm-dev strace\n" + build_and_test,
         "installing libvterm-dev strace"},
        {"no lintian and no browser, as root", lacking_optional, 0, true,
         "apt-get update -qq\napt-get install -y -qq" + optional + "\n" + build_and_test,
         "installing" + optional},
        {"no lintian and no browser, as a user without sudo", lacking_optional, 1000, false,
         build_and_test, "install these as root:" + optional},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A machine's own sudo would be found beside the doubles.
        if (!c.sudo && shell_has("sudo")) continue;
        const CheckRun check = run_test_command(command, c.installed, c.uid, c.sudo);
        EXPECT_EQ(check.run.status, 0) << check.run.output;
        EXPECT_EQ(check.calls, c.calls);
        if (c.says.empty()) {
            EXPECT_EQ(check.run.output.find("install"), std::string::npos) << check.run.output;
        } else {
            EXPECT_NE(check.run.output.find(c.says), std::string::npos) << check.run.output;
        }
    }
}

// The test command's end on a run with skipped tests: each one named with
// the reason GoogleTest gave, and the run's own status kept.
TEST(ReadmeE2e, TheTestCommandNamesEachSkippedTestWithItsReason) {
    E2eTempDir bin;
    const std::string script_dir = bin.path + "/tree/tools";
    std::filesystem::create_directories(script_dir);
    std::filesystem::copy_file(source_dir + "/tools/check", script_dir + "/check");
    bin.write("tree/tools/install-missing", "#!/bin/sh\n");
    bin.write("cmake", "#!/bin/sh\n");
    bin.write("nproc", "#!/bin/sh\necho 2\n");
    // ctest as it ends a run with two skipped tests, and its log of their output.
    bin.write("ctest", "#!/bin/sh\n"
                       "mkdir -p build/Testing/Temporary\n"
                       "cat >build/Testing/Temporary/LastTest.log <<'LOG'\n"
                       "[ RUN      ] Package.Lintian\n"
                       "/src/package_test.cpp:69: Skipped\n"
                       "lintian is missing (apt-get install lintian)\n"
                       "\n"
                       "[  SKIPPED ] Package.Lintian (0 ms)\n"
                       "[ RUN      ] Export.Browser\n"
                       "/src/export_test.cpp:299: Skipped\n"
                       "headless Chromium is not installed\n"
                       "[  SKIPPED ] Export.Browser (1 ms)\n"
                       "LOG\n"
                       "echo '100% tests passed, 0 tests failed out of 3'\n"
                       "echo 'The following tests did not run:'\n"
                       "printf '\\t  2 - Package.Lintian (Skipped)\\n'\n"
                       "printf '\\t  3 - Export.Browser (Skipped)\\n'\n"
                       "exit 8\n");
    for (const char* tool :
         {"cmake", "ctest", "nproc", "tree/tools/install-missing", "tree/tools/check"})
        chmod((bin.path + "/" + tool).c_str(), 0755);
    const ShellRun run = shell_run("PATH=" + shell_quoted(bin.path) + ":/usr/bin:/bin " +
                                   shell_quoted(script_dir + "/check") + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(run.status), 8) << run.output;
    EXPECT_NE(run.output.find("these tests were skipped, not run (2):\n"
                              "  Package.Lintian: lintian is missing (apt-get install lintian)\n"
                              "  Export.Browser: headless Chromium is not installed\n"),
              std::string::npos)
        << run.output;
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

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The README's scripts (cat > /opt/varnel/NAME <<'SCRIPT' ... SCRIPT), by name.
std::vector<std::pair<std::string, std::string>> readme_scripts() {
    std::vector<std::pair<std::string, std::string>> scripts;
    const std::string start = "cat > /opt/varnel/", end = " <<'SCRIPT'";
    bool inside = false;
    for (const std::string& command : readme_commands()) {
        if (inside && command == "SCRIPT") {
            inside = false;
        } else if (inside) {
            scripts.back().second += command + "\n";
        } else if (command.starts_with(start) && command.ends_with(end)) {
            scripts.emplace_back(
                command.substr(start.size(), command.size() - start.size() - end.size()), "");
            inside = true;
        }
    }
    return scripts;
}

// The scripts and cron lines as a sysop sets them up, after either install:
// the program is found on the path the script sets itself, an entry's folder
// (a link to the start script) reads its own control file, and cron, whose
// path has neither /usr/local/bin nor the door's folder, runs the export
// through the start script. The board's folders are moved into the test's
// own, and the program is put first on the scripts' path.
TEST(ReadmeE2e, TheScriptsAndCronLinesRunTheDoorFromAnyFolder) {
    const auto scripts = readme_scripts();
    std::vector<std::string> names;
    for (const auto& [name, text] : scripts)
        names.push_back(name);
    ASSERT_EQ(names, (std::vector<std::string>{"run", "record", "logon"}));
    E2eTempDir dir;
    const std::string opt = dir.path + "/opt", srv = dir.path + "/srv", www = dir.path + "/www";
    for (const std::string& folder : {opt + "/entry", srv + "/text/menu", www, dir.path + "/bin"})
        std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(VARNEL_BINARY, dir.path + "/bin/varnel");
    std::filesystem::copy_file(e2e_source_path("examples/board/LASTCALL.DAT"),
                               srv + "/LASTCALL.DAT");
    const std::string both_installs = "PATH=/usr/local/bin:/usr/bin:/bin";
    const auto moved = [&](const std::string& text) {
        return replaced(replaced(replaced(replaced(text, "/opt/varnel", opt), "/srv/bbs", srv),
                                 "/var/www/html", www),
                        both_installs, "PATH=" + dir.path + "/bin:/usr/local/bin:/usr/bin:/bin");
    };
    for (const auto& [name, text] : scripts) {
        SCOPED_TRACE(name);
        EXPECT_NE(text.find("\n" + both_installs + "\n"), std::string::npos)
            << "finds the program after cmake --install and from the package";
        dir.write("opt/" + name, moved(text));
        chmod((opt + "/" + name).c_str(), 0755);
    }
    std::filesystem::create_symlink("../run", opt + "/entry/run");
    dir.write("opt/VARNEL.CTL", "BBSNAME Cron Board\r\nBBSTYPE DOOR32\r\n");
    dir.write("opt/entry/VARNEL.CTL", "BBSNAME Entry Board\r\n");
    const std::string cron_env = "cd / && env -i PATH=/usr/bin:/bin ";

    // The logon event records the call in the board's log.
    const ShellRun record = shell_run(cron_env + shell_quoted(opt + "/record") + " logon /P" +
                                      e2e_source_path("examples/dropfiles/door32") + " 2>&1");
    EXPECT_EQ(record.status, 0) << record.output;
    EXPECT_EQ(std::filesystem::file_size(srv + "/LASTCALL.DAT"),
              std::filesystem::file_size(e2e_source_path("examples/board/LASTCALL.DAT")) + 140);
    // The entry's own folder and control file.
    const ShellRun entry =
        shell_run(cron_env + shell_quoted(opt + "/entry/run") + " --export json 2>&1");
    EXPECT_EQ(entry.status, 0) << entry.output;
    EXPECT_NE(entry.output.find("\"board\": \"Entry Board\""), std::string::npos) << entry.output;

    std::vector<std::string> cron;
    for (const std::string& command : readme_commands())
        if (command.starts_with("*/")) cron.push_back(command);
    ASSERT_FALSE(cron.empty());
    for (const std::string& line : cron) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        std::string field, program;
        for (int f = 0; f < 5; ++f)
            fields >> field;
        fields >> program;
        EXPECT_TRUE(program.starts_with("/")) << "cron's path finds no program of ours";
        const std::string command = line.substr(line.find(program));
        const ShellRun run = shell_run(cron_env + moved(command) + " 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
    }
    EXPECT_NE(read_file(srv + "/text/menu/lastcall.ans").find("Cron Board"), std::string::npos);
    EXPECT_NE(read_file(www + "/callers.html").find("GRACE HOLLOWAY"), std::string::npos);
    // The logon script writes the same two files.
    std::filesystem::remove(www + "/callers.html");
    const ShellRun logon = shell_run(cron_env + shell_quoted(opt + "/logon") + " 2>&1");
    EXPECT_EQ(logon.status, 0) << logon.output;
    EXPECT_TRUE(std::filesystem::exists(www + "/callers.html"));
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
    std::string drop_file_type; // as the board names it (Mystic: the menu command)
    std::string io;             // stdio, socket (inherited or connected back) or port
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

// The words of a command line after the start script.
void add_script_args(const std::string& command, std::vector<std::string>& args) {
    std::istringstream words(command);
    std::string word;
    words >> word;
    while (words >> word)
        args.push_back(word);
}

// ENiGMA½'s menu entries (module abracadabra), Synchronet's programs,
// Mystic's menu commands and WWIV's chains, each with the control file of
// the block after it.
std::vector<BoardEntry> board_entries(const std::string& heading) {
    const auto blocks = section_blocks(heading);
    std::vector<BoardEntry> entries;
    for (std::size_t b = 0; b + 1 < blocks.size(); ++b) {
        BoardEntry e;
        bool is_entry = false;
        for (const std::string& line : blocks[b]) {
            if (line.find("module: abracadabra") != std::string::npos) is_entry = true;
            if (std::string v = after(line, "dropFileType:"); !v.empty()) e.drop_file_type = v;
            if (std::string v = after(line, "BBS Drop File Type"); !v.empty()) e.drop_file_type = v;
            if (std::string v = after(line, "io:"); !v.empty()) e.io = v;
            if (std::string v = after(line, "I/O Method"); !v.empty())
                e.io = v == "Standard" ? "stdio" : v == "Socket" ? "socket" : v;
            if (std::string v = after(line, "args: ["); !v.empty())
                for (std::size_t q = v.find('"'); q != std::string::npos;
                     q = v.find('"', v.find('"', q + 1) + 1))
                    e.args.push_back(v.substr(q + 1, v.find('"', q + 1) - q - 1));
            if (line.starts_with("Command Line ") || line.starts_with("Command line ")) {
                is_entry = true;
                add_script_args(after(line, "Command "), e.args);
                e.args.erase(e.args.begin()); // "Line" or "line" was the script
            } else if (line.starts_with("Command ")) {
                e.drop_file_type = after(line, "Command ");
            }
            if (line.starts_with("Data ")) {
                is_entry = true;
                e.io = "stdio"; // Mystic runs every door on the caller's pty
                add_script_args(after(line, "Data "), e.args);
            }
            if (std::string v = after(line, "exec_mode "); !v.empty())
                e.io = v == "STDIO" ? "stdio" : v == "SOCK_PORT" ? "port" : "socket";
        }
        if (!is_entry) continue;
        e.control = blocks[b + 1];
        entries.push_back(e);
    }
    return entries;
}

std::string with_cr_lf(const std::string& text) {
    return replaced(replaced(text, "\r\n", "\n"), "\n", "\r\n");
}

std::string fixture(const std::string& path) {
    return read_file(e2e_source_path("tests/fixtures/" + path));
}

// What a board writes for the entry and how it starts the door.
struct BoardRun {
    std::vector<std::pair<std::string, std::string>> drop_files; // name, bytes
    std::vector<std::pair<std::string, std::string>> placeholders;
    std::string board_dir; // the CALLERS line's directory, replaced by the copy
    // Fixture files (under tests/fixtures) and where the board keeps them.
    std::vector<std::pair<std::string, std::string>> board_files;
    std::string shown_caller; // a name of the board's callers on the screen
    int socket_fd = -1;       // the caller's socket the board hands over
    std::string key = "\r";   // what the caller presses to end the door
    std::string log_says;     // a text of the door's log, when not empty
};

constexpr char banner_goto[] = "\x1b[21;3f";
constexpr char closing_words[] = "thanks for calling";
constexpr char readme_log[] = "/var/log/varnel/door.log";

// Runs one entry as the board would: the drop files in the node's folder,
// the control file as shown (with the board's callers and the log in the
// test's folder), and the caller on the line the entry's I/O names, with the
// menu's Enter still waiting there on a standard-I/O line. The caller gets
// the whole screen and ends it with a key; the entry's log tells of the call.
void expect_board_run(const BoardEntry& entry, const BoardRun& board) {
    ASSERT_FALSE(entry.control.empty());
    ASSERT_TRUE(entry.control.front().starts_with("BBSTYPE ")) << "no control file after it";
    E2eTempDir dir;
    for (const auto& [from, to] : board.board_files) {
        std::filesystem::create_directories(
            std::filesystem::path(dir.path + "/board/" + to).parent_path());
        std::filesystem::copy_file(e2e_source_path("tests/fixtures/" + from),
                                   dir.path + "/board/" + to);
    }
    std::string control;
    bool has_log = false, has_callers = false;
    for (const std::string& line : entry.control) {
        has_log = has_log || line == std::string("LOGFILE ") + readme_log;
        has_callers = has_callers || line == "CALLERS " + after(line, "CALLERS ");
        control += replaced(replaced(line, board.board_dir, dir.path + "/board"), readme_log,
                            dir.path + "/door.log") +
                   "\r\n";
    }
    EXPECT_TRUE(has_log) << "every entry's control file names the log";
    EXPECT_TRUE(has_callers) << "every entry's control file names the board's callers";
    std::filesystem::create_directories(dir.path + "/node");
    std::filesystem::create_directories(dir.path + "/door");
    dir.write("door/VARNEL.CTL", control);
    for (const auto& [name, bytes] : board.drop_files)
        dir.write("node/" + name, bytes);

    uint16_t port = 0;
    const bool connects_back = entry.io == "port" || (entry.io == "socket" && board.socket_fd < 0);
    const int listener = connects_back ? listen_loopback(port) : -1;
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
    } else if (!connects_back) {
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
        EXPECT_TRUE(loopback_read_until(caller, screen, banner_goto, 20000));
        EXPECT_EQ(write(caller, board.key.data(), board.key.size()),
                  static_cast<ssize_t>(board.key.size()));
        loopback_read_until(caller, screen, "never", 2000);
        close(caller);
    } else {
        ASSERT_TRUE(run.wait_for_text(E2eSide::caller, banner_goto, 20000))
            << run.received(E2eSide::stderr_pipe);
        EXPECT_FALSE(run.wait_for_text(E2eSide::caller, closing_words, 1000))
            << "the door ended on the board's Enter";
        run.send(E2eSide::caller, board.key);
    }
    const E2eResult result = run.wait_exit(20000);
    if (listener < 0) screen = result.caller;
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_NE(screen.find(board.shown_caller), std::string::npos) << "the board's callers";
    EXPECT_NE(screen.find(closing_words), std::string::npos) << "the caller's key ended it";
    EXPECT_TRUE(run.no_process_left());
    const std::string log = read_file(dir.path + "/door.log");
    EXPECT_NE(log.find("start: caller"), std::string::npos) << log;
    if (!board.log_says.empty()) {
        EXPECT_NE(log.find(board.log_says), std::string::npos) << log;
    }
}

TEST(ReadmeE2e, EnigmaEntriesRunAsTheBoardRunsThem) {
    const std::vector<BoardEntry> entries = board_entries("ENiGMA½");
    ASSERT_EQ(entries.size(), 4u);
    // The doors menu takes the item that leads to each entry.
    const auto blocks = section_blocks("ENiGMA½");
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().front(), "doorsMainMenu: {");
    const std::string section = [&] {
        std::string text;
        for (const auto& block : blocks)
            for (const std::string& line : block)
                text += line + "\n";
        return text;
    }();
    for (const std::string menu : {"doorVarnel", "doorVarnelUtf8"}) {
        EXPECT_NE(section.find("action: @menu:" + menu + "\n"), std::string::npos) << menu;
        EXPECT_NE(section.find("\n" + menu + ": {\n"), std::string::npos) << menu;
    }
    // The board's DOOR.SYS names COM1: and its door32.sys a socket handle
    // that is not the door's: the entries' lines win over both.
    const std::string door_sys = with_cr_lf(fixture("synchronet-real/DOOR.SYS"));
    const std::string door32_sys = with_cr_lf(fixture("synchronet-real/DOOR32.SYS"));
    for (const BoardEntry& entry : entries) {
        SCOPED_TRACE(entry.drop_file_type + " on " + entry.io);
        BoardRun board;
        board.drop_files = {entry.drop_file_type == "DOOR"
                                ? std::pair{std::string("DOOR.SYS"), door_sys}
                                : std::pair{std::string("door32.sys"), door32_sys}};
        board.placeholders = {{"{node}", "1"}, {"{dropFileDir}", "{dropdir}"}};
        board.board_dir = "/opt/enigma-bbs/db";
        board.board_files = {{"enigma-real/system.sqlite3", "system.sqlite3"},
                             {"enigma-real/user.sqlite3", "user.sqlite3"}};
        board.shown_caller = "qharlowe";
        expect_board_run(entry, board);
    }
}

TEST(ReadmeE2e, SynchronetEntriesRunAsTheBoardRunsThem) {
    const std::vector<BoardEntry> entries = board_entries("Synchronet");
    ASSERT_EQ(entries.size(), 4u);
    const std::string door_sys = fixture("synchronet-real/DOOR.SYS");
    const std::string door32_sys = fixture("synchronet-real/DOOR32.SYS");
    ASSERT_EQ(door32_sys.substr(0, 5), "2\n16\n") << "a socket door's file: comm type 2, handle 16";
    for (const BoardEntry& entry : entries) {
        SCOPED_TRACE(entry.drop_file_type + " on " + entry.io);
        BoardRun board;
        const bool door32 = entry.drop_file_type == "Mystic DOOR32.SYS";
        ASSERT_TRUE(door32 || entry.drop_file_type == "DOOR.SYS") << entry.drop_file_type;
        // A standard-I/O door's door32.sys says comm type 0, handle -1.
        board.drop_files = {{door32 ? "DOOR32.SYS" : "DOOR.SYS",
                             !door32               ? door_sys
                             : entry.io == "stdio" ? "0\n-1\n" + door32_sys.substr(5)
                                                   : door32_sys}};
        board.placeholders = {{"%#", "1"}, {"%N", "{dropdir}/"}, {"%H", "16"}};
        board.socket_fd = entry.io == "socket" ? 16 : -1;
        board.board_dir = "/sbbs/data";
        board.board_files = {{"synchronet-real/logon.0.jsonl", "logon.jsonl"}};
        board.shown_caller = "Zofia Wrobel";
        // The board's socket is decoded already: a caller's FFh is a key
        // there, which telnet handling would swallow with the key after it.
        if (entry.io == "socket") board.key = "\xff\r";
        expect_board_run(entry, board);
    }
}

TEST(ReadmeE2e, MysticEntriesRunAsTheBoardRunsThem) {
    const std::vector<BoardEntry> entries = board_entries("Mystic");
    ASSERT_EQ(entries.size(), 2u);
    for (const BoardEntry& entry : entries) {
        SCOPED_TRACE(entry.drop_file_type);
        const bool d3 = entry.drop_file_type == "D3";
        ASSERT_TRUE(d3 || entry.drop_file_type == "DG") << entry.drop_file_type;
        // Its door32.sys: comm type 2 and handle 0, the caller's pty.
        if (d3) {
            EXPECT_EQ(std::count(entry.control.begin(), entry.control.end(), "FOSSIL"), 0)
                << "D3 needs no FOSSIL";
        }
        BoardRun board;
        const std::string name = d3 ? "door32.sys" : "DOOR.SYS";
        board.drop_files = {{name, fixture("mystic-real/" + name)}};
        board.placeholders = {{"%3", "1"}, {"%P", "{dropdir}/"}};
        board.board_dir = "/mystic/data";
        board.board_files = {{"mystic-real/callers.dat", "callers.dat"},
                             {"mystic-real/users.dat", "users.dat"}};
        board.shown_caller = "Gwen Llanfair";
        expect_board_run(entry, board);
    }
}

TEST(ReadmeE2e, WwivChainsRunAsTheBoardRunsThem) {
    const std::vector<BoardEntry> entries = board_entries("WWIV");
    ASSERT_EQ(entries.size(), 3u);
    std::vector<std::string> modes;
    for (const BoardEntry& entry : entries) {
        SCOPED_TRACE(entry.io);
        modes.push_back(entry.io);
        BoardRun board;
        // The board writes all its drop files for every chain.
        for (const char* name :
             {"door32.sys", "door.sys", "chain.txt", "dorinfo1.def", "pcboard.sys", "callinfo.bbs"})
            board.drop_files.emplace_back(name, fixture(std::string("wwiv-real/") + name));
        // Its door32.sys names the inherited socket, descriptor 6.
        board.placeholders = {{"%N", "1"}, {"%I", "{dropdir}"}, {"%H", "6"}, {"%Z", "{srvPort}"}};
        board.socket_fd = entry.io == "socket" ? 6 : -1;
        board.board_dir = "/bbs/wwiv";
        board.board_files = {{"wwiv-real/laston.txt", "gfiles/laston.txt"},
                             {"wwiv-real/261225.log", "gfiles/261225.log"},
                             {"wwiv-real/user.lst", "data/user.lst"}};
        board.shown_caller = "Greta Holm";
        // 480 seconds in door32.sys, 8 minutes in DOOR.SYS: either way 8.
        board.log_says = "8 minutes left";
        expect_board_run(entry, board);
    }
    EXPECT_EQ(modes, (std::vector<std::string>{"socket", "stdio", "port"}));
}

} // namespace
