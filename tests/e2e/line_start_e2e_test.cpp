// The caller's line as the door takes it, on every kind of line: the bytes
// the board leaves waiting there or forwards just after the door has started
// (the Enter that chose the door on its menu) are the board's and never end
// the banner; the caller's own Enter later does. Telnet's Enter on a line
// that passes it whole, CR NUL, ends the door after the closing: the NUL
// leaves no key waiting.
#include "tests/support/door_runs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <memory>

namespace {

constexpr char banner_goto[] = "\x1b[21;3f"; // every banner step starts with it
constexpr char closing_words[] = "thanks for calling";

enum class Line { socket, stdio_socket, stdio_pipe, stdio_pty, tty };

struct LineCase {
    const char* name;
    Line line;
};

const LineCase every_line[] = {
    {"the /D socket", Line::socket},
    {"standard I/O on a socket", Line::stdio_socket},
    {"standard I/O on pipes", Line::stdio_pipe},
    {"standard I/O on the board's pty", Line::stdio_pty},
    {"a tty device", Line::tty},
};

// A board with two callers and a run on the line, not yet started.
struct LineRun {
    std::unique_ptr<DoorBoard> board;
    std::unique_ptr<E2eRun> run;

    explicit LineRun(Line line) {
        const DoorLine kind = line == Line::socket || line == Line::tty ? DoorLine::socket
                              : line == Line::stdio_pty                 ? DoorLine::stdio_pty
                                                                        : DoorLine::stdio;
        board = std::make_unique<DoorBoard>(kind);
        std::vector<LastCallEntry> callers = nine_callers();
        callers.resize(2);
        board->log(callers);
        E2eOptions options = board->options();
        if (line == Line::stdio_pipe) options.caller = E2eCaller::stdio_pipe;
        if (line == Line::tty) {
            options.caller = E2eCaller::tty_device;
            options.args.clear();
        }
        run = std::make_unique<E2eRun>(options);
        if (line == Line::tty)
            board->control({"BBSTYPE DOORSYS", "COMDEVICE " + run->caller_device()});
    }
};

bool still_running(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

TEST(LineStartE2e, TheBoardsEnterAtTheStartDoesNotEndTheBannerALaterOneDoes) {
    for (const LineCase& c : every_line) {
        SCOPED_TRACE(c.name);
        LineRun door(c.line);
        E2eRun& run = *door.run;
        // Waiting when the door takes the line, and forwarded just after.
        ASSERT_TRUE(run.send(E2eSide::caller, "\r"));
        run.start();
        ASSERT_TRUE(run.wait_for(
            E2eSide::caller, [](const std::string& got) { return !got.empty(); }, 10000));
        ASSERT_TRUE(run.send(E2eSide::caller, "\r\n"));
        ASSERT_TRUE(run.wait_for_text(E2eSide::caller, banner_goto, 10000))
            << run.received(E2eSide::stderr_pipe);
        EXPECT_FALSE(run.wait_for_text(E2eSide::caller, closing_words, 800))
            << "the board's Enter ended the banner";
        EXPECT_TRUE(still_running(run.pid()));
        ASSERT_TRUE(run.send(E2eSide::caller, "\r"));
        const E2eResult result = run.wait_exit(5000);
        EXPECT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
        EXPECT_NE(result.caller.find(closing_words), std::string::npos);
        EXPECT_TRUE(run.no_process_left());
    }
}

TEST(LineStartE2e, CrNulOnAStandardIoLineEndsTheDoorAfterTheClosing) {
    for (const LineCase& c : every_line) {
        if (c.line == Line::socket || c.line == Line::tty) continue;
        SCOPED_TRACE(c.name);
        LineRun door(c.line);
        E2eRun& run = *door.run;
        run.start();
        ASSERT_TRUE(run.wait_for_text(E2eSide::caller, banner_goto, 10000));
        ASSERT_TRUE(run.send(E2eSide::caller, std::string("\r\0", 2)));
        // The closing takes 1450 ms; the door must not wait for one more key.
        const E2eResult result = run.wait_exit(4000);
        EXPECT_FALSE(result.timed_out) << "the NUL was taken for a key";
        EXPECT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
        EXPECT_NE(result.caller.find(closing_words), std::string::npos);
        EXPECT_TRUE(run.no_process_left());
    }
}

} // namespace
