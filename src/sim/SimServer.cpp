#include "SimServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace qtxsim {

SimServer::SimServer(PrinterModel& model, ServerOptions options) : model_(model), options_(std::move(options)) {}

SimServer::~SimServer() {
    SaveState();
    DropClient();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (ptyMaster_ >= 0) ::close(ptyMaster_);
    if (ptySlaveKeep_ >= 0) ::close(ptySlaveKeep_);
    if (!options_.ptyLink.empty()) ::unlink(options_.ptyLink.c_str());
    if (logFd_ >= 0) ::close(logFd_);
}

bool SimServer::Start(std::string& error) {
    if (!options_.stateFile.empty()) {
        if (FILE* f = std::fopen(options_.stateFile.c_str(), "r")) {
            std::string text;
            char buf[512];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
            model_.LoadState(text);
        }
    }
    if (!options_.logFile.empty()) {
        logFd_ = ::open(options_.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (logFd_ < 0) {
            error = options_.logFile + ": " + std::strerror(errno);
            return false;
        }
    }
    if (options_.tcpPort >= 0) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(options_.tcpPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 4) != 0) {
            error = "127.0.0.1:" + std::to_string(options_.tcpPort) + ": " + std::strerror(errno);
            return false;
        }
        socklen_t len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
        boundPort_ = ntohs(a.sin_port);
    }
    if (options_.pty) {
        ptyMaster_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ptyMaster_ < 0 || ::grantpt(ptyMaster_) != 0 || ::unlockpt(ptyMaster_) != 0) {
            error = std::string("pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        ptyPath_ = ::ptsname(ptyMaster_);
        // Holding the device open keeps the terminal alive between clients; raw mode keeps the
        // bytes as they are.
        ptySlaveKeep_ = ::open(ptyPath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (ptySlaveKeep_ >= 0 && ::tcgetattr(ptySlaveKeep_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(ptySlaveKeep_, TCSANOW, &t);
        }
        if (!options_.ptyLink.empty()) {
            ::unlink(options_.ptyLink.c_str());
            if (::symlink(ptyPath_.c_str(), options_.ptyLink.c_str()) != 0) {
                error = options_.ptyLink + ": " + std::strerror(errno);
                return false;
            }
        }
    }
    return true;
}

void SimServer::Log(const uint8_t* bytes, size_t count) {
    if (logFd_ < 0 || count == 0) return;
    static constexpr char d[] = "0123456789abcdef";
    std::string line = "<<";
    for (size_t i = 0; i < count; ++i) {
        line += ' ';
        line += d[bytes[i] >> 4];
        line += d[bytes[i] & 15];
    }
    line += '\n';
    [[maybe_unused]] auto n = ::write(logFd_, line.data(), line.size());
}

void SimServer::DropClient() {
    if (clientFd_ >= 0) ::close(clientFd_);
    clientFd_ = -1;
}

void SimServer::SaveState() {
    if (options_.stateFile.empty()) return;
    const std::string text = model_.SaveState();
    const std::string temp = options_.stateFile + ".tmp";
    if (FILE* f = std::fopen(temp.c_str(), "w")) {
        std::fwrite(text.data(), 1, text.size(), f);
        if (std::fclose(f) == 0) std::rename(temp.c_str(), options_.stateFile.c_str());
    }
}

void SimServer::Serve(int fd, bool isTcp) {
    uint8_t buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
        if (isTcp && (n == 0 || errno != EINTR)) DropClient();
        return;
    }
    Log(buf, static_cast<size_t>(n));
    model_.Feed(buf, static_cast<size_t>(n));
    if (model_.restarts() != restartsSaved_) {
        restartsSaved_ = model_.restarts();
        SaveState();
    }
    if (model_.dropRequested) {
        model_.dropRequested = false;
        if (isTcp) {
            // Reset rather than close politely, as a printer that loses power would.
            linger l{1, 0};
            ::setsockopt(clientFd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            DropClient();
        } else {
            model_.faults.silent = true;
        }
        return;
    }
    uint8_t out[4096];
    size_t m;
    while ((m = model_.TakeOutput(out, sizeof out)) > 0) {
        size_t done = 0;
        while (done < m) {
            const ssize_t w = ::write(fd, out + done, m - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            done += static_cast<size_t>(w);
        }
    }
}

void SimServer::RunOnce(int timeoutMs) {
    std::vector<pollfd> fds;
    if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
    if (clientFd_ >= 0) fds.push_back({clientFd_, POLLIN, 0});
    if (ptyMaster_ >= 0) fds.push_back({ptyMaster_, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
    for (const pollfd& p : fds) {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (p.fd == listenFd_) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            if (clientFd_ >= 0) {
                ::close(fd); // one host at a time, like the printer's single port
                continue;
            }
            clientFd_ = fd;
            const int one = 1;
            ::setsockopt(clientFd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        } else if (p.fd == clientFd_) {
            Serve(clientFd_, true);
        } else if (p.fd == ptyMaster_) {
            Serve(ptyMaster_, false);
        }
    }
}

void SimServer::Run(const std::atomic<bool>& stop, int roundMs) {
    while (!stop.load()) RunOnce(roundMs);
}

} // namespace qtxsim
