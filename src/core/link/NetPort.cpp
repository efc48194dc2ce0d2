/*
 * Runs a printer link over one TCP socket, and turns a host into its numeric addresses. Configure
 * stores host and port; Open resolves them and tries the addresses under one shared deadline,
 * leaving in socket_ the connection that Write, WritePart and Read use until Close. Both writes go
 * through Send, which paces the stream in pieces, and SendAll, which gets one piece out whole.
 * Failures are recorded through Fail with a kind and a sentence for the user.
 */
#include "link/NetPort.h"

#include "link/HostAddress.h"
#include "util/Pauser.h"

#include <algorithm>

namespace tarnwell {
namespace {

using Clock = std::chrono::steady_clock;

// Connects one socket to one address, giving up at the deadline. The socket, or kNoSocket with
// the error.
SocketHandle ConnectOne(const SocketAddress& to, Clock::time_point deadline, SocketError& error) {
    SocketHandle s = StartConnect(to, error);
    if (s == kNoSocket) return kNoSocket;
    // A connect still under way is awaited until the socket turns writable. That alone does not
    // mean success, as a refused connect ends the wait too, so ConnectResult is asked for the
    // outcome.
    if (error.fault == SocketFault::InProgress) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready = WaitSocket(s, true, std::max(left, std::chrono::milliseconds(0)), error);
        if (ready > 0)
            error = ConnectResult(s);
        else if (ready == 0)
            error = TimedOutError();
        // The failed socket is closed here, so the caller owns a handle only when one is returned.
        if (error) {
            CloseSocket(s);
            return kNoSocket;
        }
    }
    SendAtOnce(s);
    return s;
}

} // namespace

NetPort::NetPort(const LinkContext& context) : context_(context) {}

NetPort::~NetPort() {
    Close();
}

int NetPort::Configure(const LinkSettings& settings) {
    const NetworkLink* printer = settings.as<NetworkLink>();
    // Settings for another kind of link give 0 and leave the stored host and port as they were.
    if (!printer) return 0;
    host_ = printer->host;
    port_ = printer->tcpPort;
    return 1;
}

std::string NetPort::Where() const {
    return HostPortText(host_, port_);
}

int NetPort::FailWith(const SocketError& error) {
    FailureKind kind = FailureKind::Other;
    switch (error.fault) {
    case SocketFault::OutOfSockets:
    case SocketFault::NotStarted:
        kind = FailureKind::Resources;
        break;
    case SocketFault::TimedOut:
        kind = FailureKind::Timeout;
        break;
    // A refusal means that a host answered but takes no connection on this port, hence not ready
    // rather than missing.
    case SocketFault::Refused:
        kind = FailureKind::NotReady;
        break;
    default:
        break;
    }
    return Fail(kind, Where() + ": " + SocketErrorText(error));
}

int NetPort::Open() {
    Close();
    ClearFailure();
    heardFrom_ = false;
    // Checked before the cast to 16 bits below, which would turn 65537 into port 1.
    if (port_ == 0 || port_ > 0xFFFF) return Fail(FailureKind::Other, Where() + ": no such TCP port");
    const Resolution found = ResolveAddresses(HostText(host_), static_cast<uint16_t>(port_));
    switch (found.result) {
    case Resolution::Result::Found:
        break;
    case Resolution::Result::NotFound:
        return Fail(FailureKind::Unresolved, "cannot find host " + HostText(host_));
    case Resolution::Result::SystemFailed:
        return Fail(FailureKind::Resources, Where() + ": " + found.detail);
    case Resolution::Result::Failed:
        return Fail(FailureKind::Unresolved, "cannot find host " + HostText(host_) + ": " + found.detail);
    }

    const auto deadline = Clock::now() + kConnectLimit;
    // Reported as it stands if no address gets tried; after that each failed attempt overwrites
    // it, so the last one's error is what the user sees.
    SocketError error = TimedOutError();
    for (const SocketAddress& a : found.addresses) {
        if (Clock::now() >= deadline) break;
        socket_ = ConnectOne(a, deadline, error);
        if (socket_ != kNoSocket) return 1;
        // The next address would need a socket as well, so trying it is pointless.
        if (error.fault == SocketFault::OutOfSockets) break;
    }
    return FailWith(error);
}

void NetPort::Close() {
    CloseSocket(socket_);
    socket_ = kNoSocket;
}

bool NetPort::SendAll(const uint8_t* bytes, uint32_t count) {
    if (socket_ == kNoSocket) return false;
    uint32_t done = 0;
    while (done < count) {
        SocketError error;
        const long n = SendSome(socket_, bytes + done, count - done, error);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (error.fault == SocketFault::WouldBlock) {
            // Each wait starts the limit afresh, so it measures time without progress, not the
            // whole send: a slow printer that keeps taking bytes is not cut off.
            if (WaitSocket(socket_, true, kSendStallLimit, error) > 0) continue;
            Fail(FailureKind::Timeout, Where() + ": the printer took no data for " +
                                           std::to_string(kSendStallLimit.count() / 1000) + " s");
            return false;
        }
        const bool closed = error.fault == SocketFault::Reset;
        Fail(closed ? FailureKind::Closed : FailureKind::Other,
             closed ? "the printer closed the connection" : Where() + ": " + SocketErrorText(error));
        return false;
    }
    return true;
}

uint32_t NetPort::Send(const uint8_t* bytes, uint32_t count, bool moreFollows) {
    if (!bytes || count == 0) return 0;
    Pauser& pauser = context_.pauser ? *context_.pauser : DefaultPauser();
    uint32_t sent = 0;
    while (sent < count) {
        // For 10000 bytes the pieces are 4096, 4096 and 1808, with a pause after the first two. A
        // piece that fails ends the loop and is left out of the returned count, even if some of
        // its bytes went out.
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

// For a stream handed over in several calls: one that ends in a full 4096-byte piece pauses after
// it here, but not in Write.
uint32_t NetPort::WritePart(const uint8_t* bytes, uint32_t count) {
    return Send(bytes, count, true);
}

int32_t NetPort::Read(uint8_t* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    if (socket_ == kNoSocket) return -1;
    const auto deadline = Clock::now() + kReceiveLimit;
    for (;;) {
        SocketError error;
        // Rounded up, so that a rest of 0.4 ms still waits 1 ms instead of ending the read early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready = WaitSocket(socket_, false, std::max(left, std::chrono::milliseconds(0)), error);
        if (ready == 0) {
            Fail(FailureKind::Timeout,
                 "no answer within " + std::to_string(kReceiveLimit.count() / 1000) + " s");
            return 0;
        }
        if (ready < 0) {
            Fail(FailureKind::Other, Where() + ": " + SocketErrorText(error));
            return -1;
        }
        // Capped because the count is returned as an int32_t.
        const long n = ReceiveSome(socket_, buffer, std::min<uint32_t>(size, INT32_MAX), error);
        // Ready, and yet nothing to take: wait again for what is left of the limit.
        if (n < 0 && error.fault == SocketFault::WouldBlock) continue;
        if (n > 0) {
            heardFrom_ = true;
            ClearFailure();
            return static_cast<int32_t>(n);
        }
        // A peer that closed at once may have reset the connection as well: it closed it all the same.
        if (n == 0 || error.fault == SocketFault::Reset) {
            Fail(FailureKind::Closed, heardFrom_
                                          ? "the printer closed the connection"
                                          : "the printer accepted and closed the connection at once (is "
                                            "another program connected?)");
            // An orderly close returns 0 just as a timeout does; only the recorded failure tells
            // them apart.
            return n == 0 ? 0 : -1;
        }
        Fail(FailureKind::Other, Where() + ": " + SocketErrorText(error));
        return -1;
    }
}

std::vector<NetworkHost> ResolveHost(const NetworkHost& host) {
    if (std::holds_alternative<Ipv4Address>(host)) return {host};
    std::vector<NetworkHost> out;
    for (const SocketAddress& a : ResolveAddresses(HostText(host), 0).addresses) {
        NetworkHost numeric;
        if (const auto v4 = Ipv4Of(a))
            numeric = Ipv4Address{*v4};
        else if (std::string text = NumericAddressText(a); !text.empty())
            numeric = std::move(text);
        else
            continue;
        // Compared in numeric form, so an IPv4 address that also came written as IPv6 is listed
        // once; the resolver's order is kept.
        if (std::find(out.begin(), out.end(), numeric) == out.end()) out.push_back(std::move(numeric));
    }
    return out;
}

} // namespace tarnwell
