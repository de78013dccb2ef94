// Numbers of the control file, the options and the drop files never wrap
// into their fields: each is taken whole, or refused with a setup error that
// names where it stood. MAXTIME above its field caps nothing, and counts as
// the field's largest.
#include "tests/unit/door/setup/drop_fixture.h"
#include "tests/unit/door/setup/setup_fixture.h"
#include "door/setup/control_file.h"
#include "door/state/door_state.h"
#include "platform/process.h"

#include <map>

namespace {

class ControlNumbers : public SetupTest {};

TEST_F(ControlNumbers, TakenWholeOrRefusedNamingTheLine) {
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> options;
        const char* error; // null: taken
    } cases[] = {
        {"MAXTIME 65536 caps nothing", "MAXTIME 65536\r\n", {}, nullptr},
        {"MAXTIME beyond 32 bits caps nothing", "MAXTIME 99999999999\r\n", {}, nullptr},
        {"MAXTIME below 0", "MAXTIME -1\r\n", {}, "MAXTIME -1 is out of its range, 0 to 65535"},
        {"STATFORE beyond the colours", "STATFORE 32\r\n", {}, "STATFORE 32 is out of its range"},
        {"STATBACK beyond the colours",
         "BBSNAME x\r\nSTATBACK 8\r\n",
         {},
         "STATBACK 8 is out of its range, 0 to 7, line 2"},
        {"COMPORT 256", "COMPORT 256\r\n", {}, "COMPORT 256 is out of its range, 0 to 255"},
        {"LOCKBAUD below 0", "LOCKBAUD -9600\r\n", {}, "LOCKBAUD -9600 is out of its range"},
        {"/N-1 is no node 255", "", {"/N-1"}, "ERROR: Number out of range: option /N-1"},
        {"/N256", "", {"/N256"}, "ERROR: Number out of range: option /N256"},
        {"/C300", "", {"/C300"}, "ERROR: Number out of range: option /C300"},
        {"/B beyond 32 bits", "", {"/B4294967296"}, "option /B4294967296"},
        {"a LOGFILE path cut with its line",
         "LOGFILE /var/log/" + std::string(250, 'l') + "\r\n",
         {},
         "LOGFILE's value is longer than a line of 255 characters holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs again for each row because the checks below expect the message on the first two
        // screen rows and exactly one pause, which a previous row's error would upset.
        fakes_install();
        // Called for rows without options too, so that the list of the row before is replaced.
        set_options(c.options);
        write_file("VARNEL.CTL", c.file);
        // A setup error ends with code 0, so 0 can't stand for a normal return; -1 does.
        int code = -1;
        try {
            read_control_file("VARNEL.CTL");
        } catch (const ProgramExit& end) {
            code = end.code;
        }
        if (c.error == nullptr) {
            EXPECT_EQ(code, -1);
            // The accepted rows are both MAXTIME rows, so this check fits them alone. Kept in 16
            // bits by wrapping, 65536 would become 0 and leave the caller no time.
            EXPECT_EQ(door_state.max_minutes, 65535);
            continue;
        }
        EXPECT_EQ(code, 0);
        // Joined without a separator, so a message that runs on from the first row into the second
        // is still found as one text.
        const std::string shown = screen_row(1) + screen_row(2);
        EXPECT_NE(shown.find(c.error), std::string::npos) << shown;
        // The braces make a list with the single element 2000, not 2000 elements: one pause of
        // that length.
        EXPECT_EQ(fake_clock.pauses, std::vector<unsigned>{2000});
    }
}

// Values that name files and devices keep their whole length.
TEST_F(ControlNumbers, PathsKeepTheirWholeLength) {
    // 161 characters, with a blank near the end: the value must run to the end of its line, not to
    // the first blank. With its keyword it still fits a line of 255, unlike the LOGFILE row of the
    // test above.
    const std::string path = "/srv/bbs/" + std::string(150, 'p') + " x";
    write_file("VARNEL.CTL",
               "LOGFILE " + path + "\r\nMONITOR " + path + "\r\nCOMDEVICE " + path + "\r\n");
    read_control_file("VARNEL.CTL");
    EXPECT_EQ(door_state.log_file, path);
    EXPECT_EQ(door_state.monitor_dir, path);
    EXPECT_EQ(door_state.com_device, path);
}

class DropNumbers : public DropFileTest {};

// The values are picked at the edge of each field. A node of 257 would wrap to 1 in 8 bits,
// 2000000 seconds are 33333 minutes and pass 32767, and a graphics number of 254 becomes 256 once
// QUICK's 2 is added.
TEST_F(DropNumbers, OutOfTheFieldsRangeIsASetupErrorNamingTheLine) {
    const struct {
        const char* name;
        DropFileType type;
        const char* file;
        std::map<int, std::string> lines;
        int count;
        const char* error; // null: taken
    } cases[] = {
        {"DOOR32.SYS node 257 is no line 1",
         DropFileType::door32,
         "DOOR32.SYS",
         {{1, "0"}, {11, "257"}},
         11,
         "DOOR32.SYS line 11: the node 257 is out of its range"},
        {"DOOR32.SYS node 255",
         DropFileType::door32,
         "DOOR32.SYS",
         {{1, "0"}, {11, "255"}},
         11,
         nullptr},
        {"TRIBBS.SYS node -1",
         DropFileType::tribbs,
         "TRIBBS.SYS",
         {{11, "-1"}},
         19,
         "TRIBBS.SYS line 11: the node -1"},
        {"DOOR.SYS minutes beyond 16 bits",
         DropFileType::doorsys,
         "DOOR.SYS",
         {{1, "COM1:"}, {19, "40000"}},
         36,
         "DOOR.SYS line 19: the minutes left 40000"},
        {"chain.txt COM port 300",
         DropFileType::wwiv,
         "chain.txt",
         {{21, "300"}},
         23,
         "chain.txt line 21: the COM port 300"},
        {"SFDOORS.DAT security 70000",
         DropFileType::spitfire,
         "SFDOORS.DAT",
         {{11, "70000"}},
         11,
         "SFDOORS.DAT line 11: the security level 70000"},
        {"INFO.BBS speed beyond 32 bits",
         DropFileType::phoenix,
         "info.bbs",
         {{2, "99999999999"}},
         9,
         "info.bbs line 2: the speed"},
        {"chain.txt seconds beyond the minutes' field",
         DropFileType::wwiv,
         "chain.txt",
         {{16, "2000000.00"}},
         23,
         "chain.txt line 16: the seconds left 2000000"},
        {"DORINFO1.DEF graphics number 254 (+ 2)",
         DropFileType::quick,
         "DORINFO1.DEF",
         {{10, "254"}},
         12,
         "DORINFO1.DEF line 10: the graphics number 254"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        local_screen_reset(local_screen);
        // Makes the 255 below come from the file. The DORINFO row depends on it too, since that
        // file's name is made from the node and DORINFO1.DEF belongs to node 1.
        door_state.node = 1;
        write_lines(c.file, c.lines, c.count);
        const int code = exit_code_of([&] { read(c.type); });
        if (c.error == nullptr) {
            EXPECT_EQ(code, -1);
            // Fits the one accepted row, DOOR32.SYS with node 255. Another accepted row would need
            // its own expected value.
            EXPECT_EQ(door_state.node, 255);
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_NE(screen_text().find(c.error), std::string::npos) << screen_text();
        }
        std::filesystem::remove(dir + "/" + c.file);
    }
}

// Wrapped to 8 bits, 259 would pass for node 3. Only values above the range are refused here: the
// local logon passes over "0" and "-2" and keeps the node it had.
TEST_F(DropNumbers, LocalLogonNodeParameterBeyondANode) {
    EXPECT_EQ(exit_code_of([&] { read(DropFileType::local_logon, "259"); }), 0);
    EXPECT_NE(screen_text().find("Number out of range: the node 259"), std::string::npos)
        << screen_text();
}

} // namespace
