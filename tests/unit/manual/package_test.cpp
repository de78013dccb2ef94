// The Debian package that `cpack -G DEB` makes in the build folder: the
// programs, their manual pages (compressed), the copyright file, the changelog
// and the examples under /usr, its dependencies filled in from the shared
// libraries, a varnel that runs from it, and no error from lintian.
#include "tests/support/e2e_runner.h"
#include "tests/support/man_page.h"
#include "tests/support/shell_run.h"
#include "program/program_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs a command that must succeed; its output.
std::string must_run(const std::string& command) {
    const ShellRun run = shell_run(command);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.output;
    return run.output;
}

TEST(Package, TheDebianPackageHoldsTheDoorAndItsVersionRuns) {
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
        if (!shell_has(tool)) GTEST_SKIP() << tool << " is missing (apt-get install dpkg-dev)";
    E2eTempDir dir;
    // The package goes to a folder of its own, not into the build folder.
    const std::string made =
        must_run(shell_quoted(VARNEL_CPACK_COMMAND) + " -G DEB --config " +
                 shell_quoted(std::string(VARNEL_BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                 shell_quoted(dir.path));
    std::string deb;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << made;

    const std::string fields = must_run("dpkg-deb -f " + shell_quoted(deb) + " Package Depends");
    EXPECT_NE(fields.find("Package: varnel\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("libc6"), std::string::npos) << "no dependencies from the libraries";

    const std::string root = dir.path + "/root";
    must_run("dpkg-deb -x " + shell_quoted(deb) + " " + shell_quoted(root));
    for (const char* file :
         {"usr/bin/varnel", "usr/bin/varnel-make-lastcall", "usr/bin/varnel-make-pcboard",
          "usr/share/man/man1/varnel.1.gz", "usr/share/man/man1/varnel-make-lastcall.1.gz",
          "usr/share/man/man1/varnel-make-pcboard.1.gz", "usr/share/doc/varnel/copyright",
          "usr/share/doc/varnel/changelog.gz", "usr/share/doc/varnel/examples/VARNEL.CTL",
          "usr/share/doc/varnel/examples/dropfiles/door32/DOOR32.SYS",
          "usr/share/doc/varnel/examples/export/varnel-export.service",
          "usr/share/doc/varnel/examples/export/varnel-export.timer",
          "usr/share/doc/varnel/examples/export/crontab"})
        EXPECT_TRUE(std::filesystem::is_regular_file(root + "/" + file)) << file;
    // The export's service and cron lines name the program where the
    // package puts it, with its full path.
    for (const char* example : {"varnel-export.service", "crontab"}) {
        std::ifstream in(root + "/usr/share/doc/varnel/examples/export/" + example);
        int runs = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            const std::size_t at = line.find("varnel --export");
            if (at == std::string::npos) continue;
            ++runs;
            // The word that ends in "varnel", after a blank or ExecStart's "=".
            const std::size_t start = line.find_last_of(" =", at);
            const std::string program = line.substr(start + 1, at + 6 - (start + 1));
            EXPECT_EQ(program, "/usr/bin/varnel") << example << ": " << line;
            EXPECT_TRUE(std::filesystem::is_regular_file(root + program)) << program;
        }
        EXPECT_EQ(runs, 2) << example;
    }
    // Nothing of the tests or the developers' tools goes to the sysop.
    const std::string contents = must_run("dpkg-deb -c " + shell_quoted(deb));
    for (const char* absent : {"test_", "bench_", "varnel-picture", "gtest"})
        EXPECT_EQ(contents.find(absent), std::string::npos) << absent << " is in the package";

    EXPECT_EQ(must_run(shell_quoted(root + "/usr/bin/varnel") + " --version"),
              program_version_text());
    EXPECT_EQ(must_run("dpkg-deb -f " + shell_quoted(deb) + " Version"), VARNEL_VERSION "\n");

    // The copyright file in the machine-readable format, with the licence.
    const std::string copyright = read_file(root + "/usr/share/doc/varnel/copyright");
    EXPECT_TRUE(copyright.starts_with(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        << copyright;
    EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos)
        << copyright;
    EXPECT_NE(copyright.find("\n .\n THE SOFTWARE IS PROVIDED"), std::string::npos) << copyright;

    if (!shell_has("lintian")) GTEST_SKIP() << "lintian is missing (apt-get install lintian)";
    // No error and no warning; the notes left are listed in the README.
    const ShellRun lintian = shell_run("lintian " + shell_quoted(deb) + " 2>&1");
    EXPECT_EQ(lintian.output.find("E: "), std::string::npos) << lintian.output;
    EXPECT_EQ(lintian.output.find("W: "), std::string::npos) << lintian.output;
}

} // namespace
