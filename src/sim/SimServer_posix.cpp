// The server's sockets, pseudo-terminal and standard input on POSIX systems.

#include "SimServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace qtxsim {
namespace {

// Connections beyond the one served wait in the listen queue, up to this many.
constexpr int kListenBacklog = 8;
constexpr size_t kReadChunk = 16384;
// A printer's network interface holds little of what the host has not read; the model keeps the
// rest up to its own limit.
constexpr int kSendBuffer = 16384;
constexpr int kTcp = 0, kSerial = 1;

using Clock = std::chrono::steady_clock;

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Where the symbolic link at `path` points, or "" when there is none.
std::string LinkTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string{};
}

bool IsPseudoTerminalPath(const std::string& path) {
    return path.starts_with("/dev/pts/") && path.size() > 9 &&
           path.find_first_not_of("0123456789", 9) == std::string::npos;
}

const char* KindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

} // namespace

struct SimServer::Io {
    int listenFd = -1;
    int clientFd = -1;
    int ptyMaster = -1;
    int ptySlaveKeep = -1;
    bool consoleOpen = false;
    std::string consoleLine;
    // Replies taken from the model and not yet written. Input is read meanwhile, as a printer goes on
    // taking jobs from a host that does not read: what does not fit behind them is dropped.
    std::array<std::vector<uint8_t>, PrinterModel::kChannels> out;
    // A late reply waits in the model until then.
    std::array<Clock::time_point, PrinterModel::kChannels> holdUntil{};

    int Fd(int channel) const { return channel == kTcp ? clientFd : ptyMaster; }
};

bool SimServer::HasPseudoTerminals() {
    return true;
}

bool SimServer::PtyLinkAllowed(const std::string& path, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = "--pty-link " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode) && IsPseudoTerminalPath(LinkTarget(path))) {
        // Another user's link in a shared folder such as /tmp is theirs, even to a pseudo-terminal.
        const auto slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        struct stat dir {};
        if (st.st_uid == ::geteuid() || ::stat(folder.c_str(), &dir) != 0 || (dir.st_mode & S_IWOTH) == 0 ||
            st.st_uid == dir.st_uid)
            return true;
        error = "--pty-link " + path + ": there is another user's link (uid " + std::to_string(st.st_uid) +
                ") in a shared folder; it was left as it is (choose another path)";
        return false;
    }
    const std::string what =
        S_ISLNK(st.st_mode) ? "a symbolic link to " + LinkTarget(path) : KindOf(st.st_mode);
    error = "--pty-link " + path + ": there is " + what +
            ", not a link to a pseudo-terminal; it was left as it is (remove it or choose another path)";
    return false;
}

SimServer::SimServer(PrinterModel& model, ServerOptions options)
    : model_(model), options_(std::move(options)), io_(std::make_unique<Io>()) {}

SimServer::~SimServer() {
    if (stateLoaded_) SaveState();
    if (io_->clientFd >= 0) DropClient(false);
    CloseReceipt(kSerial);
    model_.receiptSink = nullptr;
    model_.receiptCut = nullptr;
    CloseFd(io_->listenFd);
    CloseFd(io_->ptyMaster);
    CloseFd(io_->ptySlaveKeep);
    // The link goes only if it is still the one this run made.
    if (!options_.ptyLink.empty() && !ptyPath_.empty() && LinkTarget(options_.ptyLink) == ptyPath_)
        ::unlink(options_.ptyLink.c_str());
    if (log_) std::fclose(log_);
}

bool SimServer::StartIo(std::string& error) {
    Io& io = *io_;
    if (options_.tcpPort >= 0) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(options_.tcpPort));
        if (::inet_pton(AF_INET, options_.bindAddress.c_str(), &a.sin_addr) != 1) {
            error = "'" + options_.bindAddress + "' is not an IPv4 address";
            return false;
        }
        io.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int one = 1;
        ::setsockopt(io.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (io.listenFd < 0 || ::bind(io.listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(io.listenFd, kListenBacklog) != 0) {
            error =
                options_.bindAddress + ":" + std::to_string(options_.tcpPort) + ": " + std::strerror(errno);
            return false;
        }
        socklen_t len = sizeof a;
        ::getsockname(io.listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        boundPort_ = ntohs(a.sin_port);
    }
    if (options_.pty) {
        io.ptyMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (io.ptyMaster < 0 || ::grantpt(io.ptyMaster) != 0 || ::unlockpt(io.ptyMaster) != 0) {
            error = std::string("pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        ptyPath_ = ::ptsname(io.ptyMaster);
        // Holding the device open keeps the terminal alive between clients; raw mode keeps the
        // bytes as they are.
        io.ptySlaveKeep = ::open(ptyPath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (io.ptySlaveKeep >= 0 && ::tcgetattr(io.ptySlaveKeep, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(io.ptySlaveKeep, TCSANOW, &t);
        }
        if (!options_.ptyLink.empty() && !MakePtyLink(error)) {
            ptyPath_.clear(); // not ours to remove
            return false;
        }
    }
    io.consoleOpen = options_.console;
    return true;
}

// Where nothing is, the link is made in one step that fails if something appeared meanwhile; a
// stale link to a pseudo-terminal is replaced by a new link renamed over it.
bool SimServer::MakePtyLink(std::string& error) {
    const std::string& path = options_.ptyLink;
    if (!PtyLinkAllowed(path, error)) return false;
    if (::symlink(ptyPath_.c_str(), path.c_str()) == 0) return true;
    if (errno != EEXIST) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!PtyLinkAllowed(path, error)) return false;
    const std::string temp = path + ".new-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(ptyPath_.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void SimServer::DropClient(bool reset) {
    Io& io = *io_;
    // The job's receipt is complete before the host sees the connection end.
    EndConnection(kTcp);
    io.out[kTcp].clear();
    if (reset) {
        // Reset rather than close politely, as a printer that loses power would.
        linger l{1, 0};
        ::setsockopt(io.clientFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    CloseFd(io.clientFd);
}

void SimServer::RunOnce(int timeoutMs) {
    Io& io = *io_;
    enum Source { Listen, Client, Pty, Console };
    std::vector<pollfd> fds;
    std::vector<Source> sources;
    auto add = [&](int fd, short events, Source s) {
        fds.push_back({fd, events, 0});
        sources.push_back(s);
    };
    // While a connection is served the next one waits in the listen queue, unless it is to be
    // turned away at once.
    if (io.listenFd >= 0 && (io.clientFd < 0 || options_.rejectBusy)) add(io.listenFd, POLLIN, Listen);
    auto events = [&](int channel) {
        return static_cast<short>(POLLIN | (io.out[static_cast<size_t>(channel)].empty() ? 0 : POLLOUT));
    };
    if (io.clientFd >= 0) add(io.clientFd, events(kTcp), Client);
    if (io.ptyMaster >= 0) add(io.ptyMaster, events(kSerial), Pty);
    if (io.consoleOpen) add(STDIN_FILENO, POLLIN, Console);

    int timeout = TimerWaitMs(timeoutMs, io.clientFd >= 0);
    for (const auto& until : io.holdUntil) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left > 0) timeout = static_cast<int>(std::min<long long>(timeout, left));
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);

    auto readFrom = [&](int channel) {
        uint8_t buf[kReadChunk];
        const ssize_t n = ::read(io.Fd(channel), buf, sizeof buf);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) {
            // The host closed the connection (or it broke). A terminal has no end: nothing to do.
            if (channel == kTcp) DropClient(false);
            return;
        }
        Log("<<", buf, static_cast<size_t>(n));
        NoteInput(channel);
        model_.Feed(channel, buf, static_cast<size_t>(n));
        AfterInput();
        if (!model_.dropRequested) return;
        model_.dropRequested = false;
        if (channel == kTcp) {
            DropClient(true);
        } else {
            model_.faults.silent = true;
        }
    };

    for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        const short revents = fds[i].revents;
        if (revents == 0) continue;
        switch (sources[i]) {
        case Listen: {
            const int fd = ::accept4(io.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) break;
            if (io.clientFd >= 0) {
                ::close(fd); // turned away: --reject-busy
                break;
            }
            io.clientFd = fd;
            NoteClientConnected();
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
            break;
        }
        case Client:
            if (revents & (POLLIN | POLLHUP | POLLERR)) readFrom(kTcp);
            break;
        case Pty:
            if (revents & POLLIN) readFrom(kSerial);
            break;
        case Console: {
            char buf[512];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) io.consoleOpen = false;
                break;
            }
            io.consoleLine.append(buf, static_cast<size_t>(n));
            for (size_t nl; (nl = io.consoleLine.find('\n')) != std::string::npos;) {
                const std::string line = io.consoleLine.substr(0, nl);
                io.consoleLine.erase(0, nl + 1);
                ConsoleLine(line);
            }
            if (io.consoleLine.size() > 4096) io.consoleLine.clear();
            break;
        }
        }
    }

    // Replies, and automatic status that changed, go out as far as the host takes them.
    for (int channel : {kTcp, kSerial}) {
        auto& out = io.out[static_cast<size_t>(channel)];
        const int fd = io.Fd(channel);
        if (fd < 0) continue;
        if (const int delay = model_.TakeOutputDelayMs(channel); delay > 0)
            io.holdUntil[static_cast<size_t>(channel)] = Clock::now() + std::chrono::milliseconds(delay);
        if (Clock::now() < io.holdUntil[static_cast<size_t>(channel)]) continue; // a late reply
        if (out.empty() && model_.PendingOutput(channel) > 0) {
            out.resize(model_.PendingOutput(channel));
            model_.TakeOutput(channel, out.data(), out.size());
        }
        while (!out.empty()) {
            const ssize_t w = channel == kTcp ? ::send(fd, out.data(), out.size(), MSG_NOSIGNAL)
                                              : ::write(fd, out.data(), out.size());
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break; // full: the rest goes when the host reads; a broken link shows on reading
            Log(">>", out.data(), static_cast<size_t>(w));
            out.erase(out.begin(), out.begin() + w);
        }
    }

    if (RunTimers(io.clientFd >= 0)) DropClient(false);
}

} // namespace qtxsim
