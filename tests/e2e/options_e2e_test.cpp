// The program's Linux options with the built program: --help and --version
// print and end with 0 before anything of the door (no board, no control
// file, nothing written in the working directory), an unknown "--" word ends
// with the usage on standard error and 1, and the door's own /X options and
// the words after the first parameter are left to the door.
#include "tests/support/e2e_runner.h"
#include "program/program_options.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The program with these arguments in an empty directory, with no board and
// no terminal: its end.
E2eResult run_in_empty_dir(const std::vector<std::string>& args, const E2eTempDir& dir) {
    E2eOptions options;
    options.env = {{"PATH", "/usr/bin:/bin"}};
    options.args = args;
    options.working_dir = dir.path;
    options.caller = E2eCaller::none;
    options.sysop_terminal = false;
    E2eRun run(options);
    run.start();
    const E2eResult result = run.wait_exit();
    EXPECT_TRUE(run.no_process_left());
    return result;
}

struct OptionCase {
    std::vector<std::string> args;
    int exit_code;
    std::string stdout_text; // exactly
    std::string stderr_text; // exactly
};

TEST(ProgramOptionsE2e, HelpVersionAndUnknownOptionsWithTheirExitCodes) {
    const std::string usage = program_usage_text();
    const std::string version = program_version_text();
    const OptionCase cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--help", "/L"}, 0, usage, ""},
        {{"--version"}, 0, version, ""},
        {{"-V"}, 0, version, ""},
        {{"--frobnicate"}, 1, "", "varnel: unknown option --frobnicate\n" + usage},
        {{"--"}, 1, "", "varnel: unknown option --\n" + usage},
        {{"--help\x1b[2J"}, 1, "", "varnel: unknown option --help\\x1B[2J\n" + usage},
        {{"--HELP"}, 1, "", "varnel: unknown option --HELP\n" + usage},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.args.front());
        E2eTempDir dir;
        const E2eResult result = run_in_empty_dir(c.args, dir);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.stdout_text, c.stdout_text);
        EXPECT_EQ(result.stderr_text, c.stderr_text);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    }
}

TEST(ProgramOptionsE2e, TheVersionNamesTheCallerSourcesOfThisBuild) {
    const std::string version = program_version_text();
    EXPECT_TRUE(version.starts_with("varnel " VARNEL_VERSION "\ncaller sources: LASTCALL"))
        << version;
#if defined(VARNEL_HAVE_SQLITE) && defined(VARNEL_HAVE_JSON)
    EXPECT_EQ(version, "varnel " VARNEL_VERSION
                       "\ncaller sources: LASTCALL MYSTIC WWIV ENIGMA SYNCHRONET\n");
#endif
#ifndef VARNEL_HAVE_SQLITE
    EXPECT_NE(version.find("built without: ENIGMA (no SQLite)"), std::string::npos) << version;
#endif
}

// The door's options and a first parameter that only looks like one keep
// the door's rules: these start the door, which ends on its missing control
// file.
TEST(ProgramOptionsE2e, DoorParametersStartTheDoor) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/L", "--help"}, {"-SL"}, {"-v"}}) {
        SCOPED_TRACE(args.front());
        E2eTempDir dir;
        const E2eResult result = run_in_empty_dir(args, dir);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 104);
        EXPECT_NE(result.stderr_text.find("VARNEL.CTL"), std::string::npos) << result.stderr_text;
        EXPECT_EQ(result.stderr_text.find("usage"), std::string::npos) << result.stderr_text;
    }
}

} // namespace
