// The connect-back line against a listening socket of the test on 127.0.0.1:
// the door's bytes arrive unchanged (no telnet), the caller's come back, the
// end of the line ends the connection, and a port nobody listens on does not
// open.
#include "platform/line_connect.h"
#include "tests/support/loopback.h"
#include "platform/line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string read_for(int fd, std::size_t count) {
    std::string got;
    char buffer[256];
    while (got.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(LineConnectBack, ConnectsAndCarriesTheCall) {
    uint16_t port = 0;
    const int listener = listen_loopback(port);
    line_use_driver(line_connect_back(port));
    ASSERT_TRUE(line_open_port(0));
    const int bbs = accept(listener, nullptr, nullptr);
    ASSERT_GE(bbs, 0);
    EXPECT_TRUE(line_carrier());

    // 0xFF goes as it is: there is no telnet on this line.
    const uint8_t sent[] = {'h', 'i', 0xFF, '\r', '\n'};
    line_send(sent, sizeof sent);
    line_flush_output();
    EXPECT_EQ(read_for(bbs, 5), std::string("hi\xff\r\n"));

    // What the BBS forwards as the door connects (the caller's Enter after
    // the door's menu choice) is its own and dropped; later bytes are the
    // caller's.
    ASSERT_EQ(write(bbs, "\r", 1), 1);
    usleep(50 * 1000);
    EXPECT_FALSE(line_byte_ready());
    while (line_settle_ms_left() > 0)
        usleep(10 * 1000);
    ASSERT_EQ(write(bbs, "\xff\x01", 2), 2);
    for (int i = 0; i < 200 && !line_byte_ready(); ++i)
        usleep(5000);
    EXPECT_EQ(line_receive_byte(), 0xFF);
    EXPECT_EQ(line_receive_byte(), 0x01);

    line_close_port();
    char byte;
    EXPECT_EQ(read(bbs, &byte, 1), 0); // the BBS sees the end of the call
    close(bbs);
    close(listener);
    line_use_driver(nullptr);
}

TEST(LineConnectBack, CallerHangingUpIsLostCarrier) {
    uint16_t port = 0;
    const int listener = listen_loopback(port);
    line_use_driver(line_connect_back(port));
    ASSERT_TRUE(line_open_port(0));
    close(accept(listener, nullptr, nullptr));
    bool carrier = true;
    for (int i = 0; i < 200 && carrier; ++i) {
        carrier = line_carrier();
        if (carrier) usleep(5000);
    }
    EXPECT_FALSE(carrier);
    line_close_port();
    close(listener);
    line_use_driver(nullptr);
}

TEST(LineConnectBack, NobodyListeningDoesNotOpen) {
    uint16_t port = 0;
    close(listen_loopback(port)); // the port is free again, with nobody on it
    line_use_driver(line_connect_back(port));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(line_open_port(0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(line_carrier());
    line_close_port();
    line_use_driver(nullptr);
}

} // namespace
