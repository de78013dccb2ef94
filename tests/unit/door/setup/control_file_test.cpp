// The control file and the door's command-line options: every keyword, the
// line and word rules, the precedence of options and file, and the ends.
#include "door/setup/control_file.h"
#include "tests/unit/door/setup/setup_fixture.h"
#include "door/setup/command_options.h"
#include "door/state/door_state.h"
#include "platform/process.h"

#include <functional>

namespace {

using Check = std::function<void(const DoorState&)>;

// One row of the keyword table. The loop sets the options, writes the file, reads it and hands
// door_state to check. Rows are filled by position, so the order of these fields is part of the
// table, and a new field belongs at the end.
struct ControlCase {
    const char* name;
    std::string file;                 // the contents of VARNEL.CTL
    std::vector<std::string> options; // the command line
    Check check;
};

// The state that stands when no line of the file sets anything. Three rows share it as their
// check: the empty file, the one of comments and blank lines, and the one of unknown keywords. A
// default changed in the door has to be changed here too.
void defaults(const DoorState& d) {
    EXPECT_EQ(d.drop_file_type, DropFileType::local_logon);
    EXPECT_EQ(d.sysop_first_name, "ORVAN");
    EXPECT_EQ(d.sysop_last_name, "KESTAB");
    EXPECT_EQ(d.bbs_name, "Zantor BBS");
    EXPECT_EQ(d.max_minutes, 999);
    EXPECT_TRUE(d.status_line_on);
    EXPECT_TRUE(d.local_colour);
    // These flags start off and are joined into one expectation, so a failure does not say which
    // of them is on.
    EXPECT_FALSE(d.dorinfo_one_is_ansi || d.local_display_off || d.dos5_network || d.use_fossil ||
                 d.use_digi || d.fossil_preset);
    EXPECT_EQ(d.locked_speed, 0);
    EXPECT_EQ(d.com_port, 0);
    EXPECT_TRUE(d.telnet);
    // -1 stands for no socket because 0 is a usable descriptor: door_line_choice picks a socket
    // when socket_fd is 0.
    EXPECT_EQ(d.socket_fd, -1);
    EXPECT_EQ(d.com_device, "");
    EXPECT_EQ(d.monitor_dir, "");
    EXPECT_FALSE(d.utf8_caller);
    EXPECT_TRUE(d.low_glyphs);
    // 0 means no connection back; /T0 and the out-of-range /T70000 end at the same value.
    EXPECT_EQ(d.connect_port, 0);
    EXPECT_EQ(d.caller_source, "LASTCALL");
}

// Adds nothing to SetupTest; it gives these tests a suite name of their own.
class ControlFile : public SetupTest {};

TEST_F(ControlFile, KeywordsLinesAndWords) {
    // 100 characters are more than both rooms it is tried against, 30 for the sysop's name and 70
    // for the board's, so both cuts show.
    const std::string long_name(100, 'a');
    // Many rows first set a value other than the default and then give the line under test, so
    // that a skipped line would show. COMPORT 4 before COMPORT X, for example, proves that X
    // stores 0 instead of leaving the port alone.
    const ControlCase cases[] = {
        {"empty file", "", {}, defaults},
        {"comments and blank lines only",
         "; a comment\r\n ;indented\r\nx;y\r\n     \r\n\r\n;BBSTYPE QBBS\r\n",
         {},
         defaults},
        {"lower case keyword and value",
         "bbstype quick\r\n",
         {},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::quick); }},
        {"LOCAL",
         "BBSTYPE PCB14\r\nBBSTYPE LOCAL\r\n",
         {},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::local_logon); }},
        {"every BBS type",
         "BBSTYPE TRIBBS\r\n",
         {},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::tribbs); }},
        {"CALLERS: LASTCALL by default; a board's directory as written, blanks and case kept",
         "CALLERS synchronet  /Srv/Sync BBS/data  \r\n",
         {},
         [](const DoorState& d) {
             // The source is a keyword and ends in upper case. The directory is a path and keeps
             // its case and its inner blank; the two blanks after it are dropped.
             EXPECT_EQ(d.caller_source, "SYNCHRONET");
             EXPECT_EQ(d.callers_dir, "/Srv/Sync BBS/data");
         }},
        {"CALLERS: a relative directory stays relative, a later line overrides",
         "CALLERS LASTCALL\r\nCALLERS ENIGMA db\r\nCALLERS Enigma ../enigma/DB\r\n",
         {},
         [](const DoorState& d) {
             // The last of the three CALLERS lines replaces source and directory together, so
             // nothing of the db on the line before is left.
             EXPECT_EQ(d.caller_source, "ENIGMA");
             EXPECT_EQ(d.callers_dir, "../enigma/DB");
         }},
        {"CALLERS MYSTIC and WWIV take a board's directory",
         "CALLERS MYSTIC /mystic/data\r\nCALLERS wwiv /bbs/wwiv\r\n",
         {},
         [](const DoorState& d) {
             EXPECT_EQ(d.caller_source, "WWIV");
             EXPECT_EQ(d.callers_dir, "/bbs/wwiv");
         }},
        {"CALLERS LASTCALL takes no directory",
         "CALLERS ENIGMA /srv/db\r\nCALLERS LASTCALL /ignored\r\n",
         {},
         [](const DoorState& d) {
             // LASTCALL empties the directory that the ENIGMA line set, and the word after it is
             // dropped without an error.
             EXPECT_EQ(d.caller_source, "LASTCALL");
             EXPECT_EQ(d.callers_dir, "");
         }},
        {"MONITOR keeps its directory's case; UTF8",
         "monitor   /Run/Varnel Nodes  \r\nutf8\r\n",
         {},
         [](const DoorState& d) {
             // The three blanks before the path and the two after it go, the one inside stays. The
             // utf8 line needs no value.
             EXPECT_EQ(d.monitor_dir, "/Run/Varnel Nodes");
             EXPECT_TRUE(d.utf8_caller);
         }},
        {"CHARSET AUTO: found at start; CP437 until then",
         "CHARSET auto\r\n",
         {},
         [](const DoorState& d) {
             // caller_charset holds what the file asks for, utf8_caller what is in force. AUTO
             // sets the first and leaves the second false.
             EXPECT_EQ(d.caller_charset, CallerCharset::auto_detect);
             EXPECT_FALSE(d.utf8_caller);
         }},
        {"CHARSET UTF8, and CP437 after it",
         "CHARSET UTF8\r\nCHARSET CP437\r\n",
         {},
         [](const DoorState& d) {
             EXPECT_EQ(d.caller_charset, CallerCharset::cp437);
             EXPECT_FALSE(d.utf8_caller);
         }},
        {"/U wins over CHARSET",
         "CHARSET CP437\r\n",
         {"/U"},
         [](const DoorState& d) { EXPECT_TRUE(d.utf8_caller); }},
        {"LOWGLYPHS OFF",
         "LOWGLYPHS off\r\n",
         {},
         [](const DoorState& d) { EXPECT_FALSE(d.low_glyphs); }},
        {"LOWGLYPHS ON after OFF",
         "LOWGLYPHS OFF\r\nLowGlyphs On\r\n",
         {},
         [](const DoorState& d) { EXPECT_TRUE(d.low_glyphs); }},
        {"DOOR32",
         "BBSTYPE door32\r\n",
         {},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::door32); }},
        {"last line without CR",
         "COMPORT 1\r\nBBSTYPE WWIV",
         {},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::wwiv); }},
        {"a later line overrides",
         "COMPORT 1\r\nCOMPORT 3\r\n",
         {},
         [](const DoorState& d) { EXPECT_EQ(d.com_port, 3); }},
        {"a tab is part of the word",
         "COMPORT\t2\r\n",
         {},
         [](const DoorState& d) { EXPECT_EQ(d.com_port, 0); }},
        {"not a number gives 0",
         "COMPORT 4\r\nCOMPORT X\r\n",
         {},
         [](const DoorState& d) { EXPECT_EQ(d.com_port, 0); }},
        {"a lone LF ends the line, as a lone CR does",
         "BBSNAME A\nB\rCOMPORT 2\n",
         {},
         [](const DoorState& d) {
             // The text splits into BBSNAME A, then B, then COMPORT 2. B alone is an unknown
             // keyword and is skipped. If the lone LF did not end its line the name would be
             // longer than A, and if the lone CR did not, the port would stay 0.
             EXPECT_EQ(d.bbs_name, "A");
             EXPECT_EQ(d.com_port, 2);
         }},
        {"1Ah ends the file",
         "BBSTYPE QUICK\r\n\x1A"
         "BBSTYPE QBBS\r\n",
         {},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::quick); }},
        {"the UART ports and the pause code are taken and ignored",
         "PORT1 3F8\r\nPORT2 2f8 3\r\nPORT4 $2E8 3\r\nPAUSECODE [P]\r\nBBSNAME After\r\n",
         {},
         [](const DoorState& d) { EXPECT_EQ(d.bbs_name, "After"); }},
        {"rest keeps inner blanks and case",
         "SYSOPFIRST  Night Owl  \r\nSYSOPLAST x\r\n",
         {},
         [](const DoorState& d) {
             EXPECT_EQ(d.sysop_first_name, "Night Owl");
             EXPECT_EQ(d.sysop_last_name, "x");
         }},
        {"keyword alone gives an empty name",
         "SYSOPFIRST\r\nBBSNAME   \r\n",
         {},
         [](const DoorState& d) {
             // An empty value is still a value: it replaces the defaults ORVAN and Zantor BBS
             // instead of leaving them in place.
             EXPECT_EQ(d.sysop_first_name, "");
             EXPECT_EQ(d.bbs_name, "");
         }},
        {"names cut to their rooms",
         "SYSOPLAST " + long_name + "\r\nBBSNAME " + long_name + "\r\n",
         {},
         [&](const DoorState& d) {
             // The lambda holds long_name by reference, which works because the loop below runs
             // the checks while long_name is still in scope.
             EXPECT_EQ(d.sysop_last_name, long_name.substr(0, 30));
             EXPECT_EQ(d.bbs_name, long_name.substr(0, 70));
         }},
        {"COLOR1 is not COLOR",
         "MONO\r\nCOLOR1\r\n",
         {},
         [](const DoorState& d) {
             // COLOR1 sets the DORINFO flag and leaves local colour as MONO put it. Without MONO
             // first, the default of true would hide a mix-up of the two keywords.
             EXPECT_FALSE(d.local_colour);
             EXPECT_TRUE(d.dorinfo_one_is_ansi);
         }},
        {"COLOR is not COLOR1",
         "MONO\r\nCOLOR\r\n",
         {},
         [](const DoorState& d) {
             // MONO comes first because local colour is on by default; otherwise this would pass
             // even if COLOR did nothing.
             EXPECT_TRUE(d.local_colour);
             EXPECT_FALSE(d.dorinfo_one_is_ansi);
         }},
        {"MAXTIME above its 16 bits caps nothing",
         "MAXTIME 65541\r\n",
         {},
         [](const DoorState& d) { EXPECT_EQ(d.max_minutes, 65535); }},
        {"status colours",
         "STATFORE 30\r\nSTATBACK $4\r\n",
         {},
         [](const DoorState& d) {
             // STATFORE is stored as written, with no cut to 0-15, and the $ before STATBACK's
             // value marks a hexadecimal number.
             EXPECT_EQ(d.status_fore, 30);
             EXPECT_EQ(d.status_back, 4);
         }},
        {"STATUS OFF",
         "status off\r\n",
         {},
         [](const DoorState& d) { EXPECT_FALSE(d.status_line_on); }},
        {"flags take no value",
         "FOSSIL yes please\r\nDIGI\r\nLOCKBAUD 57600\r\n",
         {},
         [](const DoorState& d) {
             // The words after FOSSIL are dropped, and FOSSIL alone does not mark the driver as
             // preset; that takes XFOSSIL, as the next row shows.
             EXPECT_TRUE(d.use_fossil);
             EXPECT_FALSE(d.fossil_preset);
             EXPECT_TRUE(d.use_digi);
             EXPECT_EQ(d.locked_speed, 57600);
         }},
        {"XFOSSIL",
         "XFOSSIL\r\n",
         {},
         [](const DoorState& d) { EXPECT_TRUE(d.use_fossil && d.fossil_preset); }},
        {"COMDEVICE keeps its case, TELNET OFF",
         "ComDevice  /dev/ttyUSB0 \r\ntelnet off\r\n",
         {},
         [](const DoorState& d) {
             EXPECT_EQ(d.com_device, "/dev/ttyUSB0");
             EXPECT_FALSE(d.telnet);
         }},
        {"unknown keywords are ignored", "FROBNICATE 7\r\nCOMPORTS 2\r\n", {}, defaults},
        // The options come first and the file after them; the start override
        // comes last.
        {"/C against COMPORT",
         "COMPORT 2\r\n",
         {"/C3"},
         [](const DoorState& d) { EXPECT_EQ(d.com_port, 2); }},
        {"/C alone", "", {"/c3"}, [](const DoorState& d) { EXPECT_EQ(d.com_port, 3); }},
        {"/B against LOCKBAUD",
         "LOCKBAUD 2400\r\n",
         {"/B19200"},
         [](const DoorState& d) { EXPECT_EQ(d.locked_speed, 2400); }},
        {"/L against BBSTYPE",
         "BBSTYPE DOORSYS\r\n",
         {"/L"},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::local_logon); }},
        {"/F against BBSTYPE",
         "BBSTYPE DOORSYS\r\n",
         {"/F"},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::maintenance); }},
        {"/H then /L: the later wins",
         "BBSTYPE DOORSYS\r\n",
         {"/H", "/L"},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::local_logon); }},
        {"/L then /H: the later wins",
         "BBSTYPE DOORSYS\r\n",
         {"/L", "/H"},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::maintenance); }},
        {"/F then /L: the later wins",
         "",
         {"/F", "/L"},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::local_logon); }},
        {"/L then /F: the later wins",
         "",
         {"/L", "/F"},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_type, DropFileType::maintenance); }},
    };
    // The rows are independent of each other: the row of unknown keywords checks the defaults
    // after many rows that changed them, so each turn has to begin from fresh fakes. The options
    // must be set before read_control_file, because /M changes the file name it looks for.
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_install();
        set_options(c.options);
        write_file("VARNEL.CTL", c.file);
        read_control_file("VARNEL.CTL");
        c.check(door_state);
        // The error ends ring the bell and pause for 2000 ms, so an empty list of pauses shows
        // that no error was reported on the way.
        EXPECT_TRUE(fake_clock.pauses.empty()) << "no message, no pause";
    }
}

// Keywords that choose from a fixed set, or that need a directory, end the program on a wrong or
// absent value. Numbers are treated more gently: COMPORT X in the table above just stores 0.
TEST_F(ControlFile, BadValuesEndWithInvalidParameter) {
    const char* const files[] = {"BBSTYPE QBBS\r\n",         "BBSTYPE\r\n",
                                 "STATUS maybe\r\n",         "status\r\n",
                                 "TELNET yes\r\n",           "TELNET\r\n",
                                 "CALLERS PCBOARD /srv\r\n", "CALLERS\r\n",
                                 "CALLERS ENIGMA\r\n",       "CALLERS SYNCHRONET   \r\n",
                                 "LOWGLYPHS 0\r\n",          "LOWGLYPHS\r\n",
                                 "CHARSET LATIN1\r\n",       "CHARSET\r\n"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        fakes_install();
        // The bad line stands between two good ones. The line before it shows that the error is
        // not tied to the first line, and COMPORT 2 after it would change com_port from 0 if
        // reading went on.
        write_file("VARNEL.CTL", std::string("BBSNAME x\r\n") + file + "COMPORT 2\r\n");
        // Under the fakes the end of the program arrives as a ProgramExit exception, so the
        // failure inside the try is reached only when read_control_file returns.
        try {
            read_control_file("VARNEL.CTL");
            ADD_FAILURE() << "the program went on";
        } catch (const ProgramExit& end) {
            // A bad value ends with code 0, unlike an absent control file, which ends with 104.
            EXPECT_EQ(end.code, 0);
        }
        // The message is expected on the top row, which relies on the empty screen that
        // fakes_install gives each turn.
        EXPECT_EQ(screen_row(1), "ERROR: Invalid parameter");
        EXPECT_EQ(screen_row(2), "");
        EXPECT_EQ(local_screen.bells, 4u);
        EXPECT_EQ(fake_clock.pauses, std::vector<unsigned>{2000});
        EXPECT_EQ(door_state.com_port, 0) << "lines after the bad one are not read";
        // The error is shown on the local screen alone; nothing goes out on the line.
        EXPECT_TRUE(fake_line.sent.empty());
    }
}

// The three files differ in their COMPORT value, so com_port tells which one was read: 1 for the
// plain name, 2 for the suffixed one and 3 for the fallback.
TEST_F(ControlFile, NameSuffixAndFallback) {
    write_file("VARNEL.CTL", "COMPORT 1\r\n");
    write_file("VARNEL1.CTL", "COMPORT 2\r\n");
    write_file("zezura.ctl", "COMPORT 3\r\n");

    set_options({"/M1"});
    read_control_file("VARNEL.CTL");
    EXPECT_EQ(door_state.com_port, 2) << "/M1 reads VARNEL1.CTL first";

    // VARNEL.CTL is present too, yet the suffix does not fall back to it: that would give port 1.
    // A file that was not read at all would leave the 2 from the step before.
    set_options({"/M9"});
    read_control_file("VARNEL.CTL");
    EXPECT_EQ(door_state.com_port, 3) << "zezura.ctl stands in for a missing VARNEL9.CTL";
    // Taking the fallback is silent, with neither the bells nor the pause of an error.
    EXPECT_TRUE(fake_clock.pauses.empty());
    EXPECT_EQ(local_screen.bells, 0u);
}

// Neither the asked-for file nor zezura.ctl may exist here, since either would be read. The
// message names the file with its suffix, VARNEL2.CTL for /M2, and not the fallback.
TEST_F(ControlFile, NoFileAtAllEndsWithError104) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "ERROR: Configuration file, VARNEL.CTL, is missing!"},
        {{"/M2"}, "ERROR: Configuration file, VARNEL2.CTL, is missing!"},
    };
    for (const auto& [options, message] : cases) {
        SCOPED_TRACE(message);
        fakes_install();
        set_options(options);
        try {
            read_control_file("VARNEL.CTL");
            ADD_FAILURE() << "went on without a control file";
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.code, 104);
        }
        EXPECT_EQ(screen_row(1), message);
        EXPECT_EQ(local_screen.bells, 4u);
        EXPECT_EQ(fake_clock.pauses, std::vector<unsigned>{2000});
    }
}

// Words are counted from 1, runs of blanks part them, and they come back in upper case. A word
// past the last is empty, not an error.
TEST(ControlPieces, WordsRestAndComments) {
    EXPECT_EQ(control_word("  port2   2f8  3 x", 1), "PORT2");
    EXPECT_EQ(control_word("  port2   2f8  3 x", 2), "2F8");
    EXPECT_EQ(control_word("  port2   2f8  3 x", 3), "3");
    EXPECT_EQ(control_word("port2 2f8", 3), "");
    EXPECT_EQ(control_word("   ", 1), "");
    // Both a word and the rest of a line are cut at 80 characters: 90 go in, 80 come out.
    EXPECT_EQ(control_word("bbsname " + std::string(90, 'z'), 2), std::string(80, 'Z'));
    // Unlike control_word, control_rest keeps case and inner runs of blanks; it trims the two
    // ends.
    EXPECT_EQ(control_rest("  BBSNAME   The  Dark   Side  "), "The  Dark   Side");
    EXPECT_EQ(control_rest("BBSNAME"), "");
    EXPECT_EQ(control_rest("BBSNAME " + std::string(90, 'z')).size(), 80u);
    EXPECT_TRUE(control_is_comment(";x"));
    EXPECT_TRUE(control_is_comment(" ;x"));
    // A semicolon counts in the first or second column, whatever stands before it. In xy; it is in
    // the third, so that line is no comment.
    EXPECT_TRUE(control_is_comment("x;y"));
    EXPECT_FALSE(control_is_comment("xy;"));
    EXPECT_FALSE(control_is_comment(""));
}

// The extension is looked for in the file name, not in the whole path.
TEST(ControlPieces, SuffixGoesBeforeTheExtension) {
    EXPECT_EQ(control_file_name_with_suffix("VARNEL.CTL", ""), "VARNEL.CTL");
    EXPECT_EQ(control_file_name_with_suffix("VARNEL.CTL", "2"), "VARNEL2.CTL");
    EXPECT_EQ(control_file_name_with_suffix("C:\\DOORS.D\\VARNEL.CTL", "AB"),
              "C:\\DOORS.D\\VARNELAB.CTL");
    // The dot belongs to the directory and the name has no extension, so the 7 goes at the very
    // end. A search for the last dot of the whole path would give doors7.d/VARNEL.
    EXPECT_EQ(control_file_name_with_suffix("doors.d/VARNEL", "7"), "doors.d/VARNEL7");
}

// One command line and the check of what it leaves. The first parameter names the case in a
// failure, so the list must not be empty.
struct OptionCase {
    std::vector<std::string> parameters;
    Check check;
};

// Out-of-range values are not treated alike. /T70000 is above 65535 and gives 0, no port, while
// /D-3 gives -1, no socket. /Mabc keeps two characters. /P puts the path in upper case and adds a
// backslash unless one ends it, even after a path written with forward slashes.
TEST(CommandOptions, EachOptionAndItsValue) {
    const OptionCase cases[] = {
        {{"/B38400"}, [](const DoorState& d) { EXPECT_EQ(d.locked_speed, 38400); }},
        {{"/C255"}, [](const DoorState& d) { EXPECT_EQ(d.com_port, 255); }},
        {{"/N$0a"}, [](const DoorState& d) { EXPECT_EQ(d.node, 10); }},
        {{"/N 7"}, [](const DoorState& d) { EXPECT_EQ(d.node, 7); }},
        {{"/Nx"}, [](const DoorState& d) { EXPECT_EQ(d.node, 0); }},
        {{"/Mabc"}, [](const DoorState& d) { EXPECT_EQ(d.ctl_name_suffix, "AB"); }},
        {{"/Mq"}, [](const DoorState& d) { EXPECT_EQ(d.ctl_name_suffix, "Q"); }},
        {{"/Pc:\\bbs\\node1"},
         [](const DoorState& d) { EXPECT_EQ(d.drop_file_dir, "C:\\BBS\\NODE1\\"); }},
        {{"/Pc:\\bbs\\"}, [](const DoorState& d) { EXPECT_EQ(d.drop_file_dir, "C:\\BBS\\"); }},
        {{"/P/srv/bbs"}, [](const DoorState& d) { EXPECT_EQ(d.drop_file_dir, "/SRV/BBS\\"); }},
        {{"/r", "/v", "/w"},
         [](const DoorState& d) {
             EXPECT_TRUE(d.local_rip && d.local_display_off && d.dos5_network);
         }},
        {{"/D5"}, [](const DoorState& d) { EXPECT_EQ(d.socket_fd, 5); }},
        {{"/D-3"}, [](const DoorState& d) { EXPECT_EQ(d.socket_fd, -1); }},
        {{"/T6400"}, [](const DoorState& d) { EXPECT_EQ(d.connect_port, 6400); }},
        {{"/t$FFFF"}, [](const DoorState& d) { EXPECT_EQ(d.connect_port, 65535); }},
        {{"/T70000"}, [](const DoorState& d) { EXPECT_EQ(d.connect_port, 0); }},
        {{"/T0"}, [](const DoorState& d) { EXPECT_EQ(d.connect_port, 0); }},
        {{"/u"}, [](const DoorState& d) { EXPECT_TRUE(d.utf8_caller); }},
        {{"/C1", "/C4"}, [](const DoorState& d) { EXPECT_EQ(d.com_port, 4); }},
        {{"/F", "/H"},
         [](const DoorState& d) { EXPECT_EQ(d.start_override, StartOverride::maintenance); }},
        {{"/H", "/F"},
         [](const DoorState& d) { EXPECT_EQ(d.start_override, StartOverride::maintenance); }},
        // Not options of the door: left alone.
        {{"/SL", "-C2", "C3", "/", "/Z9"},
         [](const DoorState& d) {
             // C3 and -C2 lack the slash, so the port stays 0 instead of becoming 3 or 2.
             EXPECT_EQ(d.com_port, 0);
             EXPECT_EQ(d.start_override, StartOverride::none);
         }},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.parameters.front());
        // A local state is filled here, not the global door_state, so the cases need no fakes and
        // cannot affect one another.
        DoorState d;
        read_command_options(d, CommandLine{c.parameters});
        c.check(d);
    }
}

// Parameters are numbered from 1. Index 0 and an index past the count both give an empty string,
// so a caller may ask without checking the count first.
TEST(CommandOptions, ParametersBeyondTheCountAreEmpty) {
    const CommandLine line{{"/L", "x"}};
    EXPECT_EQ(command_line_count(line), 2);
    EXPECT_EQ(command_line_parameter(line, 1), "/L");
    EXPECT_EQ(command_line_parameter(line, 2), "x");
    EXPECT_EQ(command_line_parameter(line, 3), "");
    EXPECT_EQ(command_line_parameter(line, 0), "");
}

} // namespace
