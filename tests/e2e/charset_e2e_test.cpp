// CHARSET AUTO with the real door on a socket: a terminal that answers the
// door's question as a UTF-8 terminal gets UTF-8 (a board's Polish caller
// whole), one that answers as a CP437 terminal gets CP437 with look-alikes,
// one that never answers gets CP437 after the wait; the answer is never a
// key, and the screen shows nothing of the question.
#include "tests/support/answering_terminal.h"
#include "tests/support/door_runs.h"
#include "tests/support/file_bytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* name_utf8 = "\u0141ukasz \u017burawski";
constexpr const char* place_utf8 = "\u0141\u00f3d\u017a-Ba\u0142uty";

// A Mystic callers.dat of one call, its texts as the board writes them.
std::string mystic_call(const std::string& handle, const std::string& city) {
    std::string record(896, '\0');
    const uint32_t when = (46u << 25) | (1u << 21) | (4u << 16) | (21u << 11) | (7u << 5);
    std::memcpy(record.data(), &when, 4); // 2026-01-04 21:07
    record[72] = 2;
    record[77] = static_cast<char>(handle.size());
    record.replace(78, handle.size(), handle);
    record[108] = static_cast<char>(city.size());
    record.replace(109, city.size(), city);
    return record;
}

struct CharsetCall {
    DoorBoard board;
    explicit CharsetCall(const std::vector<std::string>& charset_lines) {
        std::filesystem::create_directories(board.path("data"));
        board.file("data/callers.dat", mystic_call(name_utf8, place_utf8));
        std::vector<std::string> control = {"BBSTYPE DOORSYS", "CALLERS MYSTIC data",
                                            "LOGFILE " + board.path("door.log")};
        control.insert(control.end(), charset_lines.begin(), charset_lines.end());
        board.control(control);
    }
};

struct Seen {
    std::string row;      // the caller's row 8 in UTF-8
    std::string question; // what the door sent before the title frame
    int exit_code = -1;
    double frame_ms = 0; // from the start to the title frame on the caller's screen
};

// The call up to the caller's row, then Enter to the end.
Seen call(const CharsetCall& c, TerminalKind kind, std::vector<std::string> args = {}) {
    E2eRun run(c.board.options(std::move(args)));
    AnsweringTerminal terminal(run, kind);
    const auto start = std::chrono::steady_clock::now();
    run.start();
    Seen seen;
    EXPECT_TRUE(terminal.wait_for([](const VtermHarness& s) {
        return s.utf8_text(1, 2, screen_columns).find("The Last Callers") != std::string::npos;
    })) << terminal.screen().dump();
    seen.frame_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(terminal.wait_for_row_text(8, "21:07")) << terminal.screen().dump();
    seen.row = terminal.screen().utf8_text(1, 8, screen_columns);
    const std::string& received = run.received(E2eSide::caller);
    seen.question = received.substr(0, received.find("\x1b[2J"));
    // The banner runs a while, and the closing has not begun (its first
    // byte clears the screen): the door has taken no key, the answer neither,
    // even one that came late.
    const auto banner = std::chrono::steady_clock::now();
    terminal.wait_for([&](const VtermHarness&) {
        return std::chrono::steady_clock::now() - banner >
               std::chrono::milliseconds(kind == TerminalKind::late_cp437 ? 1500 : 300);
    });
    std::size_t clears = 0;
    for (std::size_t at = received.find("\x1b[2J"); at != std::string::npos;
         at = received.find("\x1b[2J", at + 1))
        ++clears;
    EXPECT_EQ(clears, 1u) << "the banner ended before the caller's key";
    if (kind == TerminalKind::late_cp437) {
        EXPECT_NE(terminal.answered(), "") << "the late answer went";
    }
    e2e_past_line_settle(run);
    run.send(E2eSide::caller, "\r");
    const E2eResult result = run.wait_exit();
    seen.exit_code = result.exit_code;
    return seen;
}

TEST(CharsetE2e, EachTerminalGetsItsOwnCharactersWithoutU) {
    const struct {
        const char* what;
        TerminalKind kind;
        const char* name;
        const char* place;
        const char* log;
    } cases[] = {
        {"UTF-8", TerminalKind::utf8, name_utf8, place_utf8, "its terminal answered: UTF-8"},
        {"CP437", TerminalKind::cp437, "Lukasz Zurawski", "L\u00f3dz-Baluty",
         "its terminal answered: CP437"},
        {"silent", TerminalKind::silent_cp437, "Lukasz Zurawski", "L\u00f3dz-Baluty",
         "its terminal did not answer: CP437"},
        {"late", TerminalKind::late_cp437, "Lukasz Zurawski", "L\u00f3dz-Baluty",
         "its terminal did not answer: CP437"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CharsetCall board({"CHARSET AUTO"});
        const Seen seen = call(board, c.kind);
        EXPECT_NE(seen.row.find(std::string("  ") + c.name + " "), std::string::npos) << seen.row;
        EXPECT_NE(seen.row.find(std::string(c.place) + " "), std::string::npos) << seen.row;
        EXPECT_EQ(seen.exit_code, 0) << "the answer was taken for the Enter";
        EXPECT_NE(seen.question.find("\x1b[6n"), std::string::npos);
        EXPECT_NE(file_bytes(board.board.path("door.log")).find(c.log), std::string::npos)
            << file_bytes(board.board.path("door.log"));
        // The question's letter is wiped before the frame.
        EXPECT_NE(seen.question.find("\r\x1b[K"), std::string::npos);
        if (c.kind == TerminalKind::silent_cp437 || c.kind == TerminalKind::late_cp437) {
            EXPECT_GE(seen.frame_ms, 1000) << "the door waits for an answer";
        }
    }
}

// Without CHARSET the caller's stream is what it always was: no question.
// /U is the board's word, and CHARSET CP437 or UTF8 fix the characters: the
// door asks nothing either.
TEST(CharsetE2e, NoQuestionWithoutAutoOrWhenTheBoardSays) {
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> args;
        TerminalKind kind;
        const char* name;
    } cases[] = {
        {"no CHARSET", {}, {}, TerminalKind::cp437, "Lukasz Zurawski"},
        {"CHARSET AUTO and /U", {"CHARSET AUTO"}, {"/U"}, TerminalKind::utf8, name_utf8},
        {"CHARSET UTF8", {"CHARSET UTF8"}, {}, TerminalKind::utf8, name_utf8},
        {"CHARSET CP437", {"CHARSET CP437"}, {}, TerminalKind::cp437, "Lukasz Zurawski"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CharsetCall board(c.lines);
        const Seen seen = call(board, c.kind, c.args);
        EXPECT_NE(seen.row.find(std::string("  ") + c.name + " "), std::string::npos) << seen.row;
        EXPECT_EQ(seen.question.find("\x1b[6n"), std::string::npos);
        EXPECT_EQ(seen.exit_code, 0);
    }
}

} // namespace
