/*
 * Runs NetPort against real loopback sockets, with a small server in the same process playing the
 * printer. A test typically opens a Peer on a port picked by the system, passes that port to a
 * NetFixture, and compares what NetPort returns or reports with what the peer received or did.
 * Pauses go to a recorder whose hook lets a test act between two pieces of a write. The peer works
 * on its own thread, so a test waits for accepted before it sends from the peer, and calls Settled
 * before it compares byte counts.
 */
#include "link/NetPort.h"
#include "link/HostAddress.h"
#include "protocol/Conversations.h"
#include "util/Messages.h"

#include "Recorders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tarnwell {
namespace {

using namespace std::chrono_literals;
using testing::RecordingPauser;

// Keeps the messages in the order they were shown, so that a test can check which came first.
struct Messages final : MessageSink {
    void ShowMessage(const Message& m) override { shown.push_back(m); }
    std::vector<Message> shown;
};

// A loopback peer (IPv4 or IPv6) that accepts one connection and counts what it receives; with
// `hangUp` it closes each connection as soon as it has accepted it.
class Peer {
  public:
    explicit Peer(int family = AF_INET, bool hangUp = false, uint32_t v4 = INADDR_LOOPBACK)
        : family_(family), v4_(v4) {
        listen_ = ::socket(family, SOCK_STREAM, 0);
        sockaddr_storage a{};
        // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
        socklen_t len = Loopback(a, 0);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), len);
        ::listen(listen_, 1);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port = family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                  : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
        // Started last, since the thread uses listen_ at once. A client may connect as soon as the
        // constructor returns, even before accept is called, because the socket is already
        // listening.
        thread_ = std::thread([this, hangUp] {
            conn_ = ::accept(listen_, nullptr, nullptr);
            // Set after conn_ is stored: conn_ is a plain int, and a test that has seen accepted
            // turn true may then use it from its own thread.
            accepted = true;
            if (hangUp) {
                ::close(conn_);
                conn_ = -1;
                return;
            }
            uint8_t buf[65536];
            for (;;) {
                // A bare recv would block while the client is quiet and never notice stop. As stop
                // is looked at only when nothing is waiting, bytes that have already arrived are
                // still counted.
                pollfd p{conn_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) {
                    if (stop) break;
                    continue;
                }
                const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
                if (n <= 0) break;
                received += static_cast<size_t>(n);
            }
        });
    }
    ~Peer() {
        stop = true;
        if (!accepted) {
            // Unblock accept with a connection of our own.
            const int fd = ::socket(family_, SOCK_STREAM, 0);
            sockaddr_storage a{};
            const socklen_t len = Loopback(a, port);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), len);
            ::close(fd);
        }
        // After Reset the thread is already joined. Otherwise the join must come before the
        // closes, because the thread uses both sockets.
        if (thread_.joinable()) thread_.join();
        if (conn_ >= 0) ::close(conn_);
        ::close(listen_);
    }
    // Everything sent so far has arrived once the count stops growing.
    size_t Settled() {
        // Waits at least five rounds of 10 ms, even if the count stands still, as the first bytes
        // may still be on their way, and at most 100 rounds, about a second.
        size_t last = received;
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(10ms);
            if (received == last && i > 3) break;
            last = received;
        }
        return received;
    }
    // Needs accepted to be true; conn_ is -1 before that.
    void Send(const std::vector<uint8_t>& bytes) { ::send(conn_, bytes.data(), bytes.size(), 0); }
    // Drops the connection the way a printer losing power does: with a reset.
    void Reset() {
        // The thread still polls conn_, so it has to end before the close. Call this only after a
        // connection was accepted: stop does not wake a waiting accept, and the join would not
        // return.
        stop = true;
        thread_.join();
        // Linger switched on with a time of 0 makes close drop the connection with a reset instead
        // of the usual orderly end.
        linger l{1, 0};
        ::setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(conn_);
        // Keeps the destructor from closing the same descriptor number a second time.
        conn_ = -1;
    }
    // Ends the sending direction only: the client reads 0, while the connection stays open for the
    // destructor to close.
    void CloseNow() { ::shutdown(conn_, SHUT_WR); }

    // Returns the length of the form it filled in, which bind and connect need to match the
    // family. v4_ is in host order: htonl turns 0x7F00000A into the bytes 127, 0, 0, 10.
    socklen_t Loopback(sockaddr_storage& a, uint16_t p) const {
        if (family_ == AF_INET6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            v6->sin6_port = htons(p);
            return sizeof *v6;
        }
        auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(v4_);
        v4->sin_port = htons(p);
        return sizeof *v4;
    }

    int family_;
    uint32_t v4_;
    uint16_t port = 0;
    std::atomic<size_t> received{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> accepted{false};

  private:
    int listen_ = -1;
    int conn_ = -1;
    std::thread thread_;
};

struct NetFixture {
    // The host as the user gave it, read where a link is described.
    NetFixture(uint16_t port, const char* host = "127.0.0.1") : net(LinkContext{&pauser}) {
        const auto read = HostFromText(host);
        EXPECT_TRUE(read) << host;
        // EXPECT_TRUE records a refused host but does not leave the constructor, so value_or keeps
        // the empty optional from being dereferenced.
        net.Configure(NetworkLink{read.value_or(NetworkHost{}), port});
    }
    // Declared before net, which is given its address: it is made first and destroyed after net.
    RecordingPauser pauser;
    Messages messages;
    NetPort net;
};

TEST(NetPort, LargeWriteGoesOutIn4096BytePiecesWithAPauseAfterEachFullPiece) {
    Peer peer;
    NetFixture f(peer.port);
    ASSERT_EQ(f.net.Open(), 1);
    std::vector<size_t> arrivedAtPause;
    // Counting inside the pause shows that a piece is sent before the wait and not after it. 10000
    // bytes are 4096 + 4096 + 1808, hence two pauses, at 4096 and 8192 bytes, and none after the
    // last piece.
    f.pauser.onPause = [&](std::chrono::milliseconds) { arrivedAtPause.push_back(peer.Settled()); };
    const std::vector<uint8_t> block(10000, 0x55);
    EXPECT_EQ(f.net.Write(block.data(), 10000), 10000u);
    EXPECT_EQ(f.pauser.waits, (std::vector<int>{500, 500}));
    EXPECT_EQ(arrivedAtPause, (std::vector<size_t>{4096, 8192}));
    EXPECT_EQ(peer.Settled(), 10000u);
}

TEST(NetPort, APieceOfAtMost4096BytesIsOneSendWithoutPause) {
    Peer peer;
    NetFixture f(peer.port);
    ASSERT_EQ(f.net.Open(), 1);
    // Exactly one full piece: with nothing left to send, no pause follows it.
    const std::vector<uint8_t> block(4096, 1);
    EXPECT_EQ(f.net.Write(block.data(), 4096), 4096u);
    EXPECT_TRUE(f.pauser.waits.empty());
    EXPECT_EQ(f.net.Write(block.data(), 0), 0u);
    EXPECT_EQ(peer.Settled(), 4096u);
}

TEST(NetPort, AFailedSecondPieceReturnsTheBytesOfTheFirst) {
    Peer peer;
    NetFixture f(peer.port);
    ASSERT_EQ(f.net.Open(), 1);
    f.pauser.onPause = [&](std::chrono::milliseconds) {
        // The first piece has to arrive before the reset, and the sleep gives the reset time to
        // reach the client, so that the second send fails.
        peer.Settled();
        peer.Reset(); // the printer goes away during the pause
        std::this_thread::sleep_for(50ms);
    };
    const std::vector<uint8_t> block(10000, 2);
    EXPECT_EQ(f.net.Write(block.data(), 10000), 4096u);
}

TEST(NetPort, ReadReturnsWhatCameAndZeroOnceThePrinterClosed) {
    Peer peer;
    NetFixture f(peer.port);
    ASSERT_EQ(f.net.Open(), 1);
    // Open can succeed before the peer's thread has taken the connection from accept, and Send
    // needs conn_.
    while (!peer.accepted)
        std::this_thread::sleep_for(1ms);
    peer.Send({1, 2, 3, 4, 5});
    uint8_t buf[16]{};
    EXPECT_EQ(f.net.Read(buf, 16), 5);
    peer.CloseNow();
    EXPECT_EQ(f.net.Read(buf, 16), 0);
}

TEST(NetPort, ASilentPrinterDoesNotHangARead) {
    Peer peer;
    NetFixture f(peer.port);
    ASSERT_EQ(f.net.Open(), 1);
    uint8_t buf[16]{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.net.Read(buf, 16), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the read did wait, the upper one that it gave up; the margins
    // leave room for timers and a busy machine.
    EXPECT_GE(took, NetPort::kReceiveLimit - 50ms);
    EXPECT_LT(took, NetPort::kReceiveLimit + 1500ms);
}

TEST(NetPort, ReadOnAnUnconnectedSocketIsAnError) {
    NetFixture f(9100);
    uint8_t buf[4]{};
    // -1 sets a missing connection apart from the 0 of a silent or closed one. Write has no such
    // value and reports 0 bytes.
    EXPECT_EQ(f.net.Read(buf, 4), -1);
    EXPECT_EQ(f.net.Write(buf, 4), 0u);
}

TEST(NetPort, NothingListeningFailsWithTheReasonAndClosesTheSocket) {
    uint16_t port;
    {
        Peer peer; // take a free port, then let it go
        port = peer.port;
    }
    NetFixture f(port);
    EXPECT_EQ(f.net.Open(), 0);
    EXPECT_EQ(f.net.failure().kind, FailureKind::NotReady);
    EXPECT_NE(f.net.failure().detail.find("refused"), std::string::npos);
    uint8_t buf[4]{};
    EXPECT_EQ(f.net.Read(buf, 4), -1); // the socket was closed again
}

// The network link's own message comes first, with the reason, then the check's own.
TEST(NetPort, CheckCommunicationShowsTheConnectMessageOnceThenItsOwn) {
    uint16_t port;
    {
        Peer peer;
        port = peer.port;
    }
    RecordingPauser pauser;
    Messages messages;
    PrinterLink link(LinkContext{&pauser});
    const LinkSettings s = NetworkLink{Ipv4Address{0x7F000001}, port};
    EXPECT_FALSE(CheckCommunication(link, s, pauser, messages));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "Error : Failed to connected \r\nPlease, check IP port configuration "
                                      "in printer control pannel \"PORT\"");
    EXPECT_EQ(messages.shown[0].caption, "Error");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_NE(messages.shown[0].detail.find("refused"), std::string::npos);
    EXPECT_EQ(messages.shown[1].text, "Can't open port and Printer is disconnected");
}

// Addresses of every form the network link takes, and names it must look up.
TEST(NetPort, ConnectsToIpv6AddressesAndHostNames) {
    {
        Peer peer(AF_INET6);
        NetFixture f(peer.port, "::1");
        ASSERT_EQ(f.net.Open(), 1) << f.net.failure().detail;
        const uint8_t bytes[3] = {0x1B, 0x40, 0x0A};
        EXPECT_EQ(f.net.Write(bytes, 3), 3u);
        EXPECT_EQ(peer.Settled(), 3u);
    }
    {
        Peer peer;
        NetFixture f(peer.port, "localhost"); // each of its addresses in turn
        // The peer listens on IPv4 only, so where localhost gives ::1 first, that attempt fails
        // and the next address must be tried.
        ASSERT_EQ(f.net.Open(), 1) << f.net.failure().detail;
        const uint8_t bytes[2] = {0x1B, 0x40};
        EXPECT_EQ(f.net.Write(bytes, 2), 2u);
        EXPECT_EQ(peer.Settled(), 2u);
    }
    // The ending .invalid is reserved and never resolves, so the failure comes from the lookup and
    // not from a connection.
    NetFixture unknown(9100, "printer.invalid");
    EXPECT_EQ(unknown.net.Open(), 0);
    EXPECT_EQ(unknown.net.failure().kind, FailureKind::Unresolved);
    EXPECT_EQ(unknown.net.failure().detail, "cannot find host printer.invalid");
}

// A typed address is four decimal numbers: 127.0.0.010 is 127.0.0.10, not the octal 127.0.0.8; the
// system's other readings of a number ("127.1", hexadecimal) are refused before any connection.
TEST(NetPort, DottedAddressesAreReadAsDecimalNumbers) {
    {
        Peer peer(AF_INET, false, 0x7F00000A);
        NetFixture f(peer.port, "127.000.000.010");
        ASSERT_EQ(f.net.Open(), 1) << f.net.failure().detail;
        const uint8_t bytes[2] = {0x1B, 0x40};
        EXPECT_EQ(f.net.Write(bytes, 2), 2u);
        EXPECT_EQ(peer.Settled(), 2u);
    }
    // The system's other readings of a number are refused where the link is described, so that no
    // link to them is ever made.
    Peer peer; // on 127.0.0.1, which each of these would reach if read as the system reads them
    for (const char* text : {"127.1", "0x7f.0.0.1", "2130706433", "127.0.0.1."}) {
        std::string why;
        EXPECT_FALSE(HostFromText(text, &why)) << text;
        EXPECT_NE(why.find("four decimal numbers"), std::string::npos) << why;
    }
    EXPECT_FALSE(peer.accepted);
}

// What a read that brought nothing tells about the printer.
TEST(NetPort, AnEmptyReadSaysWhetherThePrinterWasSilentHungUpOrWasHeldByAnother) {
    {
        Peer peer(AF_INET, true);
        NetFixture f(peer.port);
        ASSERT_EQ(f.net.Open(), 1);
        while (!peer.accepted)
            std::this_thread::sleep_for(1ms);
        uint8_t buf[4];
        EXPECT_EQ(f.net.Read(buf, 4), 0);
        EXPECT_EQ(f.net.failure().kind, FailureKind::Closed);
        EXPECT_EQ(f.net.failure().detail,
                  "the printer accepted and closed the connection at once (is another program connected?)");
    }
    {
        // One connection goes through three states: silent, answering, closed. The successful read
        // clears the failure, and since a byte had come by then, the close is reported plainly,
        // without the hint about another program.
        Peer peer;
        NetFixture f(peer.port);
        ASSERT_EQ(f.net.Open(), 1);
        while (!peer.accepted)
            std::this_thread::sleep_for(1ms);
        uint8_t buf[4];
        EXPECT_EQ(f.net.Read(buf, 4), 0);
        EXPECT_EQ(f.net.failure().detail, "no answer within 1 s");
        peer.Send({0x63});
        EXPECT_EQ(f.net.Read(buf, 4), 1);
        EXPECT_FALSE(f.net.failure());
        peer.CloseNow();
        EXPECT_EQ(f.net.Read(buf, 4), 0);
        EXPECT_EQ(f.net.failure().detail, "the printer closed the connection");
    }
}

} // namespace
} // namespace tarnwell
