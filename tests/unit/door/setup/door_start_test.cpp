// Door start-up on the fakes: what the caller receives, what the local screen
// shows, the line's open answer, the port-failure end and the shutdown.
#include "door/setup/door_start.h"
#include "tests/support/fake_machine.h"
#include "tests/unit/door/setup/setup_fixture.h"
#include "door/console/console_context.h"
#include "door/console/console_input.h"
#include "door/console/console_output.h"
#include "door/console/console_pause.h"
#include "door/console/supervision.h"
#include "door/state/door_state.h"
#include "door/state/multitasker.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/signals.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A DOOR.SYS for a remote caller on COM2 at 38400 bit/s with ANSI graphics.
const char door_sys[] = "COM2:\r\n0\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\n"
                        "Town\r\n1\r\n2\r\nX\r\n100\r\n1\r\n01/01/99\r\n3600\r\n60\r\nGR\r\n";
// The remote call of the tests: on the line of the /D option.
const char remote_ctl[] = "BBSTYPE DOORSYS\r\nCOMPORT 2\r\nLOCKBAUD 19200\r\n";

// What previous_handler saw. These are globals because the exit handler is a plain function
// without arguments; SetUp clears them for each test.
int previous_handler_runs = 0;
bool line_closed_before_previous = false;
// Stands for an exit handler that was in place before the door started. It notes whether the line
// was already closed when it ran, which makes the order of the two handlers testable.
void previous_handler() {
    ++previous_handler_runs;
    line_closed_before_previous = fake_line.closed;
}

// Runs the whole door_start with a fake line and a fake machine underneath. The DOOR.SYS it writes
// describes a remote caller, so a test that wants a local call has to ask for one by option or
// control file.
class DoorStart : public SetupTest {
  protected:
    void SetUp() override {
        SetupTest::SetUp();
        door_test_line = &fake_line_driver;
        fake_machine_answers = FakeMachineAnswers{};
        fake_machine_calls.clear();
        // -1 cannot be mistaken for an idle call of 0 ms, which is a value a test expects.
        fake_machine_idle_ms = -1;
        machine_use(&fake_machine);
        previous_handler_runs = 0;
        line_closed_before_previous = false;
        // Has to be in place before door_start, which puts door_shutdown in its stead and hands on
        // to this one at the end.
        platform_callbacks.exit_handler = previous_handler;
        write_file("DOOR.SYS", door_sys);
    }
    void TearDown() override {
        // The hooks are global and would otherwise stay set for the tests that follow in the same
        // process.
        platform_callbacks.exit_handler = nullptr;
        door_test_line = nullptr;
        machine_use(nullptr);
        SetupTest::TearDown();
    }

    // door_start, and the end code if it ended the program (-1 if it returned).
    int start(const std::string& ctl, std::vector<std::string> options) {
        // Both the file and the options must be there before door_start, which reads them itself.
        write_file("VARNEL.CTL", ctl);
        set_options(std::move(options));
        try {
            door_start("VARNEL.CTL");
        } catch (const ProgramExit& end) {
            return end.code;
        }
        // The tests end with codes of 0 or more, so -1 can stand for a door that started and
        // returned.
        return -1;
    }
    // Output waits in a buffer, so it is flushed before fake_line.sent is read. Calling this
    // therefore also changes the line's state; a test of the shutdown's own flush must read
    // fake_line.sent directly.
    static std::string sent() {
        line_flush_output();
        return fake_line.sent;
    }
    // The row that shows text, or 0.
    static int row_of(const std::string& text) {
        // Rows count from 1, which leaves 0 free for not found. The whole row has to match, and
        // the topmost match is returned.
        for (int y = 1; y <= screen_rows; ++y)
            if (screen_row(y) == text) return y;
        return 0;
    }
};

// DOOR.SYS describes a remote caller and the control file asks for it, but /F wins over both, so
// the user is SYSTEM and not JOHN.
TEST_F(DoorStart, MaintenanceCallIsLocalAndOpensNoLine) {
    // An assertion, since the state checked below means nothing if door_start ended the program.
    ASSERT_EQ(start("BBSTYPE DOORSYS\r\n", {"/F"}), -1);
    EXPECT_TRUE(door_state.local_mode);
    EXPECT_EQ(door_state.user_first_name, "SYSTEM");
    EXPECT_EQ(fake_line.opened_port, -1) << "no port is opened";
    EXPECT_FALSE(door_state.line_open);
    EXPECT_EQ(sent(), "");
    const int row = row_of("No Multiplexer Detected");
    ASSERT_GT(row, 0);
    EXPECT_EQ(local_screen.at(1, row).attr, 0x02) << "green on black";
    EXPECT_EQ(local_screen.cursor_y, row + 1);
    EXPECT_EQ(local_screen.attr, 0x07) << "light grey on black afterwards";
    EXPECT_EQ(local_screen.window_top, 1);
    EXPECT_EQ(local_screen.window_bottom, 24);
    // previous_handler was set here before the start; door_shutdown has taken its place and keeps
    // it for the end.
    EXPECT_EQ(platform_callbacks.exit_handler, door_shutdown);
    EXPECT_EQ(door_state.start_time.hour, 10);
    EXPECT_EQ(fake_machine_calls, "dv 28") << "the DESQview check, then one idle call";
    EXPECT_EQ(fake_machine_idle_ms, 0) << "no idle wait before the caller's first byte";
}

TEST_F(DoorStart, RemoteCallSendsCrLfAndTheColourSequences) {
    ASSERT_EQ(start(remote_ctl, {"/D5"}), -1);
    EXPECT_FALSE(door_state.local_mode);
    EXPECT_TRUE(door_state.line_open);
    EXPECT_EQ(fake_line.opened_port, 2);
    // DOOR.SYS gives 38400 and LOCKBAUD 19200; the line runs at the locked speed.
    EXPECT_EQ(fake_line.speed, 19200) << "the locked speed";
    // The line end that starts the screen, the blue background of the status colours,
    // then show_environment's green and its return to the default colours.
    EXPECT_EQ(sent(), "\r\n\x1b[44m\x1b[32;40m\x1b[0m");
    EXPECT_GT(row_of("No Multiplexer Detected"), 0);
    EXPECT_EQ(console_context().output.current_fore, 7);
    EXPECT_EQ(console_context().output.current_back, 0);
}

// The lines of text, each ended the way end_of(line number) says.
std::string with_line_ends(const std::string& lines,
                           const std::function<const char*(int)>& end_of) {
    // Splits at LF and puts the chosen end after each piece. The text must itself end in LF:
    // without one, find returns npos, npos + 1 wraps to 0 and the loop would start over.
    std::string text;
    int number = 0;
    for (std::size_t start = 0; start < lines.size();) {
        const std::size_t stop = lines.find('\n', start);
        // The number is raised before the call, so end_of sees 1 for the first line.
        text += lines.substr(start, stop - start) + end_of(++number);
        start = stop + 1;
    }
    return text;
}

// Windows and DOS editors write CR LF, Linux ones LF, old Macs CR; a file
// edited on several of them mixes the three. Each gives the same call.
TEST_F(DoorStart, ControlFileAndDoorSysReadAlikeWithEveryLineEnd) {
    const std::string control_lines =
        "; the board\nBBSTYPE DOORSYS\nBBSNAME Night Owl BBS\nSYSOPFIRST Ann\nMAXTIME 45\n"
        "LOCKBAUD 19200\nSTATUS OFF\n";
    // Turned to bare LF first, because with_line_ends splits at LF and would otherwise leave the
    // old CR in front of the new line end.
    std::string door_sys_lines = door_sys;
    for (std::size_t at; (at = door_sys_lines.find("\r\n")) != std::string::npos;)
        door_sys_lines.replace(at, 2, "\n");
    const std::pair<const char*, std::function<const char*(int)>> styles[] = {
        {"CR LF", [](int) { return "\r\n"; }},
        {"LF", [](int) { return "\n"; }},
        {"CR", [](int) { return "\r"; }},
        {"mixed", [](int n) { return n % 3 == 0   ? "\r\n"
                                     : n % 3 == 1 ? "\n"
                                                  : "\r"; }},
    };
    for (const auto& [name, end_of] : styles) {
        SCOPED_TRACE(name);
        // Both files are written anew in the style under test; the DOOR.SYS from SetUp has CR LF
        // throughout.
        fakes_install();
        write_file("DOOR.SYS", with_line_ends(door_sys_lines, end_of));
        ASSERT_EQ(start(with_line_ends(control_lines, end_of), {"/D5"}), -1);
        const DoorState& d = door_state;
        EXPECT_EQ(d.drop_file_type, DropFileType::doorsys);
        EXPECT_EQ(d.bbs_name, "Night Owl BBS");
        EXPECT_EQ(d.sysop_first_name, "Ann");
        EXPECT_EQ(d.max_minutes, 45);
        EXPECT_EQ(d.locked_speed, 19200);
        EXPECT_FALSE(d.status_line_on);
        EXPECT_EQ(d.user_first_name, "JOHN");
        EXPECT_EQ(d.user_last_name, "DOE");
        // The caller's speed from DOOR.SYS is kept beside the locked speed and not overwritten by
        // it.
        EXPECT_EQ(d.connect_speed, 38400);
        EXPECT_EQ(d.minutes_left, 45) << "60 minutes left, capped by MAXTIME";
        EXPECT_EQ(d.graphics_mode, 3);
        EXPECT_FALSE(d.local_mode);
        EXPECT_EQ(fake_line.opened_port, 2);
        // The same bytes as with the status line on: STATUS OFF changes nothing the caller
        // receives at the start.
        EXPECT_EQ(sent(), "\r\n\x1b[44m\x1b[32;40m\x1b[0m");
    }
}

TEST_F(DoorStart, FossilShowsTheDriverTextInLightGreen) {
    fake_line.info = "Fake FOSSIL driver rev 5";
    ASSERT_EQ(start(std::string(remote_ctl) + "FOSSIL\r\n", {"/D5"}), -1);
    // One sequence more than without FOSSIL: light green between the green and the reset. It names
    // no background, as black is already set.
    EXPECT_EQ(sent(), "\r\n\x1b[44m\x1b[32;40m\x1b[1;32m\x1b[0m");
    const int row = row_of("No Multiplexer Detected");
    ASSERT_GT(row, 0);
    EXPECT_EQ(screen_row(row + 1), "Fake FOSSIL driver rev 5");
    EXPECT_EQ(local_screen.at(1, row + 1).attr, 0x0A);
}

// A local call has no line, so the driver is not asked for its text, but its row is still written.
// That leaves the cursor two rows below the multiplexer line instead of one.
TEST_F(DoorStart, FossilOnALocalCallShowsAnEmptyLightGreenLine) {
    fake_line.info = "must not be asked";
    ASSERT_EQ(start("FOSSIL\r\n", {"/F"}), -1);
    const int row = row_of("No Multiplexer Detected");
    ASSERT_GT(row, 0);
    EXPECT_EQ(screen_row(row + 1), "");
    EXPECT_EQ(local_screen.cursor_y, row + 2);
    EXPECT_EQ(row_of("must not be asked"), 0);
}

TEST_F(DoorStart, RipOptionCountsOnlyOnALocalCall) {
    ASSERT_EQ(start("", {"/F", "/R"}), -1);
    EXPECT_EQ(door_state.graphics_mode, 5);

    fakes_install();
    ASSERT_EQ(start(remote_ctl, {"/D5", "/R"}), -1);
    EXPECT_EQ(door_state.graphics_mode, 3);
    EXPECT_EQ(sent().substr(0, 2), "\r\n");
}

TEST_F(DoorStart, DosFiveClassNeedsTheNetworkOption) {
    const struct {
        std::vector<std::string> options;
        uint8_t multitasker;
        const char* line;
    } cases[] = {
        {{"/F"}, multitasker_dos5, "Dos 5.0+ Detected"},
        {{"/F", "/W"}, multitasker_dos5_network, "Dos 5.0 with Network Detected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fakes_install();
        // Set after fakes_install, which starts a fresh state, and before start, which settles the
        // class: without /W the network class is lowered to plain DOS 5.
        door_state.multitasker = multitasker_dos5_network; // as detected at program start
        ASSERT_EQ(start("", c.options), -1);
        EXPECT_EQ(door_state.multitasker, c.multitasker);
        EXPECT_GT(row_of(c.line), 0);
    }
}

TEST_F(DoorStart, DesqviewApiIsCheckedOnce) {
    fake_machine_answers.desqview_al = 0x02;
    door_state.multitasker = multitasker_desqview;
    ASSERT_EQ(start("", {"/F"}), -1);
    EXPECT_TRUE(door_state.dv_api_present);
    EXPECT_EQ(fake_machine_calls, "dv pause");
    EXPECT_GT(row_of("DESQview Detected"), 0);
}

// The end code is 0 here too; the 3000 ms pause tells this end from a control file error, which
// waits 2000.
TEST_F(DoorStart, PortThatDoesNotOpenEndsAfterThreeSeconds) {
    fake_line.opens = false;
    EXPECT_EQ(start(remote_ctl, {"/D5"}), 0);
    EXPECT_EQ(fake_line.speed, 19200) << "the speed is set whether or not the port opened";
    EXPECT_EQ(fake_clock.pauses, std::vector<unsigned>{3000});
    EXPECT_EQ(sent(), "") << "the caller receives nothing";
    EXPECT_TRUE(fake_line.closed) << "the shutdown closes the port it counted as open";
    EXPECT_EQ(previous_handler_runs, 1);
    // The start stops before the environment is shown.
    EXPECT_EQ(row_of("No Multiplexer Detected"), 0);
}

// Calls door_open_line directly, so the fields that the files and options would fill are set by
// hand.
TEST_F(DoorStart, PortFailureMessageNamesTheDriver) {
    const struct {
        const char* name;
        bool fossil, digi;
        std::vector<std::string> lines;
    } cases[] = {
        {"FOSSIL",
         true,
         false,
         {"Fossil was not initialized properly! You should change to INTERNAL",
          "communications routines."}},
        {"DigiBoard", false, true, {"DigiDriver was not initialized properly!"}},
        {"built-in", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_install();
        door_state.use_fossil = c.fossil;
        door_state.use_digi = c.digi;
        door_state.com_port = 1;
        door_state.connect_speed = 2400;
        fake_line.opens = false;
        // Puts the empty line on row 5 and the message from row 6 on.
        local_screen.cursor_y = 5;
        try {
            door_open_line();
            ADD_FAILURE() << "went on without a line";
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.code, 0);
        }
        EXPECT_EQ(screen_row(5), "") << "an empty line first";
        // Three rows are compared although the longest message has two, so that a line too many
        // fails as well. The built-in driver expects all three empty.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(screen_row(6 + static_cast<int>(i)), i < c.lines.size() ? c.lines[i] : "");
        // No speed is locked here, so the caller's 2400 is used.
        EXPECT_EQ(fake_line.speed, 2400);
        EXPECT_EQ(fake_clock.pauses, std::vector<unsigned>{3000});
    }
}

TEST_F(DoorStart, ShutdownFlushesClosesAndHandsOn) {
    ASSERT_EQ(start(remote_ctl, {"/D5"}), -1);
    // Sent without a flush, so its presence in fake_line.sent below proves that the shutdown
    // flushed.
    line_send(reinterpret_cast<const uint8_t*>("bye"), 3);
    EXPECT_THROW(program_exit(0), ProgramExit);
    EXPECT_EQ(fake_line.sent, "\r\n\x1b[44m\x1b[32;40m\x1b[0mbye");
    EXPECT_TRUE(fake_line.closed);
    EXPECT_FALSE(door_state.line_open);
    EXPECT_EQ(previous_handler_runs, 1);
    EXPECT_TRUE(line_closed_before_previous) << "the door's handler runs first";

    // Set back by hand: if the second shutdown closed the line again, this would turn true.
    fake_line.closed = false;
    door_shutdown();
    EXPECT_FALSE(fake_line.closed) << "a second shutdown does nothing";
}

// The shutdown still sends what is waiting, but leaves a preset driver's port open.
TEST_F(DoorStart, PresetFossilIsFlushedButNotClosed) {
    ASSERT_EQ(start(std::string(remote_ctl) + "XFOSSIL\r\n", {"/D5"}), -1);
    EXPECT_THROW(program_exit(0), ProgramExit);
    EXPECT_FALSE(fake_line.sent.empty());
    EXPECT_FALSE(fake_line.closed);
}

TEST_F(DoorStart, SetupFailureRunsTheShutdownThenThePreviousHandler) {
    EXPECT_EQ(start("BBSTYPE QBBS\r\n", {}), 0);
    EXPECT_EQ(previous_handler_runs, 1);
    EXPECT_EQ(platform_callbacks.exit_handler, nullptr);
    EXPECT_GT(row_of("ERROR: Invalid parameter"), 0);
}

// A test runs many doors in one process: the end of one must not reach into
// the next (a stalled write of a door whose end has begun is given up at once).
TEST_F(DoorStart, ResetLeavesNothingOfTheDoorBefore) {
    ASSERT_EQ(start(remote_ctl, {"/D5"}), -1);
    // Colours and minutes are moved off their defaults first, so the checks after door_reset
    // cannot pass by chance.
    door_set_colours(14, 4);
    adjust_time(5);
    // Leaves an exit code of 3 behind, which door_reset has to turn back to -1.
    EXPECT_THROW(program_exit(3), ProgramExit);
    door_reset();
    EXPECT_EQ(program_exit_code, -1);
    EXPECT_EQ(platform_callbacks.exit_handler, nullptr);
    EXPECT_FALSE(door_state.line_open);
    EXPECT_EQ(row_of("No Multiplexer Detected"), 0);
    EXPECT_FALSE(supervision_line_stalled());
    // The console starts again from a fresh context: the terminal's default
    // colours and no minutes given.
    EXPECT_EQ(console_context().output.current_fore, 7);
    EXPECT_EQ(console_context().output.current_back, 0);
    EXPECT_EQ(console_context().supervision.time_adjust, 0);
}

// door_line_choice works from a DoorState alone, so no line is opened. The rows show an order of
// choice: a socket, a handed-over descriptor and a connection back each win over the port or
// driver that is also set.
TEST(DoorLine, ChoiceOfTheSettings) {
    const struct {
        const char* name;
        DoorState door;
        LineKind kind;
        LinePortDriver driver;
        std::string device;
        bool keep_speed, preset;
    } cases[] = {
        {"COM1",
         [] {
             // Device numbers start at 0 and COM numbers at 1, so COM1 is ttyS0 and COM4 is ttyS3.
             DoorState d;
             d.com_port = 1;
             return d;
         }(),
         LineKind::tty, LinePortDriver::uart, "/dev/ttyS0", false, false},
        {"COM4 on DIGI",
         [] {
             DoorState d;
             d.com_port = 4;
             d.use_digi = true;
             return d;
         }(),
         LineKind::tty, LinePortDriver::digi, "/dev/ttyS3", true, false},
        {"COMDEVICE",
         [] {
             // A named device replaces the one the port number would give, ttyS1 for COM2.
             DoorState d;
             d.com_port = 2;
             d.com_device = "/dev/ttyUSB0";
             return d;
         }(),
         LineKind::tty, LinePortDriver::uart, "/dev/ttyUSB0", false, false},
        {"no port", DoorState{}, LineKind::tty, LinePortDriver::uart, "", false, false},
        {"FOSSIL",
         [] {
             DoorState d;
             d.com_port = 1;
             d.use_fossil = true;
             return d;
         }(),
         LineKind::stdio, LinePortDriver::fossil, "", false, false},
        {"XFOSSIL",
         [] {
             DoorState d;
             d.use_fossil = d.fossil_preset = true;
             return d;
         }(),
         LineKind::stdio, LinePortDriver::fossil, "", false, true},
        {"socket over FOSSIL",
         [] {
             DoorState d;
             d.use_fossil = true;
             // 0 is a real descriptor: a test for a value above 0 would wrongly fall through to
             // FOSSIL.
             d.socket_fd = 0;
             return d;
         }(),
         LineKind::socket, LinePortDriver::uart, "", false, false},
        {"a tty handed over",
         [] {
             DoorState d;
             d.com_port = 1;
             d.tty_fd = 4;
             return d;
         }(),
         LineKind::tty_fd, LinePortDriver::uart, "", false, false},
        {"connect back over FOSSIL",
         [] {
             DoorState d;
             d.use_fossil = true;
             d.connect_port = 6400;
             return d;
         }(),
         LineKind::connect_back, LinePortDriver::uart, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LineChoice choice = door_line_choice(c.door);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.driver, c.driver);
        EXPECT_EQ(choice.device, c.device);
        EXPECT_EQ(choice.keep_speed, c.keep_speed);
        EXPECT_EQ(choice.preset, c.preset);
    }
    // fd, port and telnet are not columns of the table, so they are checked here.
    DoorState d;
    d.socket_fd = 7;
    d.telnet = false;
    const LineChoice socket = door_line_choice(d);
    EXPECT_EQ(socket.fd, 7);
    EXPECT_FALSE(socket.telnet);
    // telnet is left at its default of true, so the false expected below comes from the choice
    // itself.
    DoorState back;
    back.connect_port = 6400;
    const LineChoice connection = door_line_choice(back);
    EXPECT_EQ(connection.port, 6400);
    EXPECT_FALSE(connection.telnet) << "the BBS's connection is a clean stream";
}

} // namespace

namespace {

// Signals are acted on in a child process, so that the death by a signal and
// the handlers left installed stay out of the test program.
int report_fd = -1;
// Runs in the child and tells the parent through the pipe that it was reached, with 1 if the line
// was already closed and 0 if not. A report that cannot be written ends the child with 97, so it
// does not pass unnoticed.
void report_previous_handler() {
    const char report[2] = {'P', fake_line.closed ? '1' : '0'};
    if (write(report_fd, report, 2) != 2) _exit(97);
}

class DoorSignals : public DoorStart {};

TEST_F(DoorSignals, EachSignalRunsTheShutdownOnceThenItsOwnEnd) {
    const struct {
        const char* name;
        int signal_number;
        // The call that acts on a signal already noted. The handler only marks it as pending; the
        // shutdown runs when the door next reaches a pause, a carrier check or the key wait.
        void (*action_point)();
    } cases[] = {
        {"SIGHUP in a pause", SIGHUP, [] { delay_ms(10); }},
        {"SIGHUP at the carrier check", SIGHUP, [] { (void)line_carrier(); }},
        {"SIGHUP in the key wait", SIGHUP, release_time_slice},
        {"SIGTERM in a pause", SIGTERM, [] { delay_ms(10); }},
        {"SIGTERM at the carrier check", SIGTERM, [] { (void)line_carrier(); }},
        {"SIGINT in the key wait", SIGINT, release_time_slice},
    };
    // Written before the fork, so the children find the files and options ready.
    write_file("VARNEL.CTL", remote_ctl);
    set_options({"/D5"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child keeps only its writing end.
            close(report[0]);
            report_fd = report[1];
            fakes_install();
            // Must come before raise, or the signal's default action would kill the child without
            // any shutdown. The exit handler is set after fakes_install and before door_start,
            // which takes it over.
            signals_install();
            platform_callbacks.exit_handler = report_previous_handler;
            try {
                door_start("VARNEL.CTL");
                raise(c.signal_number);
                // raise returns after the handler has run, so the signal must be pending by now;
                // 98 means that it was not noted.
                if (!signal_pending()) _exit(98);
                c.action_point();
            } catch (const ProgramExit& end) {
                // Adding 40 keeps the door's own end code apart from 97, 98 and 99 and from a
                // plain 0. _exit leaves at once, without running the test program's exit work a
                // second time in the child.
                _exit(40 + end.code);
            }
            _exit(99); // the signal was not acted on
        }
        // The parent gives up its writing end, otherwise read would wait for ever when a child
        // dies without a report.
        close(report[1]);
        char got[8] = {};
        const ssize_t length = read(report[0], got, sizeof got);
        close(report[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A failed read gives -1, which max turns into an empty string, so the comparison fails
        // instead of building a string of a huge length.
        EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(length, 0))), "P1")
            << "the door's shutdown closed the line, then the previous handler ran";
        // SIGHUP ends as a normal exit, 40 + 0. SIGTERM and SIGINT finish as a death by that same
        // signal, so a parent process sees the true cause.
        if (c.signal_number == SIGHUP) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 40) << "a hang-up is lost carrier: exit code 0";
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), c.signal_number);
        }
    }
}

} // namespace
