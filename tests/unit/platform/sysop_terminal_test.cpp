// The sysop's terminal on a real pty: what it is sent shows the local screen,
// its mode is given back as it was found, and a terminal that has gone or
// stopped reading never holds the door up.
#include "platform/sysop_terminal.h"
#include "tests/support/vterm_harness.h"
#include "platform/pure/local_screen.h"
#include "platform/pure/terminal_render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <random>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// The terminal emulator's side of the pty: a thread that reads all it is
// sent, as a terminal does, unless the test stops it.
class PtyReader {
  public:
    PtyReader(int master, int slave) : master_(master), slave_(slave), thread_([this] { run(); }) {}
    // The flag has to be set before the join. The loop sees it within a few milliseconds, as
    // neither its poll nor its sleep lasts longer than 5 ms.
    ~PtyReader() {
        done_ = true;
        thread_.join();
    }
    void pause(bool paused) { paused_ = paused; }
    // All that has been written to the pty so far: a marker written after it
    // comes out behind it (ENQ bytes, which the code under test never sends).
    std::string take() {
        // Don't call this while the reader is paused: the marker then stays in the pty and the
        // wait runs out.
        static constexpr std::string_view marker = "\x05\x05\x05";
        EXPECT_EQ(write(slave_, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
        for (int wait = 0; wait < 5000; ++wait) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // The search covers all the collected bytes each time, so a marker split over two
                // reads is still found once its rest arrives.
                std::size_t at = bytes_.find(marker);
                if (at != std::string::npos) {
                    std::string before = bytes_.substr(0, at);
                    // The marker goes too, so the next call starts with the first byte sent after
                    // it.
                    bytes_.erase(0, at + marker.size());
                    return before;
                }
            }
            // The lock is released before this sleep; otherwise the reader could not append what
            // is being waited for.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the pty gave back nothing for 5 seconds";
        return {};
    }

  private:
    void run() {
        char buffer[4096];
        while (!done_) {
            if (paused_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            pollfd p{master_, POLLIN, 0};
            // The short timeout brings the loop back to done_ and paused_ even when the terminal
            // is sent nothing.
            if (poll(&p, 1, 5) <= 0) continue;
            ssize_t n = read(master_, buffer, sizeof buffer);
            std::lock_guard<std::mutex> lock(mutex_);
            if (n > 0) bytes_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Both descriptors are borrowed: the fixture closes them, and only after this reader's thread
    // has ended.
    int master_;
    int slave_;
    // The test's thread sets these two flags while the reader's thread polls them, without the
    // mutex.
    std::atomic<bool> done_{false};
    std::atomic<bool> paused_{false};
    std::mutex mutex_;
    std::string bytes_;
    // Declared last because members are built in this order: run() starts at once and uses the
    // flags, the mutex and the bytes above.
    std::thread thread_;
};

// Gives each test a fresh 25 by 80 pty with a reader on its master side. The code under test gets
// the slave, and local_screen, a global, is the picture it draws.
class SysopTerminal : public ::testing::Test {
  protected:
    int master = -1, slave = -1;
    termios before{};
    std::unique_ptr<PtyReader> reader;

    void SetUp() override {
        local_screen_reset(local_screen);
        winsize size{25, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        // Taken before the door touches the terminal, as the mode that must be found again after
        // the restore.
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        reader = std::make_unique<PtyReader>(master, slave);
    }
    void TearDown() override {
        // The restore comes first, while the reader can still drain what it sends. The reader then
        // stops before its master is closed. After a test's own restore or a hang_up() these steps
        // find nothing left to do.
        sysop_terminal_restore();
        reader.reset();
        if (master >= 0) close(master);
        close(slave);
        local_screen_reset(local_screen);
    }
    // Closing the only master hangs up the slave, so later writes to it fail. The reader is gone
    // afterwards, so received() must not be called any more.
    void hang_up() {
        reader.reset();
        close(master);
        master = -1;
    }

    // Everything the terminal has been sent since the last call.
    std::string received() { return reader->take(); }
};

// The same seed gives the same picture on every run. Characters and attributes take any value from
// 0 to 255, control codes included, and the cursor is counted from 1.
void paint_something(LocalScreen& s, int seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    for (auto& row : s.cells)
        for (auto& cell : row)
            cell = {static_cast<uint8_t>(rng() % 256), static_cast<uint8_t>(rng() % 256)};
    s.cursor_x = static_cast<int>(rng() % 80) + 1;
    s.cursor_y = static_cast<int>(rng() % 25) + 1;
    // The cells and the cursor were set directly, past the screen's own write calls, so the change
    // is announced here.
    local_screen_touch(s);
}

TEST_F(SysopTerminal, NotATerminalIsNotTaken) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    EXPECT_FALSE(sysop_terminal_open(pipe_fds[0], pipe_fds[1]));
    EXPECT_FALSE(sysop_terminal_present());
    EXPECT_EQ(sysop_terminal_input_fd(), -1);
    sysop_terminal_refresh();
    sysop_terminal_restore();
    // The pipe's write end is still open, so poll can't report a hang-up: 0 means that the pipe is
    // empty.
    pollfd p{pipe_fds[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing was written";
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

TEST_F(SysopTerminal, ShowsTheModelAndGivesTheTerminalBack) {
    // Written before the terminal is opened: the open itself must draw it, as no refresh comes
    // before the first check.
    local_screen_write(local_screen, "Varnel \x1e\x1f");
    ASSERT_TRUE(sysop_terminal_open(slave, slave));
    EXPECT_TRUE(sysop_terminal_present());
    EXPECT_EQ(sysop_terminal_input_fd(), slave);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    // Keys arrive singly, unechoed and without raising signals; with OPOST off the kernel doesn't
    // rewrite line ends in the output.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);

    // One emulator lives through the whole test, so a frame that sends only differences is checked
    // on top of the earlier ones.
    VtermHarness sysop;
    std::string first = received();
    EXPECT_EQ(first.rfind(terminal_take_sequence, 0), 0u) << "autowrap off and a clear come first";
    sysop.feed_utf8(first);
    EXPECT_EQ(vterm_compare(sysop, local_screen, 1, 25, CellCompare::exact), "");

    for (int frame = 1; frame <= 5; ++frame) {
        SCOPED_TRACE(frame);
        paint_something(local_screen, frame);
        // Odd frames hide the cursor and even ones show it. The bell counter goes up by one each
        // time, so after frame 3 the emulator must have rung three times.
        local_screen.cursor_shape = frame % 2 ? CursorShape::hidden : CursorShape::underline;
        ++local_screen.bells;
        sysop_terminal_refresh();
        sysop.feed_utf8(received());
        EXPECT_EQ(vterm_compare(sysop, local_screen, 1, 25, CellCompare::exact), "");
        EXPECT_EQ(sysop.cursor_x(), local_screen.cursor_x);
        EXPECT_EQ(sysop.cursor_y(), local_screen.cursor_y);
        EXPECT_EQ(sysop.modes().cursor_visible, frame % 2 == 0);
        EXPECT_EQ(sysop.modes().bells, static_cast<unsigned>(frame));
    }
    sysop_terminal_refresh();
    EXPECT_EQ(received(), "") << "an unchanged picture sends nothing";

    // The last picture drawn before the exit reaches the sysop too.
    local_screen_goto(local_screen, 1, 24);
    local_screen_write(local_screen, "Carrier lost.");
    // No refresh was made after the write, so the restore has to send this text itself. It stood
    // in row 24, and the closing line end moves it to row 23.
    sysop_terminal_restore();
    std::string last = received();
    // Checked first because the subtraction below would wrap around on a shorter string.
    ASSERT_GE(last.size(), terminal_give_back_sequence.size());
    EXPECT_EQ(last.substr(last.size() - terminal_give_back_sequence.size()),
              terminal_give_back_sequence);
    sysop.feed_utf8(last);
    EXPECT_TRUE(sysop.modes().cursor_visible);
    EXPECT_EQ(sysop.cursor_y(), 25);
    EXPECT_EQ(sysop.cursor_x(), 1);
    EXPECT_EQ(sysop.cell(1, 23).ch, 'C')
        << "the line end below row 25 scrolled the picture up by one";

    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_FALSE(sysop_terminal_present());
    EXPECT_EQ(sysop_terminal_input_fd(), -1);

    sysop_terminal_restore(); // a second time changes nothing
    sysop_terminal_refresh();
    EXPECT_EQ(received(), "");
}

TEST_F(SysopTerminal, RedrawSendsTheWholePictureAgain) {
    ASSERT_TRUE(sysop_terminal_open(slave, slave));
    // Throws away the opening picture, so that what is read later comes from the redraw alone.
    received();
    sysop_terminal_redraw();
    sysop_terminal_refresh();
    VtermHarness sysop;
    // This new emulator stands for a screen that something else has written over. An update with
    // only the differences would leave the junk standing.
    sysop.feed_utf8("\x1b[?7l");
    for (int y = 1; y <= 25; ++y)
        sysop.feed_utf8("\x1b[" + std::to_string(y) + "Hjunk junk junk");
    sysop.feed_utf8(received());
    EXPECT_EQ(vterm_compare(sysop, local_screen, 1, 25, CellCompare::exact), "");
}

TEST_F(SysopTerminal, AGoneTerminalIsDroppedWithoutHanging) {
    ASSERT_TRUE(sysop_terminal_open(slave, slave));
    received();
    hang_up();
    // The time covers the refresh that meets the hang-up, one more after the drop, and the
    // restore.
    auto start = std::chrono::steady_clock::now();
    paint_something(local_screen, 1);
    sysop_terminal_refresh();
    EXPECT_FALSE(sysop_terminal_present());
    EXPECT_EQ(sysop_terminal_input_fd(), -1);
    paint_something(local_screen, 2);
    sysop_terminal_refresh();
    sysop_terminal_restore();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(SysopTerminal, ATerminalThatStopsReadingLosesFramesButNotTheDoor) {
    ASSERT_TRUE(sysop_terminal_open(slave, slave));
    VtermHarness sysop;
    sysop.feed_utf8(received());
    // The terminal reads nothing: the pty fills and frames are cut off.
    reader->pause(true);
    auto start = std::chrono::steady_clock::now();
    // Each frame changes nearly all of the 2000 cells, so the unread pty soon fills. The bound
    // allows 62.5 ms a frame on average, too little if every frame had to wait long.
    for (int frame = 1; frame <= 40; ++frame) {
        paint_something(local_screen, frame);
        sysop_terminal_refresh();
    }
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(2500)) << "one frame waits, the rest are skipped";
    // A slow terminal is not a gone one: it must still be held after the lost frames.
    EXPECT_TRUE(sysop_terminal_present());
    // The terminal reads again: the next frame draws everything, after
    // whatever was cut off.
    reader->pause(false);
    // The backlog goes into the same emulator, even if it breaks off inside a sequence, so the
    // next frame has to put right whatever that left.
    sysop.feed_utf8(received());
    // Seed 99 was not among the 40 above, so this picture differs from the last one painted.
    paint_something(local_screen, 99);
    sysop_terminal_refresh();
    sysop.feed_utf8(received());
    EXPECT_EQ(vterm_compare(sysop, local_screen, 1, 25, CellCompare::exact), "");
    EXPECT_EQ(sysop.cursor_x(), local_screen.cursor_x);
    EXPECT_EQ(sysop.cursor_y(), local_screen.cursor_y);
}

} // namespace
