// The README as a new sysop follows it: its commands that start the door are
// taken from the README itself and run as written (the built program in
// place of build/varnel), on the sample board with the example control file
// and drop file: the first command in the source tree, the local logon and
// the maintenance call on the sysop's terminal, and the BBS's start on a
// socket on descriptor 3, where the caller presses Enter.
#include "tests/support/e2e_runner.h"
#include "tests/support/man_page.h"

#include <gtest/gtest.h>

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
        if (command == "cd examples") directory = "examples";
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
// ends with code 0 and the terminal given back.
void expect_local_run(const DoorCommand& c, bool asks_name) {
    SCOPED_TRACE(c.line);
    E2eOptions options = options_of(c);
    options.caller = E2eCaller::none;
    E2eRun run(options);
    run.start();
    if (asks_name) {
        ASSERT_TRUE(run.wait_for_text(E2eSide::sysop, "Please enter your name", 10000))
            << run.received(E2eSide::sysop);
        run.send(E2eSide::sysop, "\r");
    }
    ASSERT_TRUE(run.wait_for_text(E2eSide::sysop, "The Last Callers", 10000))
        << run.received(E2eSide::sysop);
    run.send(E2eSide::sysop, "\r");
    const E2eResult result = run.wait_exit(30000);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stderr_text, "");
    EXPECT_TRUE(run.no_process_left());
    EXPECT_TRUE(
        e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
}

TEST(ReadmeE2e, FirstCommandRunsALocalLogonInTheSourceTree) {
    const std::vector<std::string> commands = readme_commands();
    ASSERT_FALSE(commands.empty());
    DoorCommand first = door_commands().front();
    ASSERT_EQ(first.line, commands.front()) << "the README's first command does not start the door";
    EXPECT_EQ(first.args, std::vector<std::string>{"/L"});
    expect_local_run(first, true);
}

TEST(ReadmeE2e, LocalLogonAndMaintenanceCallFromTheExamples) {
    expect_local_run(command_with("CONCORD=board ../build/varnel /L"), true);
    expect_local_run(command_with("CONCORD=board ../build/varnel /F"), false);
}

TEST(ReadmeE2e, TheBbsStartOnASocketShowsTheCallerTheBoard) {
    const DoorCommand c = command_with("3<>");
    ASSERT_EQ(c.socket_fd, 3) << "the example DOOR32.SYS names descriptor 3";
    ASSERT_EQ(c.directory, "examples");
    E2eOptions options = options_of(c);
    options.caller = E2eCaller::fd_socket;
    options.caller_fd = c.socket_fd;
    E2eRun run(options);
    run.start();
    ASSERT_TRUE(run.wait_for_text(E2eSide::caller, "The Last Callers", 10000))
        << run.received(E2eSide::caller);
    run.send(E2eSide::caller, "\r");
    const E2eResult result = run.wait_exit(30000);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stderr_text, "");
    // The rows are drawn in full before the key ends the door: the board's
    // last caller is there, its local logons are not.
    EXPECT_NE(result.caller.find("Hank Tillman"), std::string::npos);
    EXPECT_EQ(result.caller.find("Local console"), std::string::npos);
    // The second terminal shows the sysop's view and is given back.
    EXPECT_FALSE(result.sysop.empty());
    EXPECT_TRUE(run.no_process_left());
    EXPECT_TRUE(
        e2e_same_termios(run.termios_now(E2eSide::sysop), run.termios_before(E2eSide::sysop)));
}

} // namespace
