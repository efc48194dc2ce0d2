/*
 * Carries a printer's byte stream over a Winsock TCP socket. Open resolves the host and leaves the
 * first socket that connects in socket_, which stays non-blocking until Close; sends and receives
 * therefore go through WaitFor, which puts a limit on each wait. Send sets the pace of the stream,
 * and SendAll gets one piece through or records why it could not. Winsock must already be started
 * when Open or ResolveHost is called, as nothing here calls WSAStartup; Open reports that state as
 * a lack of resources.
 */
#include "link/NetPort_win32.h"

#include "link/HostAddress.h"

#include "util/Pauser.h"
#include "util/SystemError_win32.h"

// The sockets header comes before the system header, which would bring in an older one.
#include <winsock2.h>
// after winsock2.h
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace tarnwell {
namespace {

using Clock = std::chrono::steady_clock;

// INVALID_SOCKET has all its bits set, so an empty socket_ is not 0 and must be compared with this
// value.
constexpr uintptr_t kNoSocket = INVALID_SOCKET;

// Splits milliseconds into seconds and microseconds: 1500 ms become 1 and 500000. A negative time,
// from a deadline already passed, becomes 0, which makes select look once and return.
timeval Timeval(std::chrono::milliseconds d) {
    const auto ms = std::max<long long>(d.count(), 0);
    return {static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
}

// Waits until the socket is ready for `writing` (or reading); >0 ready, 0 timed out, <0 error.
// A connect that failed counts as ready: its error is then read from the socket.
int WaitFor(SOCKET s, bool writing, std::chrono::milliseconds limit) {
    // Winsock reports a failed non-blocking connect in the third set, not among the writable
    // sockets; without it a refused connection would look like a timeout. select overwrites the
    // sets, so they are filled anew for each call. Its first argument is ignored on Windows.
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval t = Timeval(limit);
    return select(0, writing ? nullptr : &ready, writing ? &ready : nullptr, &failed, &t);
}

struct AddrInfoDeleter {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

// Open asks this about lookup results as well as socket errors, since getaddrinfo returns Winsock
// error codes here.
bool OutOfSockets(int error) {
    return error == WSAEMFILE || error == WSAENOBUFS || error == WSA_NOT_ENOUGH_MEMORY;
}

// Connects one socket to one address, giving up at the deadline. Returns 0 or the socket error.
int ConnectOne(uintptr_t& sock, const addrinfo& a, Clock::time_point deadline) {
    const SOCKET s = socket(a.ai_family, a.ai_socktype, a.ai_protocol);
    if (s == INVALID_SOCKET) return WSAGetLastError();
    // Handed over before connecting, so that the caller's Close releases the socket after any
    // later failure.
    sock = s;
    // Without blocking, so that an address that never answers fails in seconds; the socket stays
    // so, and every send and receive waits with a limit of its own.
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    if (connect(s, a.ai_addr, static_cast<int>(a.ai_addrlen)) != 0) {
        const int e = WSAGetLastError();
        // WSAEWOULDBLOCK means that the connection is still being made; other errors are final for
        // this address.
        if (e != WSAEWOULDBLOCK) return e;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready = WaitFor(s, true, left);
        if (ready == 0) return WSAETIMEDOUT;
        if (ready < 0) return WSAGetLastError();
        // Ready covers success and failure alike, so the outcome is fetched from the socket.
        int error = 0;
        int len = sizeof error;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len);
        if (error != 0) return error;
    }
    // Small commands go out at once: the printer must see the waits between them as they are.
    const BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    return 0;
}

} // namespace

NetPort::NetPort(const LinkContext& context) : context_(context), socket_(kNoSocket) {}

NetPort::~NetPort() {
    Close();
}

int NetPort::Configure(const LinkSettings& settings) {
    host_ = settings.portName;
    port_ = settings.tcpPort;
    return 1;
}

std::string NetPort::Where() const {
    const bool v6 = host_.find(':') != std::string::npos;
    return (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

int NetPort::Open() {
    // Opening again drops the earlier connection first, and the failure and heardFrom_ start
    // afresh with it.
    Close();
    ClearFailure();
    heardFrom_ = false;
    // port_ is wider than a TCP port, so 65536 can arrive here; it is refused before the lookup.
    if (port_ == 0 || port_ > 0xFFFF) return Fail(FailureKind::Other, Where() + ": no such TCP port");
    // A dotted IPv4 address is four decimal numbers; the system's reader would take "010" as octal.
    std::string why;
    const auto host = HostFromText(host_, &why);
    if (!host) return Fail(FailureKind::Unresolved, why);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    const int resolved = getaddrinfo(host->c_str(), service.c_str(), &hints, &found);
    std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
    if (resolved == WSANOTINITIALISED || OutOfSockets(resolved))
        return Fail(FailureKind::Resources,
                    Where() + ": " + win32::SystemErrorText(static_cast<DWORD>(resolved)));
    if (resolved != 0 || !found) return Fail(FailureKind::Unresolved, "cannot find host " + host_);

    // One deadline serves the whole list: after an address that took 3 s to fail, 2 s are left for
    // the rest.
    const auto deadline = Clock::now() + kConnectLimit;
    // Stands as the result if the deadline passes before a first attempt; otherwise the last
    // address tried decides what is reported.
    int error = WSAETIMEDOUT;
    for (const addrinfo* a = addresses.get(); a && Clock::now() < deadline; a = a->ai_next) {
        error = ConnectOne(socket_, *a, deadline);
        if (error == 0) return 1;
        Close();
        if (OutOfSockets(error)) break;
    }
    const FailureKind kind = OutOfSockets(error)          ? FailureKind::Resources
                             : error == WSAETIMEDOUT      ? FailureKind::Timeout
                             : error == WSAECONNREFUSED   ? FailureKind::NotReady
                             : error == WSANOTINITIALISED ? FailureKind::Resources
                                                          : FailureKind::Other;
    return Fail(kind, Where() + ": " + win32::SystemErrorText(static_cast<DWORD>(error)));
}

// May be called repeatedly, as Open and the destructor do. Forgetting the handle matters: Windows
// can give its value to a new socket, which a second closesocket would then close.
void NetPort::Close() {
    if (socket_ != kNoSocket) closesocket(socket_);
    socket_ = kNoSocket;
}

bool NetPort::SendAll(const uint8_t* bytes, uint32_t count) {
    if (socket_ == kNoSocket) return false;
    uint32_t done = 0;
    while (done < count) {
        // Send passes at most kPieceSize bytes, so the length fits the int that Winsock takes. The
        // call may accept only part of them, and the loop goes on from done.
        const int n =
            send(socket_, reinterpret_cast<const char*>(bytes + done), static_cast<int>(count - done), 0);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        // Read at once, because a later Winsock call could replace the thread's error code.
        const int e = WSAGetLastError();
        if (n < 0 && e == WSAEWOULDBLOCK) {
            // A full send buffer is no failure yet. Each wait gets the whole limit again, so a
            // slow printer may take far longer than 10 s over a piece as long as it keeps taking
            // data.
            if (WaitFor(socket_, true, kSendStallLimit) > 0) continue;
            Fail(FailureKind::Timeout, Where() + ": the printer took no data for " +
                                           std::to_string(kSendStallLimit.count() / 1000) + " s");
            return false;
        }
        const bool closed = e == WSAECONNRESET || e == WSAECONNABORTED || e == WSAESHUTDOWN;
        Fail(closed ? FailureKind::Closed : FailureKind::Other,
             closed ? "the printer closed the connection"
                    : Where() + ": " + win32::SystemErrorText(static_cast<DWORD>(e)));
        return false;
    }
    return true;
}

// The pause follows a full piece when more data comes after it. 8192 bytes through Write go as two
// pieces with one pause between them; through WritePart the second piece is followed by a pause
// too, so the next call's data keeps the same distance. A shorter last piece gets none. The result
// counts whole pieces only.
uint32_t NetPort::Send(const uint8_t* bytes, uint32_t count, bool moreFollows) {
    if (!bytes || count == 0) return 0;
    Pauser& pauser = context_.pauser ? *context_.pauser : DefaultPauser();
    uint32_t sent = 0;
    while (sent < count) {
        const uint32_t remaining = count - sent;
        if (remaining > kPieceSize) {
            if (!SendAll(bytes + sent, kPieceSize)) break;
            pauser.Pause(kPieceGap);
            sent += kPieceSize;
        } else {
            if (!SendAll(bytes + sent, remaining)) break;
            sent += remaining;
            // A full piece with more of the stream behind it gets its pause as well.
            if (moreFollows && remaining == kPieceSize) pauser.Pause(kPieceGap);
        }
    }
    return sent;
}

uint32_t NetPort::Write(const uint8_t* bytes, uint32_t count) {
    return Send(bytes, count, false);
}

uint32_t NetPort::WritePart(const uint8_t* bytes, uint32_t count) {
    return Send(bytes, count, true);
}

// Returns what one recv delivers, which may be less than size. On 0 the recorded failure says
// whether the printer was silent or closed the connection.
int32_t NetPort::Read(uint8_t* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    if (socket_ == kNoSocket) return -1;
    const int ready = WaitFor(socket_, false, kReceiveLimit);
    if (ready == 0) {
        Fail(FailureKind::Timeout, "no answer within " + std::to_string(kReceiveLimit.count() / 1000) + " s");
        return 0;
    }
    if (ready < 0) {
        Fail(FailureKind::Other,
             Where() + ": " + win32::SystemErrorText(static_cast<DWORD>(WSAGetLastError())));
        return -1;
    }
    const int n = recv(socket_, reinterpret_cast<char*>(buffer),
                       static_cast<int>(std::min<uint32_t>(size, INT_MAX)), 0);
    if (n > 0) {
        heardFrom_ = true;
        // Data has come, so a timeout recorded by an earlier read no longer holds.
        ClearFailure();
        return n;
    }
    // A reset counts as a close too, but returns -1 where an orderly close returns 0.
    if (n == 0 || WSAGetLastError() == WSAECONNRESET) {
        Fail(FailureKind::Closed, heardFrom_ ? "the printer closed the connection"
                                             : "the printer accepted and closed the connection at once (is "
                                               "another program connected?)");
        return n == 0 ? 0 : -1;
    }
    Fail(FailureKind::Other, Where() + ": " + win32::SystemErrorText(static_cast<DWORD>(WSAGetLastError())));
    return -1;
}

// Needs no port, so the service is null. An address that cannot be put into numeric form is left
// out, and a failed lookup gives an empty list.
std::vector<std::string> ResolveHost(const std::string& text) {
    const auto host = HostFromText(text);
    if (!host) return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host->c_str(), nullptr, &hints, &found) != 0) return {};
    std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
    std::vector<std::string> out;
    for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
        char numeric[NI_MAXHOST];
        if (getnameinfo(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), numeric, sizeof numeric, nullptr, 0,
                        NI_NUMERICHOST) == 0)
            out.emplace_back(numeric);
    }
    return out;
}

} // namespace tarnwell
