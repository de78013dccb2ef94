// The line-by-line drop files: one fixture per format written from its
// layout, the edge cases of each, the missing files and the common form.
#include "tests/unit/door/setup/drop_fixture.h"
#include "door/console/supervision.h"

#include "door/setup/drop_file_readers.h"
#include "platform/line.h"
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the reader leaves in the caller and line fields.
struct Caller {
    const char* first;
    const char* last;
    int32_t speed;
    int com_port;
    bool local;
    int graphics;
    int minutes;
    int security;
    // The last two fields have defaults so that a row can leave them out. In the table of formats
    // only TRIBBS.SYS gives its own node and locked speed.
    int node = 1;
    int32_t locked_speed = 0;
};

// Compares field by field, so one failure doesn't hide the others. The ANSI flag has no entry in
// Caller: it is expected to be set exactly when the graphics level is 3 or more.
void expect_caller(const DoorState& d, const Caller& c) {
    EXPECT_EQ(d.user_first_name, c.first);
    EXPECT_EQ(d.user_last_name, c.last);
    EXPECT_EQ(d.connect_speed, c.speed);
    EXPECT_EQ(d.com_port, c.com_port);
    EXPECT_EQ(d.local_mode, c.local);
    EXPECT_EQ(d.graphics_mode, c.graphics);
    EXPECT_EQ(d.ansi_graphics, c.graphics >= 3);
    EXPECT_EQ(d.minutes_left, c.minutes);
    EXPECT_EQ(d.security_level, c.security);
    EXPECT_EQ(d.node, c.node);
    EXPECT_EQ(d.locked_speed, c.locked_speed);
}

struct FormatCase {
    const char* name;
    DropFileType type;
    const char* file;
    std::map<int, std::string> lines;
    int count;
    const char* opening_line; // "" for none
    Caller caller;
};

class TextFormats : public DropFileTest {};

TEST_F(TextFormats, EachFormatFillsTheCallerFromItsLayout) {
    const FormatCase cases[] = {
        {"DORINFO",
         DropFileType::rbbs,
         "DORINFO1.DEF",
         {{1, "Other Board"},
          {2, "JANE"},
          {3, "ROE"},
          {4, "COM2"},
          {5, "38400 BAUD,N,8,1"},
          {7, "John"},
          {8, "Doe"},
          {10, " 1"},
          {11, " 100  "},
          {12, "45"}},
         12,
         "",
         {"JOHN", "DOE", 38400, 2, false, 2, 45, 100}},
        {"chain.txt",
         DropFileType::wwiv,
         "chain.txt",
         {{2, "John Van Doe"},
          {11, "30"},
          {14, "1"},
          {15, "1"},
          {16, "1800.00"},
          {20, "19200"},
          {21, "2"},
          {22, "Night Board"},
          {23, "Sam Sysop"}},
         23,
         "Opening file \"Chain.txt\"",
         {"JOHN", "VAN DOE", 19200, 2, false, 3, 30, 30}},
        {"info.bbs",
         DropFileType::phoenix,
         "info.bbs",
         {{1, "John Van Doe"},
          {2, "2400"},
          {3, "1"},
          {4, "20"},
          {5, "false"},
          {7, "50"},
          {8, "TRUE"}},
         9,
         "Opening file \"info.bbs\"",
         {"JOHN", "VAN DOE", 2400, 1, false, 3, 50, 20}},
        {"DOOR.SYS",
         DropFileType::doorsys,
         "DOOR.SYS",
         {{1, "COM1:"}, {5, "57600"}, {10, "John Van Doe"}, {15, "110"}, {19, "75"}, {20, "GR"}},
         52,
         "Opening \"DOOR.SYS\".",
         {"JOHN", "VAN DOE", 57600, 1, false, 3, 75, 110}},
        {"SFDOORS.DAT",
         DropFileType::spitfire,
         "SFDOORS.DAT",
         {{2, "john van doe"}, {5, "14400"}, {6, "3"}, {7, "42"}, {10, "true"}, {11, "15"}},
         11,
         "Opening \"SFDOORS.DAT\".",
         {"JOHN", "VAN DOE", 14400, 3, false, 3, 42, 15}},
        {"JUMPER.DAT",
         DropFileType::two_am,
         "JUMPER.DAT",
         {{5, "John"}, {6, "Doe"}, {8, "33"}, {9, "2"}, {10, "9600"}, {15, "TRUE"}, {16, "FALSE"}},
         16,
         "Opening JUMPER.DAT",
         {"JOHN", "DOE", 9600, 2, false, 2, 33, 0}},
        {"TRIBBS.SYS",
         DropFileType::tribbs,
         "TRIBBS.SYS",
         {{2, "John Van Doe"},
          {6, "Y"},
          {7, "88"},
          {11, "4"},
          {12, "1"},
          {13, "28800"},
          {14, "115200"}},
         14,
         "Opening TRIBBS.SYS",
         {"JOHN", "VAN DOE", 115200, 1, false, 3, 88, 0, 4, 115200}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_install();
        // Comes after fakes_install, the same order as in SetUp. The board and sysop names from
        // SetUp are not set again, and expect_caller doesn't look at them.
        door_state.drop_file_dir = dir + "/";
        door_state.security_level = 7; // JUMPER.DAT and TRIBBS.SYS start from 0
        door_state.local_mode = true;  // every format decides it
        // Empties the directory, so a reader that opens another format's file finds none and
        // doesn't pass on the file of the row before.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        write_lines(c.file, c.lines, c.count);
        read(c.type);
        expect_caller(door_state, c.caller);
        if (*c.opening_line)
            EXPECT_EQ(screen_row(1), c.opening_line);
        else
            EXPECT_EQ(screen_row(1), "");
        // Pushes out what is still waiting to be sent. Without this an empty fake line could just
        // mean that the text had not left yet.
        line_flush_output();
        EXPECT_EQ(fake_line.sent, "") << "the opening line is for the sysop only";
    }
}

// The texts the door passes on to the recorder, as written and cut to the
// caller log's fields: the other name (an alias, or the real name where the
// door takes the alias) and the location, from the formats that have them.
TEST_F(TextFormats, OtherNameAndLocationWhereTheFormatHasThem) {
    // Longer than both fields it is tried in, so the cuts show: 25 characters for the location and
    // 35 for the other name.
    const std::string long_text = "Llanfairpwllgwyngyll, Anglesey, Wales, UK"; // 41
    const struct {
        DropFileType type;
        const char* file;
        std::map<int, std::string> lines;
        int count;
        std::string other_name, location;
    } cases[] = {
        {DropFileType::rbbs, "DORINFO1.DEF", {{9, "Bristol, England"}}, 13, "", "Bristol, England"},
        {DropFileType::wwiv, "CHAIN.TXT", {{2, "NIGHTOWL"}, {3, "Ann Lee"}}, 23, "Ann Lee", ""},
        {DropFileType::doorsys,
         "DOOR.SYS",
         {{11, long_text}, {36, "Owl"}},
         52,
         "Owl",
         long_text.substr(0, 25)},
        {DropFileType::doorsys, "DOOR.SYS", {{11, "Oslo"}}, 20, "", "Oslo"},
        {DropFileType::tribbs,
         "TRIBBS.SYS",
         {{9, "Lund, Sweden"}, {19, long_text}},
         19,
         long_text.substr(0, 35),
         "Lund, Sweden"},
        {DropFileType::phoenix, "INFO.BBS", {}, 9, "", ""},
        {DropFileType::spitfire, "SFDOORS.DAT", {}, 11, "", ""},
        {DropFileType::two_am, "JUMPER.DAT", {}, 16, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + std::string(" of ") + std::to_string(c.count) + " lines");
        // The last three rows expect both texts empty. Clearing them first keeps a text of an
        // earlier row from showing up there.
        door_state.user_other_name.clear();
        door_state.user_location.clear();
        write_lines(c.file, c.lines, c.count);
        read(c.type);
        EXPECT_EQ(door_state.user_other_name, c.other_name);
        EXPECT_EQ(door_state.user_location, c.location);
    }
}

// The boards write a UTF-8 caller's texts in UTF-8 and a BBS terminal's in
// CP437, in the same files: valid UTF-8 is read as UTF-8 and brought into
// CP437 (look-alikes for the letters CP437 lacks), anything else is CP437.
// The status line shows the CP437 names; the log gets the UTF-8 name whole.
TEST_F(TextFormats, Utf8TextsBecomeCp437AndCp437TextsStay) {
    // Must outlive the table below and stay unchanged, since one row holds a pointer into it.
    std::string many_z;
    for (int i = 0; i < 31; ++i)
        many_z += "\u017c";
    // Some literals are split after a hex escape because the next letter is itself a hex digit:
    // "\x99BERG" in one piece would take B and E into the number. The third row follows two UTF-8
    // callers, so its empty UTF-8 name also shows that the reader clears the one left by the
    // caller before.
    const struct {
        const char* user;
        const char* location;
        std::string first, last, place, utf8_name;
    } cases[] = {
        {"\u0141ukasz \u017burawski", "\u0141\u00f3d\u017a-Ba\u0142uty", "LUKASZ", "ZURAWSKI",
         "L\xA2"
         "dz-Baluty",
         "\u0141UKASZ \u017bURAWSKI"},
        {"\u00c5sa \u00d6berg", "Malm\u00f6, SK", "\x8FSA",
         "\x99"
         "BERG",
         "Malm\x94, SK", "\u00c5SA \u00d6BERG"},
        {"\x8Fsa \x99"
         "berg",
         "Malm\x94, SK", "\x8FSA",
         "\x99"
         "BERG",
         "Malm\x94, SK", ""}, // CP437
        // 31 letters of 2 bytes each: 30 of them fit the name's 30 columns, and
        // their look-alikes are upper case too.
        {many_z.c_str(), "x", std::string(30, 'Z'), "", "x", many_z},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        write_lines("DOOR.SYS", {{1, "COM1:"}, {10, c.user}, {11, c.location}}, 20);
        read(DropFileType::doorsys);
        EXPECT_EQ(door_state.user_first_name, c.first);
        EXPECT_EQ(door_state.user_last_name, c.last);
        EXPECT_EQ(door_state.user_location, c.place);
        // The UTF-8 name is neither cut nor converted. Its ASCII letters become upper case, while
        // the 31 small letters of many_z come back just as they were written.
        EXPECT_EQ(door_state.user_name_utf8, c.utf8_name);
    }
    write_lines("DOOR.SYS", {{1, "COM1:"}, {10, "\u0141ukasz \u017burawski"}}, 20);
    read(DropFileType::doorsys);
    update_status_line();
    std::string row;
    // The name takes 15 columns: 6, a blank and 8. The sixteenth must be blank, which shows that
    // the name ends there.
    for (int x = 1; x <= 16; ++x)
        row += static_cast<char>(local_screen.at(x, 25).ch);
    EXPECT_EQ(row, "LUKASZ ZURAWSKI ");
}

// Only the first separator switches to the last name: the blanks inside a
// last name stay, those around the two names go.
TEST(SplitName, TheLastNameKeepsItsInnerBlanks) {
    struct Case {
        const char* text;
        const char* first;
        const char* last;
    };
    // The rows keep their letter case and full length: split_name only divides and trims. Upper
    // case and the cut to 30 characters, seen in the tests that read a file, are not its work.
    const Case cases[] = {
        {"JOHN VAN DOE", "JOHN", "VAN DOE"},
        {"Gwendolyn Pritchard-Jones the", "Gwendolyn", "Pritchard-Jones the"},
        {"  ANN   LEE  ", "ANN", "LEE"},
        {"ANN VAN  DER LEE", "ANN", "VAN  DER LEE"},
        {"SYSOP", "SYSOP", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SplitName name = split_name(c.text, " ");
        EXPECT_EQ(name.first, c.first);
        EXPECT_EQ(name.last, c.last);
    }
}

// Nodes 10 to 35 take the letters A to Z, so 35 gives Z, the 25th letter after A. Node 36 goes
// back to plain digits, and 0 is written as 0. The dorinfo1 type asks for DORINFO1.DEF whatever
// the node is.
TEST_F(TextFormats, DorinfoFileNameFollowsTheNode) {
    const struct {
        DropFileType type;
        uint8_t node;
        const char* file;
    } cases[] = {
        {DropFileType::rbbs, 1, "DORINFO1.DEF"},      {DropFileType::quick, 10, "DORINFOA.DEF"},
        {DropFileType::rbbs, 35, "DORINFOZ.DEF"},     {DropFileType::rbbs, 36, "DORINFO36.DEF"},
        {DropFileType::rbbs, 0, "DORINFO0.DEF"},      {DropFileType::dorinfo1, 7, "DORINFO1.DEF"},
        {DropFileType::dorinfo1, 10, "DORINFO1.DEF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + std::string(" for node ") + std::to_string(c.node));
        local_screen_reset(local_screen);
        door_state.node = c.node;
        // Reading first without the file makes the error message name the file that was looked
        // for. The second read then shows that a file of just that name is accepted.
        EXPECT_EQ(exit_code_of([&] { read(c.type); }), 0) << "no file yet";
        EXPECT_NE(screen_text().find("ERROR: Can't open " + std::string(c.file)),
                  std::string::npos);
        write_lines(c.file, {{7, "Ann"}, {8, "Lee"}}, 12);
        EXPECT_EQ(exit_code_of([&] { read(c.type); }), -1);
        EXPECT_EQ(door_state.user_first_name, "ANN");
        // Three rows use DORINFO1.DEF. If it stayed, the "no file yet" check of the next such row
        // would fail.
        std::filesystem::remove(dir + "/" + c.file);
    }
}

// The speed counts only when the word BAUD follows it, in either letter case, and the port is the
// fourth character of its line. A speed or a port of 0 makes the call local, but a port of 0
// leaves the speed as read: "COM0" with 2400 BAUD is local and still has 2400.
TEST_F(TextFormats, DorinfoSpeedAndPortLines) {
    const struct {
        const char* port_line;
        const char* speed_line;
        int32_t speed;
        int com_port;
        bool local;
    } cases[] = {
        {"COM1", "38400 BAUD,N,8,1", 38400, 1, false},
        {"COM1", "9600 baud,N,8,1", 9600, 1, false},
        {"COM1", "LOCAL", 0, 1, true},
        {"COM1", "2400,N,8,1", 0, 1, true}, // no BAUD
        {"COM1", "LOCAL BAUD", 0, 1, true},
        {"COM0", "2400 BAUD,N,8,1", 2400, 0, true},
        {"CO", "2400 BAUD,N,8,1", 2400, 0, true}, // no fourth character
        {"COMX", "2400 BAUD,N,8,1", 2400, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.port_line) + " / " + c.speed_line);
        // Starts each row as local, so the remote rows pass only if the reader itself switches it
        // off.
        door_state.local_mode = true;
        write_lines("DORINFO1.DEF", {{4, c.port_line}, {5, c.speed_line}}, 12);
        read(DropFileType::rbbs);
        EXPECT_EQ(door_state.connect_speed, c.speed);
        EXPECT_EQ(door_state.com_port, c.com_port);
        EXPECT_EQ(door_state.local_mode, c.local);
    }
}

// The same " 1   " gives 2 under RBBS, which adds 1, and 3 under the other two types, which add 2.
// With dorinfo_one_is_ansi set, RBBS adds 2 as well.
TEST_F(TextFormats, DorinfoGraphicsNumberAndTheBoardLines) {
    const struct {
        const char* name;
        DropFileType type;
        bool colour1;
        int graphics;
    } cases[] = {
        {"RBBS", DropFileType::rbbs, false, 2},
        {"QUICK", DropFileType::quick, false, 3},
        {"DORINFO1", DropFileType::dorinfo1, false, 3},
        {"RBBS with COLOR1", DropFileType::rbbs, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        door_state.dorinfo_one_is_ansi = c.colour1;
        write_lines("DORINFO1.DEF",
                    {{1, "Other Board"}, {2, "JANE"}, {3, "ROE"}, {10, " 1   "}, {12, " 45 "}}, 12);
        read(c.type);
        EXPECT_EQ(door_state.graphics_mode, c.graphics);
        EXPECT_EQ(door_state.minutes_left, 45) << "DORINFO number lines are trimmed";
        EXPECT_EQ(door_state.bbs_name, "Zantor BBS");
        EXPECT_EQ(door_state.sysop_first_name, "ORVAN");
        EXPECT_EQ(door_state.sysop_last_name, "KESTAB");
    }
}

TEST_F(TextFormats, DorinfoGraphicsNumberAtTheTopOfTheRange) {
    // The number + 1 (+ 1) overflowed here once; the drop-file fuzz target's
    // seed dorinfo_top_number is the same file. The level must fit its 8 bits.
    write_lines("DORINFO1.DEF", {{10, "2147483647"}}, 12);
    // Code 0 is the setup error: the number is refused, not wrapped into a small level. 253 is the
    // largest that QUICK can take, as 253 + 2 is 255.
    EXPECT_EQ(exit_code_of([&] { read(DropFileType::quick); }), 0);
    write_lines("DORINFO1.DEF", {{10, "253"}}, 12);
    read(DropFileType::quick); // + 2
    EXPECT_EQ(door_state.graphics_mode, 255);
    // RBBS adds only 1 while this is off, so 254 still fits. With it on, the result would be 256
    // and the read would be refused.
    door_state.dorinfo_one_is_ansi = false;
    write_lines("DORINFO1.DEF", {{10, "254"}}, 12);
    read(DropFileType::rbbs); // + 1
    EXPECT_EQ(door_state.graphics_mode, 255);
}

// Seconds become whole minutes by dropping the rest: " 90.00" gives 1 and 59.99 gives 0. A leading
// blank is accepted, text that is no number counts as 0, and a negative time keeps its sign, so
// -120.00 gives -2.
TEST_F(TextFormats, ChainTxtSecondsNamesAndFlags) {
    const struct {
        const char* seconds;
        int minutes;
    } cases[] = {{"1800.00", 30}, {"1800.5", 30}, {"1800", 30}, {" 90.00", 1},
                 {"59.99", 0},    {"abc", 0},     {"", 0},      {"-120.00", -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        write_lines("chain.txt",
                    {{2, "Ann"},
                     {14, "0"},
                     {15, "0"},
                     {16, c.seconds},
                     {22, "Night Board"},
                     {23, "Sam Van Sysop"}},
                    23);
        read(DropFileType::wwiv);
        EXPECT_EQ(door_state.minutes_left, c.minutes);
        EXPECT_EQ(door_state.graphics_mode, 1);
        EXPECT_FALSE(door_state.ansi_graphics);
        EXPECT_TRUE(door_state.local_mode);
        EXPECT_EQ(door_state.user_first_name, "ANN");
        EXPECT_EQ(door_state.user_last_name, "");
        EXPECT_EQ(door_state.bbs_name, "Night Board");
        // The sysop's name is split like the caller's, at the first blank, but keeps its letter
        // case, while the caller's becomes upper case.
        EXPECT_EQ(door_state.sysop_first_name, "Sam");
        EXPECT_EQ(door_state.sysop_last_name, "Van Sysop");
    }
}

TEST_F(TextFormats, FlagsAndGraphicsWords) {
    const struct {
        const char* name;
        DropFileType type;
        const char* file;
        std::map<int, std::string> lines;
        int count;
        int graphics;
        bool local;
    } cases[] = {
        {"DOOR.SYS RIP",
         DropFileType::doorsys,
         "DOOR.SYS",
         {{1, "COM2:"}, {20, "RIP"}},
         20,
         5,
         false},
        {"DOOR.SYS gr", DropFileType::doorsys, "DOOR.SYS", {{1, "COM0:"}, {20, "gr"}}, 20, 1, true},
        {"DOOR.SYS NG", DropFileType::doorsys, "DOOR.SYS", {{1, "COM1"}, {20, "NG"}}, 20, 1, false},
        {"info.bbs local",
         DropFileType::phoenix,
         "info.bbs",
         {{5, "True"}, {8, "true"}},
         9,
         1,
         true},
        {"SFDOORS port 0",
         DropFileType::spitfire,
         "SFDOORS.DAT",
         {{6, "0"}, {10, "FALSE"}},
         11,
         1,
         true},
        {"JUMPER TRUE",
         DropFileType::two_am,
         "JUMPER.DAT",
         {{9, "1"}, {10, "2400"}, {15, "FALSE"}, {16, "TRUE"}},
         16,
         3,
         false},
        {"JUMPER plain",
         DropFileType::two_am,
         "JUMPER.DAT",
         {{9, "1"}, {10, "2400"}, {15, "FALSE"}, {16, "FALSE"}},
         16,
         1,
         false},
        {"JUMPER port 0",
         DropFileType::two_am,
         "JUMPER.DAT",
         {{9, "0"}, {10, "2400"}},
         16,
         1,
         true},
        {"JUMPER speed 0", DropFileType::two_am, "JUMPER.DAT", {{9, "1"}, {10, "0"}}, 16, 1, true},
        {"TRIBBS n",
         DropFileType::tribbs,
         "TRIBBS.SYS",
         {{6, "y"}, {12, "1"}, {13, "2400"}, {14, "0"}},
         14,
         1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the opposite of the expected value, so a reader that leaves the field alone
        // fails the row.
        door_state.local_mode = !c.local;
        write_lines(c.file, c.lines, c.count);
        read(c.type);
        EXPECT_EQ(door_state.graphics_mode, c.graphics);
        EXPECT_EQ(door_state.local_mode, c.local);
    }
}

TEST_F(TextFormats, ShortFilesNumberRuleAndCuts) {
    // A DOOR.SYS of ten lines: no time, plain text.
    door_state.minutes_left = 60;
    write_lines("DOOR.SYS", {{1, "COM1:"}, {5, "2400"}, {10, "ANN LEE"}}, 10);
    read(DropFileType::doorsys);
    EXPECT_EQ(door_state.minutes_left, 0);
    EXPECT_EQ(door_state.graphics_mode, 1);
    EXPECT_EQ(door_state.security_level, 0);
    EXPECT_EQ(door_state.user_last_name, "LEE");

    // A number line with a trailing blank is no number.
    write_lines("DOOR.SYS", {{1, "COM1:"}, {5, "2400 "}, {19, "75 "}}, 20);
    read(DropFileType::doorsys);
    EXPECT_EQ(door_state.connect_speed, 0);
    EXPECT_EQ(door_state.minutes_left, 0);

    // Names and the board name longer than their fields are cut.
    const std::string long_word(40, 'W');
    // The parts are cut one by one, after the split: 30 characters for each name and 70 for the
    // board. The caller's line is 81 characters long, so a cut of the whole line to 30 would lose
    // the last name.
    write_lines("chain.txt",
                {{2, long_word + " " + long_word},
                 {22, std::string(90, 'B')},
                 {23, long_word + " " + long_word}},
                23);
    read(DropFileType::wwiv);
    EXPECT_EQ(door_state.user_first_name, std::string(30, 'W'));
    EXPECT_EQ(door_state.user_last_name, std::string(30, 'W'));
    EXPECT_EQ(door_state.bbs_name, std::string(70, 'B'));
    EXPECT_EQ(door_state.sysop_first_name, std::string(30, 'W'));
    EXPECT_EQ(door_state.sysop_last_name, std::string(30, 'W'));

    // info.bbs takes the name from its first 25 characters; NUL separates too.
    write_lines("info.bbs", {{1, std::string("ANN\0LEE", 7) + std::string(20, 'X') + "TAIL"}}, 9);
    // The first 25 characters are "ANN", the NUL, "LEE" and 18 of the X's. The last name is then
    // 21 characters, below the field's 30, so it is the limit of 25 that cuts it.
    read(DropFileType::phoenix);
    EXPECT_EQ(door_state.user_first_name, "ANN");
    EXPECT_EQ(door_state.user_last_name, "LEE" + std::string(18, 'X'));
}

// A drop file of a gigabyte (sparse: the rest a hole of NUL bytes, one
// line without end) is read no further than its first 64 KiB: the lines
// there count, and the log names the file and its size.
TEST_F(TextFormats, HugeDropFileIsReadOnlyAtItsStartWithANote) {
    constexpr uint64_t gigabyte = uint64_t{1} << 30;
    write_lines("DOOR.SYS", {{1, "COM1:"}, {5, "2400"}, {10, "ANN LEE"}, {19, "45"}, {20, "GR"}},
                20);
    // Growing the file keeps the twenty lines at its start, and the system supplies the rest as
    // NUL bytes without storing them, so the test needs no gigabyte of disk.
    std::filesystem::resize_file(dir + "/DOOR.SYS", gigabyte);
    // The note about the size goes to standard error, so capturing has to start before the read.
    testing::internal::CaptureStderr();
    read(DropFileType::doorsys);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(door_state.user_last_name, "LEE");
    EXPECT_EQ(door_state.minutes_left, 45);
    EXPECT_EQ(door_state.graphics_mode, 3);
    EXPECT_NE(log.find("the drop file " + dir +
                       "/DOOR.SYS holds 1073741824 bytes; only its first "
                       "65536 are read"),
              std::string::npos)
        << log;

    // Its first line without end: that line, cut, and nothing beyond the bound.
    write_file("DOOR.SYS", "");
    std::filesystem::resize_file(dir + "/DOOR.SYS", gigabyte);
    // Goes to the line reader directly, without drop_file_read, to see what it returns and how
    // many bytes it has taken.
    const int fd = open((dir + "/DOOR.SYS").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TextFile file;
    file.fd = fd;
    file.limit = drop_file_read_max;
    std::string line;
    EXPECT_TRUE(text_read_line(file, line));
    // The first call returns only text_line_room characters but reads past the rest of the endless
    // line up to the limit. That is why the second call finds nothing, and taken equals the limit
    // and not the length of the returned line.
    EXPECT_EQ(line, std::string(text_line_room, '\0'));
    EXPECT_FALSE(text_read_line(file, line));
    EXPECT_EQ(file.taken, drop_file_read_max);
    // The test opened this descriptor itself and closes it itself, after the last use of file.
    close(fd);
}

// The smaller of grant and maximum wins, so 90 with a maximum of 60 gives 60, while -5 lies below
// the maximum and stays. A maximum of 0 is a real limit, not a sign for "no limit": a grant of 1
// becomes 0.
TEST_F(TextFormats, MaxTimeCapsTheGrantAndANegativeGrantStays) {
    const struct {
        int max_minutes;
        const char* grant;
        int minutes;
    } cases[] = {{60, "90", 60}, {60, "60", 60}, {999, "90", 90}, {60, "-5", -5}, {0, "1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grant);
        door_state.max_minutes = static_cast<uint16_t>(c.max_minutes);
        write_lines("DOOR.SYS", {{1, "COM1:"}, {19, c.grant}}, 20);
        read(DropFileType::doorsys);
        EXPECT_EQ(door_state.minutes_left, c.minutes);
    }
}

TEST_F(TextFormats, EachMissingFileEndsWithItsMessage) {
    const struct {
        DropFileType type;
        const char* message;
    } cases[] = {
        {DropFileType::rbbs, "Can't open DORINFO1.DEF"},
        {DropFileType::pcb12, "Can't read system file PCBOARD.SYS"},
        {DropFileType::pcb15, "... Unable to open pcboard.sys file..."},
        {DropFileType::pcb14, "... Unable to open pcboard.sys file..."},
        {DropFileType::wwiv, "Error in opening \"Chain.txt\""},
        {DropFileType::phoenix, "Error in opening \"info.bbs\""},
        {DropFileType::doorsys, "Cannot load DOOR.SYS"},
        {DropFileType::spitfire, "Cannot load SFDOORS.DAT"},
        {DropFileType::two_am, "Cannot open JUMPER.DAT"},
        {DropFileType::tribbs, "Cannot open TRIBBS.SYS"},
        {DropFileType::door32, "Cannot open DOOR32.SYS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        local_screen_reset(local_screen);
        // Counted as a difference, so the check holds whatever number of bells the screen has
        // after the reset.
        const unsigned bells = local_screen.bells;
        // Emptied for each row, as the check below wants this one error's single pause of 2000 and
        // nothing else in the list.
        fake_clock.pauses.clear();
        EXPECT_EQ(exit_code_of([&] { read(c.type); }), 0);
        // Rows lose their trailing blanks and end in a line feed, so the "\n" after the message
        // shows that nothing follows it on its row.
        EXPECT_NE(screen_text().find("ERROR: " + std::string(c.message) + "\n"), std::string::npos)
            << screen_text();
        EXPECT_EQ(local_screen.bells - bells, 4u);
        EXPECT_EQ(fake_clock.pauses, std::vector<unsigned>{2000});
    }
    // Flushed once after the loop: the errors of all the rows must have stayed on the local
    // screen, with nothing sent to the caller.
    line_flush_output();
    EXPECT_EQ(fake_line.sent, "");
}

TEST_F(TextFormats, NotARegularFileIsAMissingDropFile) {
    // Neither waits: a FIFO without a writer is refused before it is read.
    std::filesystem::create_directory(dir + "/DOOR.SYS");
    // Opening a FIFO for reading in the ordinary way blocks until a writer comes. A reader that
    // did so would hang this test instead of failing it.
    ASSERT_EQ(mkfifo((dir + "/TRIBBS.SYS").c_str(), 0600), 0);
    EXPECT_EQ(exit_code_of([&] { read(DropFileType::doorsys); }), 0);
    EXPECT_EQ(exit_code_of([&] { read(DropFileType::tribbs); }), 0);
    // The screen is not reset between the two reads, so both messages are still on it.
    EXPECT_NE(screen_text().find("ERROR: Cannot load DOOR.SYS"), std::string::npos);
    EXPECT_NE(screen_text().find("ERROR: Cannot open TRIBBS.SYS"), std::string::npos);
}

TEST_F(TextFormats, NamesAreFoundInAnyLetterCase) {
    const struct {
        DropFileType type;
        const char* file;
        std::string bytes;
    } cases[] = {
        {DropFileType::doorsys, "door.sys", "COM1:\r\r\r\r\r\r\r\r\rANN LEE\r"},
        {DropFileType::rbbs, "dorinfo1.def", "\r\r\r\r\r\rANN\rLEE\r"},
        {DropFileType::wwiv, "CHAIN.TXT", "\rANN LEE\r"},
        {DropFileType::pcb14, "pcboard.sys", std::string(25, ' ') + "ANN" + std::string(100, ' ')},
        {DropFileType::door32, "door32.sys", "0\r0\r0\r\r\rANN LEE\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Every row expects the same "ANN", so a name left from the row before would make a failed
        // read look right.
        door_state.user_first_name.clear();
        write_file(c.file, c.bytes);
        read(c.type);
        EXPECT_EQ(door_state.user_first_name, "ANN");
        std::filesystem::remove(dir + "/" + c.file);
    }
}

TEST_F(TextFormats, DirectoryWithBackslashes) {
    // On a POSIX system a backslash is an ordinary character of a file name, so the file is found
    // only if the reader treats it as a directory separator.
    door_state.drop_file_dir = dir + "\\";
    write_lines("SFDOORS.DAT", {{2, "ANN LEE"}}, 11);
    read(DropFileType::spitfire);
    EXPECT_EQ(door_state.user_first_name, "ANN");
}

TEST_F(TextFormats, MaintenanceCallReadsNoFile) {
    // This directory doesn't exist, so a try to open a drop file there would end the program with
    // an error instead of returning.
    door_state.drop_file_dir = dir + "/nothing-here/";
    door_state.security_level = 9;
    read(DropFileType::maintenance);
    // The security level stays at the 9 set above, while JUMPER.DAT and TRIBBS.SYS put it to 0.
    // The 120 minutes and graphics level 3 are the same as for a local logon.
    expect_caller(door_state, {"SYSTEM", "MAINTENANCE", 0, 0, true, 3, 120, 9});
    EXPECT_EQ(screen_text(), std::string(screen_rows, '\n'));
}

} // namespace
