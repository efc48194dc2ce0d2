// The network link on Windows Sockets against a loopback listener in the test: pieces and their
// pauses, the bounded receive, a printer that hangs up, a port where nothing listens.

#include "WinTestSupport.h"

#include "link/HostAddress.h"
#include "link/NetPort.h"
#include "link/SocketLayer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tarnwell {
namespace {

using testing::RecordingPauser;

// A listener on 127.0.0.1 that takes one connection and collects what arrives on it.
class Listener {
  public:
    Listener() {
        listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        listen(listen_, 1);
    }
    ~Listener() {
        if (client_ != INVALID_SOCKET) closesocket(client_);
        closesocket(listen_);
    }
    void Accept() { client_ = accept(listen_, nullptr, nullptr); }
    // Receives until `count` bytes came or the peer closed.
    std::vector<uint8_t> Receive(size_t count) {
        std::vector<uint8_t> got;
        char buffer[8192];
        while (got.size() < count) {
            const int n = recv(client_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    void Send(const char* text) { send(client_, text, static_cast<int>(strlen(text)), 0); }
    void Hangup() {
        closesocket(client_);
        client_ = INVALID_SOCKET;
    }
    uint16_t port = 0;

  private:
    SOCKET listen_ = INVALID_SOCKET;
    SOCKET client_ = INVALID_SOCKET;
};

class NetPortTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_FALSE(StartSocketLayer()); }

    // The host as the user gave it, read where a link is described.
    void Connect(NetPort& port, const char* host = "127.0.0.1") {
        const auto read = HostFromText(host);
        ASSERT_TRUE(read) << host;
        ASSERT_EQ(port.Configure(NetworkLink{*read, listener.port}), 1);
        ASSERT_EQ(port.Open(), 1) << port.failure().detail;
        listener.Accept();
    }

    Listener listener;
    RecordingPauser pauser;
};

TEST_F(NetPortTest, LargeBlocksGoOutInPiecesWithAPauseAfterEachFullOneButTheLast) {
    NetPort port(LinkContext{&pauser});
    Connect(port);
    std::vector<uint8_t> block(10000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(port.Write(block.data(), 10000), 10000u);
    EXPECT_EQ(listener.Receive(10000), block);
    EXPECT_EQ(pauser.waits, (std::vector<int>{500, 500}));
    pauser.waits.clear();
    EXPECT_EQ(port.Write(block.data(), 4096), 4096u);
    EXPECT_TRUE(pauser.waits.empty());
    // A part of a longer stream pauses after its last full piece too.
    EXPECT_EQ(port.WritePart(block.data(), 4096), 4096u);
    EXPECT_EQ(pauser.waits, std::vector<int>{500});
    EXPECT_EQ(port.Write(block.data(), 0), 0u);
}

TEST_F(NetPortTest, ReadGivesWhatCameAndGivesUpOnASilentPrinter) {
    NetPort port(LinkContext{&pauser});
    Connect(port, "localhost");
    listener.Send("hello");
    uint8_t buffer[16];
    EXPECT_EQ(port.Read(buffer, 16), 5);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buffer, 16), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(port.failure().kind, FailureKind::Timeout);
    EXPECT_GE(waited, NetPort::kReceiveLimit - std::chrono::milliseconds(50));
    listener.Hangup();
    EXPECT_EQ(port.Read(buffer, 16), 0);
    EXPECT_EQ(port.failure().kind, FailureKind::Closed);
}

TEST_F(NetPortTest, NothingListeningFailsToConnect) {
    uint16_t free = 0;
    {
        Listener gone; // bound and released again: nothing listens there now
        free = gone.port;
    }
    NetPort port(LinkContext{&pauser});
    ASSERT_EQ(port.Configure(NetworkLink{Ipv4Address{0x7F000001}, free}), 1);
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.failure().kind, FailureKind::NotReady);
    uint8_t b[4];
    EXPECT_EQ(port.Read(b, 4), -1); // an unconnected link
    port.Configure(NetworkLink{Ipv4Address{0x7F000001}, 0});
    EXPECT_EQ(port.Open(), 0);
}

} // namespace
} // namespace tarnwell
