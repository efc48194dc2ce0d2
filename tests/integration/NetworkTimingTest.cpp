// The waits of a conversation as a printer on the network sees them: every command must arrive
// when it is written, so that the printer sees the specified waits between them.

#include "link/PrinterLink.h"
#include "protocol/Commands.h"
#include "status/StatusSession.h"
#include "util/Pauser.h"

#include "PrinterModel.h"
#include "Recorders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tarnwell::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// The simulated printer on a loopback port, noting when each piece of data arrives. The time is the
// kernel's, taken as the data came in (SO_TIMESTAMPNS), not when this thread got round to reading
// it: on a loaded machine the thread may wake late for one piece and not for the next, which would
// shorten the wait between them. The kernel starts stamping a moment after it is asked to; what
// comes before (the first command or so) is timed when it is read.
class TimedPrinter {
  public:
    TimedPrinter() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Set before anything arrives, and taken over by the accepted connection.
        const int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TimedPrinter() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }

    // When the first byte of `command` arrived, looking from arrival `from` on; -1 when it did not.
    int Find(const Bytes& command, int from = 0) {
        std::lock_guard lock(mutex_);
        for (size_t i = static_cast<size_t>(from); i < arrivals_.size(); ++i)
            if (std::search(arrivals_[i].second.begin(), arrivals_[i].second.end(), command.begin(),
                            command.end()) != arrivals_[i].second.end())
                return static_cast<int>(i);
        return -1;
    }
    long MsBetween(int a, int b) {
        std::lock_guard lock(mutex_);
        return std::chrono::duration_cast<std::chrono::milliseconds>(arrivals_[static_cast<size_t>(b)].first -
                                                                     arrivals_[static_cast<size_t>(a)].first)
            .count();
    }

    uint16_t port = 0;
    qtxsim::PrinterModel model;

  private:
    void Serve() {
        pollfd p{listen_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 20) <= 0) {
        }
        if (stop_) return;
        const int conn = ::accept(listen_, nullptr, nullptr);
        uint8_t buf[4096];
        while (!stop_) {
            pollfd c{conn, POLLIN, 0};
            if (::poll(&c, 1, 5) <= 0) continue;
            iovec io{buf, sizeof buf};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(conn, &message, 0);
            if (n <= 0) break;
            // The kernel's time is CLOCK_REALTIME, as the system clock's.
            std::chrono::nanoseconds at = std::chrono::system_clock::now().time_since_epoch();
            for (cmsghdr* h = CMSG_FIRSTHDR(&message); h; h = CMSG_NXTHDR(&message, h))
                if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec t{};
                    std::memcpy(&t, CMSG_DATA(h), sizeof t);
                    at = std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
                }
            {
                std::lock_guard lock(mutex_);
                arrivals_.emplace_back(at, Bytes(buf, buf + n));
            }
            model.Feed(buf, static_cast<size_t>(n));
            size_t m;
            while ((m = model.TakeOutput(buf, sizeof buf)) > 0)
                ::send(conn, buf, m, MSG_NOSIGNAL);
        }
        ::close(conn);
    }

    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::pair<std::chrono::nanoseconds, Bytes>> arrivals_;
};

template <typename Range> Bytes B(const Range& r) {
    return Bytes(std::begin(r), std::end(r));
}

TEST(NetworkTiming, SetStatusReachesThePrinterWithItsWaits) {
    TimedPrinter printer;
    RecordingView view;
    PrinterLink link(LinkContext{&DefaultPauser()});
    const LinkSettings s = NetworkLink{Ipv4Address{0x7F000001}, printer.port};
    ASSERT_EQ(link.Configure(s), 1);
    ASSERT_EQ(link.Open(), 1);
    StatusSession session(link, DefaultPauser(), view);
    session.Open();
    ASSERT_TRUE(session.StartupHandshake());
    ASSERT_TRUE(session.SetStatus());
    link.Close();

    // 100 ms between the end of the user setting mode and the select command after it.
    const int end = printer.Find(B(CmdEndUserMode));
    ASSERT_GE(end, 0);
    const int select = printer.Find(B(CmdSelectPrinter), end + 1);
    ASSERT_GT(select, end);
    const long afterEnd = printer.MsBetween(end, select);
    EXPECT_GE(afterEnd, 100);
    EXPECT_LE(afterEnd, 130); // a loaded machine may oversleep; never undersleep

    // 200 ms between the version request of the handshake and the next command.
    const int version = printer.Find(B(CmdReadRomVersion), printer.Find(B(CmdInitialize), 1));
    ASSERT_GE(version, 0);
    const int enter = printer.Find(B(CmdEnterUserMode), version + 1);
    ASSERT_GT(enter, version);
    const long afterVersion = printer.MsBetween(version, enter);
    EXPECT_GE(afterVersion, 200);
    EXPECT_LE(afterVersion, 230);
}

} // namespace
} // namespace tarnwell::testing
