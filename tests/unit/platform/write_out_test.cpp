// The write loop under every writer: what it leaves in the bytes and why it
// stops, on a socket pair whose far end reads nothing or has gone.
#include "platform/write_out.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct SocketPair {
    int near = -1, far = -1;
    SocketPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            near = fds[0];
            far = fds[1];
        }
    }
    ~SocketPair() {
        if (near >= 0) close(near);
        if (far >= 0) close(far);
    }
    std::string read_all() {
        std::string got;
        char buffer[4096];
        ssize_t n;
        while ((n = recv(far, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        return got;
    }
};

int give_ups = 0;
bool count_give_up() {
    ++give_ups;
    return true;
}

TEST(WriteOut, WritesEveryByteAndLeavesNothing) {
    SocketPair pair;
    for (bool socket : {false, true}) {
        std::string_view bytes = "caller bytes\r\n";
        EXPECT_EQ(write_out(pair.near, bytes, socket, nullptr), 0);
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(pair.read_all(), "caller bytes\r\n");
    }
}

TEST(WriteOut, AFullSocketStopsWithTheRestLeftAndAskedGivesUpAfterTheShortWrite) {
    SocketPair pair;
    const std::string big(8 * 1024 * 1024, 'x');
    std::string_view bytes = big;
    EXPECT_EQ(write_out(pair.near, bytes, true, nullptr), EAGAIN);
    EXPECT_FALSE(bytes.empty());
    EXPECT_LT(bytes.size(), big.size());
    const std::size_t written = big.size() - bytes.size();
    EXPECT_EQ(pair.read_all().size(), written);

    // A give_up that says yes after the first short write ends the loop there.
    give_ups = 0;
    std::string_view again = big;
    EXPECT_EQ(write_out(pair.near, again, true, count_give_up), EINTR);
    EXPECT_EQ(give_ups, 1);
    EXPECT_LT(again.size(), big.size());
}

TEST(WriteOut, APeerThatHasGoneIsTheWritesError) {
    SocketPair pair;
    close(pair.far);
    pair.far = -1;
    std::string_view bytes = "lost";
    EXPECT_EQ(write_out(pair.near, bytes, true, nullptr), EPIPE);
    EXPECT_EQ(bytes, "lost");
}

} // namespace
