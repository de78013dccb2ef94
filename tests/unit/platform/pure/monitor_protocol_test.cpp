// The monitor's pure parts: the socket's path, the door's messages found in
// its stream however the reads cut it, the redraw request among the keys,
// and the viewer's command line and last line.
#include "platform/pure/monitor_protocol.h"
#include "tests/support/e2e_runner.h"
#include "monitor_viewer/monitor_viewer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

TEST(MonitorProtocol, SocketPath) {
    // Each case pairs a directory and node number with the full path wanted. An empty result means
    // there is no usable path.
    struct Case {
        const char* dir;
        int node;
        const char* path;
    };
    const Case cases[] = {
        {"/run/varnel", 1, "/run/varnel/varnel-node1.sock"},
        {"/run/varnel/", 12, "/run/varnel/varnel-node12.sock"},
        {"/run/varnel///", 255, "/run/varnel/varnel-node255.sock"},
        {"/", 3, "/varnel-node3.sock"},
        {"nodes", 0, "nodes/varnel-node0.sock"},
        {"", 1, ""},
    };
    // Trailing slashes are dropped before the name is joined, so "/run/varnel///" gives one
    // separator and "/" alone still gives "/varnel-node3.sock". A relative directory stays
    // relative, and an empty one gives no path at all rather than one in the root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(monitor_socket_path(c.dir, c.node), c.path);
    }
    // sun_path has room for 107 bytes and the terminating zero.
    const std::string suffix = "/varnel-node1.sock";
    // The suffix is 18 bytes, so 89 letters make exactly 107 and are accepted. One letter more
    // makes 108 and must give an empty path, not a shortened one that would name another socket.
    const std::string fits(107 - suffix.size(), 'd');
    EXPECT_EQ(monitor_socket_path(fits, 1), fits + suffix);
    EXPECT_EQ(monitor_socket_path(fits + "d", 1), "");
}

// The stream cut after every byte gives what it gives in one piece.
void scan_in_pieces(std::string_view stream, std::size_t piece, std::string& terminal,
                    std::vector<std::string>& messages) {
    // One scanner serves the whole stream, since a message cut between two reads can only be
    // recognised from what the scanner kept. Both outputs gather over all the calls.
    MonitorScanner scanner;
    // The piece must not be zero, or the loop would never advance. The last substr may be shorter
    // than a piece.
    for (std::size_t at = 0; at < stream.size(); at += piece)
        monitor_scan(scanner, stream.substr(at, piece), terminal, messages);
}

TEST(MonitorProtocol, ScannerTakesTheMessagesOutOfTheStream) {
    struct Case {
        const char* name;
        std::string stream;
        std::string terminal;
        std::vector<std::string> messages;
    };
    // Only a complete message leaves the stream. Whatever merely begins like one must come out
    // byte for byte, also when it never ends, as the overlong case shows.
    const Case cases[] = {
        {"frame, then the end",
         "\x1b[1;1H\xe2\x96\xb2" + monitor_end_message(0, 0),
         "\x1b[1;1H\xe2\x96\xb2",
         {"end:exit=0"}},
        {"a signal", "x" + monitor_end_message(-1, 15), "x", {"end:signal=15"}},
        {"unknown end", monitor_end_message(-1, 0), "", {"end"}},
        {"refusal", monitor_refused_message("busy"), "", {"refused:busy"}},
        {"ESC ESC then a message",
         "\x1b\x1b" + monitor_refused_message("user") + "z",
         "\x1b\x1b"
         "z",
         {"refused:user"}},
        {"another APC string passes", "\x1b_other\x1b\\A", "\x1b_other\x1b\\A", {}},
        {"ESC inside it is no message", "\x1b_varnel:e\x1b[0m", "\x1b_varnel:e\x1b[0m", {}},
        {"an overlong one passes",
         "\x1b_varnel:" + std::string(200, 'x'),
         "\x1b_varnel:" + std::string(200, 'x'),
         {}},
    };
    for (const Case& c : cases) {
        // The size plus one feeds the stream whole. Pieces of one byte split it at every place,
        // and pieces of three put the cuts inside the introducer, the text and the terminator at
        // varying offsets.
        for (std::size_t piece : {c.stream.size() + 1, std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            std::string terminal;
            std::vector<std::string> messages;
            scan_in_pieces(c.stream, piece, terminal, messages);
            EXPECT_EQ(terminal, c.terminal);
            EXPECT_EQ(messages, c.messages);
        }
    }
}

TEST(MonitorProtocol, MessagesReadBack) {
    using Kind = MonitorMessage::Kind;
    struct Case {
        const char* text;
        Kind kind;
        int exit_code;
        int signal_number;
        const char* reason;
    };
    // An exit code of -1 and a signal of 0 mean "not given". That is why "end:signal=0" is unknown
    // rather than an end, and why a negative or half-numeric exit code is refused whole.
    const Case cases[] = {
        {"end:exit=0", Kind::end, 0, 0, ""},
        {"end:exit=104", Kind::end, 104, 0, ""},
        {"end:signal=15", Kind::end, -1, 15, ""},
        {"end", Kind::end, -1, 0, ""},
        {"refused:busy", Kind::refused, -1, 0, "busy"},
        {"refused:user", Kind::refused, -1, 0, "user"},
        {"end:exit=", Kind::unknown, -1, 0, ""},
        {"end:exit=-3", Kind::unknown, -1, 0, ""},
        {"end:exit=7x", Kind::unknown, -1, 0, ""},
        {"end:signal=0", Kind::unknown, -1, 0, ""},
        {"hello", Kind::unknown, -1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MonitorMessage m = monitor_parse_message(c.text);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.exit_code, c.exit_code);
        EXPECT_EQ(m.signal_number, c.signal_number);
        EXPECT_EQ(m.reason, c.reason);
    }
}

TEST(MonitorProtocol, RedrawRequestIsFoundAmongTheKeys) {
    // The request stands here twice: once straight after a broken-off sequence and a lone ESC,
    // once straight after ESC O P. A failed match must therefore not swallow the byte that starts
    // the next one.
    const std::string keys = std::string("ab\x1b[?77") + "\x1b" +
                             std::string(monitor_redraw_request) + "\x1bOP" +
                             std::string(monitor_redraw_request);
    MonitorRequestMatcher matcher;
    int found = 0;
    for (char c : keys)
        found += monitor_request_feed(matcher, c) ? 1 : 0;
    EXPECT_EQ(found, 2);
}

// Builds a main-style argument list. The pointers in argv lead into the strings of args, so a copy
// of this struct would still point at the original's strings.
struct ViewerArgs {
    std::vector<std::string> args;
    std::vector<char*> argv;
    explicit ViewerArgs(std::vector<std::string> a) : args(std::move(a)) {
        for (std::string& s : args)
            argv.push_back(s.data());
        // The closing null is there as in main's argv, but argc leaves it out.
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(args.size()); }
};

TEST(MonitorViewer, CommandLine) {
    E2eTempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string socket; // empty: an error
    };
    // A directory gets the node's socket name, with node 1 when none is given, while
    // "/run/door.sock" is used as it stands. The option may come before or after the path.
    const Case cases[] = {
        {{"varnel", "--monitor", dir.path}, dir.path + "/varnel-node1.sock"},
        {{"varnel", "--monitor", dir.path, "--node", "7"}, dir.path + "/varnel-node7.sock"},
        {{"varnel", "--monitor", "--node", "7", dir.path}, dir.path + "/varnel-node7.sock"},
        {{"varnel", "--monitor", "/run/door.sock"}, "/run/door.sock"},
        {{"varnel", "--monitor", "/run/door.sock", "--node", "2"}, ""}, // --node needs a directory
        {{"varnel", "--monitor", dir.path, "--node", "256"}, ""},
        {{"varnel", "--monitor", dir.path, "--node", "x"}, ""},
        {{"varnel", "--monitor", dir.path, "--node"}, ""},
        {{"varnel", "--monitor"}, ""},
        {{"varnel", "--monitor", "a", "b"}, ""},
    };
    for (const Case& c : cases) {
        ViewerArgs a(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string error;
        // Wrong arguments still count as a call for the viewer; it is the socket lookup that
        // rejects them.
        EXPECT_TRUE(monitor_viewer_wanted(a.argc(), a.argv.data()));
        EXPECT_EQ(monitor_viewer_socket(a.argc(), a.argv.data(), error), c.socket);
        // The error text and the socket exclude each other: exactly one of them is filled.
        EXPECT_EQ(error.empty(), !c.socket.empty()) << error;
    }
    // With another argument ahead of it, --monitor does not start the viewer.
    ViewerArgs door({"varnel", "/L", "--monitor"});
    EXPECT_FALSE(monitor_viewer_wanted(door.argc(), door.argv.data()));
}

TEST(MonitorViewer, EndText) {
    EXPECT_EQ(monitor_viewer_end_text(0, 0), "Door ended (exit code 0).");
    EXPECT_EQ(monitor_viewer_end_text(2, 0), "Door ended (exit code 2).");
    EXPECT_EQ(monitor_viewer_end_text(-1, 0), "Door ended.");
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning and leaves the rest of the text open.
    EXPECT_EQ(monitor_viewer_end_text(-1, SIGTERM).rfind("Door ended (signal 15", 0), 0u);
}

} // namespace
