#pragma once

#include "PrinterModel.h"

#include <atomic>
#include <string>

namespace qtxsim {

struct ServerOptions {
    int tcpPort = -1;       // -1: no TCP; 0: any free port on 127.0.0.1
    bool pty = false;       // serve a pseudo-terminal as well
    std::string ptyLink;    // a symbolic link to the pseudo-terminal's device, if wanted
    std::string stateFile;  // keeps the switches across runs, if given
    std::string logFile;    // every byte received, as hexadecimal lines, if given
};

// Serves one PrinterModel on a loopback TCP port (one client at a time) and a pseudo-terminal.
class SimServer {
public:
    SimServer(PrinterModel& model, ServerOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    bool Start(std::string& error);
    int tcpPort() const { return boundPort_; }
    const std::string& ptyPath() const { return ptyPath_; }

    // Serves until `stop` is set; each round waits at most `roundMs`.
    void Run(const std::atomic<bool>& stop, int roundMs = 50);
    void RunOnce(int timeoutMs);

    void SaveState();

private:
    void Serve(int fd, bool isTcp);
    void DropClient();
    void Log(const uint8_t* bytes, size_t count);

    PrinterModel& model_;
    ServerOptions options_;
    int listenFd_ = -1;
    int clientFd_ = -1;
    int ptyMaster_ = -1;
    int ptySlaveKeep_ = -1;
    int boundPort_ = 0;
    int logFd_ = -1;
    int restartsSaved_ = 0;
    std::string ptyPath_;
};

} // namespace qtxsim
