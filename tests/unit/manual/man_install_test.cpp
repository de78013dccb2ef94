// `cmake --install --strip` puts the door, the caller-log and PCBOARD.SYS
// makers, the manual pages (compressed, the version filled in), the copyright
// file, the changelog and the examples where a sysop looks for them, and each
// page renders without a warning from man or groff in a plain and in a UTF-8
// locale.
#include "tests/support/e2e_runner.h"
#include "tests/support/shell_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(ManualInstall, InstallsTheProgramsAndPagesThatRenderWithoutWarnings) {
    E2eTempDir prefix;
    const ShellRun install = shell_run(shell_quoted(VARNEL_CMAKE_COMMAND) + " --install " +
                                       shell_quoted(VARNEL_BUILD_DIR) + " --strip --prefix " +
                                       shell_quoted(prefix.path));
    ASSERT_EQ(install.status, 0) << install.output;
    for (const char* program : {"varnel", "varnel-make-lastcall", "varnel-make-pcboard"}) {
        const std::string file = prefix.path + "/bin/" + program;
        EXPECT_EQ(access(file.c_str(), X_OK), 0) << file;
    }
    // The examples as a sysop copies them: the control file and each drop
    // file beside the sample board.
    const std::string examples = prefix.path + "/share/doc/varnel/examples";
    for (const char* file :
         {"VARNEL.CTL", "board/LASTCALL.DAT", "board/callers.txt", "dropfiles/doorsys/DOOR.SYS",
          "dropfiles/door32/DOOR32.SYS", "dropfiles/pcb15/PCBOARD.SYS"})
        EXPECT_TRUE(std::filesystem::is_regular_file(examples + "/" + file)) << file;
    const std::string doc = prefix.path + "/share/doc/varnel";
    EXPECT_TRUE(std::filesystem::is_regular_file(doc + "/copyright"));
    const std::string gz = shell_has("gzip") ? ".gz" : "";
    EXPECT_TRUE(std::filesystem::is_regular_file(doc + "/changelog" + gz));
    const std::vector<std::string> pages = {
        prefix.path + "/share/man/man1/varnel.1" + gz,
        prefix.path + "/share/man/man1/varnel-make-lastcall.1" + gz,
        prefix.path + "/share/man/man1/varnel-make-pcboard.1" + gz};
    for (const std::string& page : pages) {
        ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
        // The version of the build, in the page's title line.
        const ShellRun title = shell_run((gz.empty() ? "cat " : "gzip -dc ") + shell_quoted(page) +
                                         " | grep '^\\.TH '");
        EXPECT_NE(title.output.find(" \"Varnel " VARNEL_VERSION "\" "), std::string::npos)
            << title.output;
    }

    const bool have_man = shell_has("man"), have_groff = shell_has("groff");
    if (!have_man && !have_groff)
        GTEST_SKIP() << "neither man nor groff is installed (apt-get install man-db groff-base)";
    for (const std::string& page : pages)
        for (const char* locale : {"C", "C.UTF-8"}) {
            SCOPED_TRACE(page + " " + locale);
            const std::string env = std::string("LC_ALL=") + locale + " MANWIDTH=80 ";
            if (have_man) {
                // Standard output goes nowhere; only the warnings are kept.
                const ShellRun man = shell_run(env + "man --warnings -P cat -l " +
                                               shell_quoted(page) + " 2>&1 >/dev/null");
                EXPECT_EQ(man.status, 0);
                EXPECT_EQ(man.output, "");
            }
            if (have_groff) {
                for (const char* device : {"ascii", "utf8"}) {
                    const ShellRun groff =
                        shell_run((gz.empty() ? "cat " : "gzip -dc ") + shell_quoted(page) + " | " +
                                  env + "groff -man -ww -z -T" + device);
                    EXPECT_EQ(groff.status, 0);
                    EXPECT_EQ(groff.output, "") << device;
                }
            }
        }
}

} // namespace
