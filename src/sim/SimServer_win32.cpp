// The server's sockets and standard input on Windows: Winsock, TCP only (no pseudo-terminals here).

#include "SimServer.h"

// Winsock's header comes before the rest of the system's.
#include <winsock2.h>

#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace qtxsim {
namespace {

// Connections beyond the one served wait in the listen queue, up to this many.
constexpr int kListenBacklog = 8;
constexpr size_t kReadChunk = 16384;
// A printer's network interface holds little of what the host has not read; the model keeps the
// rest up to its own limit.
constexpr int kSendBuffer = 16384;
constexpr int kTcp = 0;
// The console's lines are kept up to this length; a longer one is dropped.
constexpr size_t kConsoleLineLimit = 4096;

using Clock = std::chrono::steady_clock;

std::string SocketError(int code) {
    // The usual ones in words of their own: not every system has texts for Winsock's codes.
    switch (code) {
    case WSAEADDRINUSE:
        return "the address and port are in use";
    case WSAEADDRNOTAVAIL:
        return "the address is not one of this machine's";
    case WSAEACCES:
        return "permission denied";
    default:
        break;
    }
    char text[256] = {};
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                     static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s.empty() ? "Winsock error " + std::to_string(code) : s;
}

void CloseSocket(SOCKET& s) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    s = INVALID_SOCKET;
}

bool SetNonBlocking(SOCKET s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

// Standard input read on a thread of its own: Winsock waits only on sockets. The thread may outlive
// the server, blocked in a read, so what it shares is kept alive by both.
struct ConsoleInput {
    std::mutex lock;
    std::string pending; // complete lines and the start of the next
    bool ended = false;
};

void ReadStandardInput(std::shared_ptr<ConsoleInput> input) {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    char buf[512];
    DWORD n = 0;
    while (in != nullptr && in != INVALID_HANDLE_VALUE && ::ReadFile(in, buf, sizeof buf, &n, nullptr) &&
           n > 0) {
        std::lock_guard<std::mutex> hold(input->lock);
        input->pending.append(buf, n);
    }
    std::lock_guard<std::mutex> hold(input->lock);
    input->ended = true;
}

} // namespace

struct SimServer::Io {
    bool winsockStarted = false;
    SOCKET listenSocket = INVALID_SOCKET;
    SOCKET client = INVALID_SOCKET;
    std::shared_ptr<ConsoleInput> console;
    std::string consoleLine;
    // Replies taken from the model and not yet written. Input is read meanwhile, as a printer goes on
    // taking jobs from a host that does not read: what does not fit behind them is dropped.
    std::vector<uint8_t> out;
    // A late reply waits in the model until then.
    Clock::time_point holdUntil{};
};

bool SimServer::PtyLinkAllowed(const std::string&, std::string& error) {
    error = "Windows has no pseudo-terminals";
    return false;
}

bool SimServer::HasPseudoTerminals() {
    return false;
}

SimServer::SimServer(PrinterModel& model, ServerOptions options)
    : model_(model), options_(std::move(options)), io_(std::make_unique<Io>()) {}

SimServer::~SimServer() {
    if (stateLoaded_) SaveState();
    if (io_->client != INVALID_SOCKET) DropClient(false);
    model_.receiptSink = nullptr;
    model_.receiptCut = nullptr;
    CloseSocket(io_->listenSocket);
    if (io_->winsockStarted) ::WSACleanup();
    if (log_) std::fclose(log_);
}

bool SimServer::StartIo(std::string& error) {
    Io& io = *io_;
    if (options_.pty) {
        error = "Windows has no pseudo-terminals: the simulated printer serves TCP only there";
        return false;
    }
    WSADATA wsa{};
    if (const int code = ::WSAStartup(MAKEWORD(2, 2), &wsa); code != 0) {
        error = "Winsock: " + SocketError(code);
        return false;
    }
    io.winsockStarted = true;
    if (options_.tcpPort >= 0) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(options_.tcpPort));
        if (::inet_pton(AF_INET, options_.bindAddress.c_str(), &a.sin_addr) != 1) {
            error = "'" + options_.bindAddress + "' is not an IPv4 address";
            return false;
        }
        io.listenSocket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Windows lets a second program take a port in use unless the first claims it alone.
        const BOOL one = TRUE;
        if (io.listenSocket != INVALID_SOCKET)
            ::setsockopt(io.listenSocket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                         reinterpret_cast<const char*>(&one), sizeof one);
        if (io.listenSocket == INVALID_SOCKET || !SetNonBlocking(io.listenSocket) ||
            ::bind(io.listenSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(io.listenSocket, kListenBacklog) != 0) {
            error = options_.bindAddress + ":" + std::to_string(options_.tcpPort) + ": " +
                    SocketError(::WSAGetLastError());
            return false;
        }
        int len = sizeof a;
        ::getsockname(io.listenSocket, reinterpret_cast<sockaddr*>(&a), &len);
        boundPort_ = ntohs(a.sin_port);
    }
    if (options_.console) {
        io.console = std::make_shared<ConsoleInput>();
        std::thread(ReadStandardInput, io.console).detach();
    }
    return true;
}

void SimServer::DropClient(bool reset) {
    Io& io = *io_;
    // The job's receipt is complete before the host sees the connection end.
    EndConnection(kTcp);
    io.out.clear();
    if (reset) {
        // Reset rather than close politely, as a printer that loses power would.
        linger l{1, 0};
        ::setsockopt(io.client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    }
    CloseSocket(io.client);
}

void SimServer::RunOnce(int timeoutMs) {
    Io& io = *io_;
    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    // While a connection is served the next one waits in the listen queue, unless it is to be
    // turned away at once.
    const bool listening =
        io.listenSocket != INVALID_SOCKET && (io.client == INVALID_SOCKET || options_.rejectBusy);
    if (listening) FD_SET(io.listenSocket, &readable);
    if (io.client != INVALID_SOCKET) FD_SET(io.client, &readable);
    if (io.client != INVALID_SOCKET && !io.out.empty()) FD_SET(io.client, &writable);

    int timeout = TimerWaitMs(timeoutMs, io.client != INVALID_SOCKET);
    const auto held = std::chrono::ceil<std::chrono::milliseconds>(io.holdUntil - Clock::now()).count();
    if (held > 0) timeout = static_cast<int>(std::min<long long>(timeout, held));
    if (listening || io.client != INVALID_SOCKET) {
        timeval tv{timeout / 1000, (timeout % 1000) * 1000};
        if (::select(0, &readable, &writable, nullptr, &tv) == SOCKET_ERROR) {
            FD_ZERO(&readable);
            FD_ZERO(&writable);
        }
    } else {
        // Winsock refuses to wait on no sockets at all.
        ::Sleep(static_cast<DWORD>(timeout));
    }

    if (listening && FD_ISSET(io.listenSocket, &readable)) {
        SOCKET s = ::accept(io.listenSocket, nullptr, nullptr);
        if (s != INVALID_SOCKET) {
            if (io.client != INVALID_SOCKET) {
                CloseSocket(s); // turned away: --reject-busy
            } else {
                SetNonBlocking(s);
                const BOOL one = TRUE;
                ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
                ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&kSendBuffer),
                             sizeof kSendBuffer);
                io.client = s;
                NoteClientConnected();
            }
        }
    }
    if (io.client != INVALID_SOCKET && FD_ISSET(io.client, &readable)) {
        char buf[kReadChunk];
        const int n = ::recv(io.client, buf, sizeof buf, 0);
        if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
            // Nothing after all.
        } else if (n <= 0) {
            // The host closed the connection (or it broke).
            DropClient(false);
        } else {
            const auto* bytes = reinterpret_cast<const uint8_t*>(buf);
            Log("<<", bytes, static_cast<size_t>(n));
            NoteInput(kTcp);
            model_.Feed(kTcp, bytes, static_cast<size_t>(n));
            AfterInput();
            if (model_.dropRequested) {
                model_.dropRequested = false;
                DropClient(true);
            }
        }
    }

    if (io.console) {
        std::string lines;
        bool ended = false;
        {
            std::lock_guard<std::mutex> hold(io.console->lock);
            lines.swap(io.console->pending);
            ended = io.console->ended;
        }
        io.consoleLine += lines;
        for (size_t nl; (nl = io.consoleLine.find('\n')) != std::string::npos;) {
            std::string line = io.consoleLine.substr(0, nl);
            io.consoleLine.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ConsoleLine(line);
        }
        if (io.consoleLine.size() > kConsoleLineLimit) io.consoleLine.clear();
        if (ended) io.console.reset();
    }

    if (RunTimers(io.client != INVALID_SOCKET)) DropClient(false);

    // Replies, and automatic status that changed, go out as far as the host takes them.
    if (io.client == INVALID_SOCKET) return;
    if (const int delay = model_.TakeOutputDelayMs(kTcp); delay > 0)
        io.holdUntil = Clock::now() + std::chrono::milliseconds(delay);
    if (Clock::now() < io.holdUntil) return; // a late reply
    if (io.out.empty() && model_.PendingOutput(kTcp) > 0) {
        io.out.resize(model_.PendingOutput(kTcp));
        model_.TakeOutput(kTcp, io.out.data(), io.out.size());
    }
    while (!io.out.empty()) {
        const int chunk = static_cast<int>(std::min<size_t>(io.out.size(), 1 << 20));
        const int w = ::send(io.client, reinterpret_cast<const char*>(io.out.data()), chunk, 0);
        if (w <= 0) break; // full: the rest goes when the host reads; a broken link shows on reading
        Log(">>", io.out.data(), static_cast<size_t>(w));
        io.out.erase(io.out.begin(), io.out.begin() + w);
    }
}

} // namespace qtxsim
