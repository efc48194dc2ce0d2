#pragma once

#include "PrinterModel.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qtxsim {

struct ServerOptions {
    int tcpPort = -1;                      // -1: no TCP; 0: any free port
    std::string bindAddress = "127.0.0.1"; // the IPv4 address to listen on
    bool rejectBusy = false;               // close a second connection at once instead of keeping it waiting
    bool pty = false;                      // serve a pseudo-terminal as well
    std::string ptyLink;                   // a symbolic link to the pseudo-terminal's device, if wanted
    std::string stateFile;                 // keeps the switches across runs, if given
    std::string logFile;                   // every byte received and sent, as hexadecimal lines, if given
    std::string receiptsDir;               // a text preview of each job's receipt goes here, if given
    bool console = false;                  // take condition changes ("paper-end on", ...) from standard input
    int idleTimeoutSeconds = 300;          // close a TCP connection silent this long; 0: never
};

// Whether `address` (IPv4, dotted decimal) is a loopback address, 127.0.0.0/8: only this machine
// reaches it.
bool IsLoopbackAddress(const std::string& address);

// Serves one PrinterModel on a TCP port and, where the system has them, a pseudo-terminal (not on
// Windows). The network port serves one
// connection at a time, as a printer's does: the next one waits in the listen queue until the
// first closes, or until the first has been silent for the idle timeout and is closed. Each
// connection starts with a fresh command framer. A receipt ends at a cut, after kReceiptGap
// without input, or when its connection ends; each receipt is a file of its own.
class SimServer {
  public:
    // A receipt not ended by a cut ends after this long without input on its channel, whether its
    // connection is still open or not (the serial line has no connections).
    static constexpr std::chrono::milliseconds kReceiptGap{2000};

    // Whether this system can serve a pseudo-terminal as the printer's serial line.
    static bool HasPseudoTerminals();
    // Whether `--pty-link PATH` may put its link there: nothing is there yet, or a symbolic link
    // to a pseudo-terminal (one an earlier run left). Anything else is the user's and stays.
    static bool PtyLinkAllowed(const std::string& path, std::string& error);

    SimServer(PrinterModel& model, ServerOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Checks the files, loads the state and opens the ports; false with a reason on failure.
    bool Start(std::string& error);
    int tcpPort() const { return boundPort_; }
    const std::string& bindAddress() const { return options_.bindAddress; }
    const std::string& ptyPath() const { return ptyPath_; }

    // Serves until `stop` is set; each round waits at most `roundMs`.
    void Run(const std::atomic<bool>& stop, int roundMs = 50);
    void RunOnce(int timeoutMs);

    // Writes the switches to the state file; false with a reason when that fails.
    bool SaveState(std::string* error = nullptr);
    // Receipts written so far.
    int receiptsWritten() const { return receiptsWritten_; }

  private:
    struct Io; // the platform's sockets and terminals
    using Clock = std::chrono::steady_clock;

    // Input came in on the channel (for the network port: the connection is not idle).
    void NoteInput(int channel);
    // A connection was accepted: its idle time starts.
    void NoteClientConnected();
    // `timeoutMs`, or less when a receipt gap or the idle timeout runs out sooner.
    int TimerWaitMs(int timeoutMs, bool clientOpen) const;
    // Ends the receipts whose channel fell quiet; true when the connection, if open, has been
    // silent for the idle timeout and is to be closed.
    bool RunTimers(bool clientOpen);

    bool OpenFiles(std::string& error);
    bool MakePtyLink(std::string& error);
    bool StartIo(std::string& error);
    void Log(const char* direction, const uint8_t* bytes, size_t count);
    // After bytes went into the model: the switches are saved after each restart.
    void AfterInput();
    void OnReceiptText(int channel, std::string_view text);
    void CloseReceipt(int channel);
    void EndConnection(int channel);
    void DropClient(bool reset);
    void ConsoleLine(const std::string& line);

    PrinterModel& model_;
    ServerOptions options_;
    std::unique_ptr<Io> io_;
    int boundPort_ = 0;
    int restartsSaved_ = 0;
    bool userModeSaved_ = false;
    std::string ptyPath_;
    std::FILE* log_ = nullptr;
    std::string logLine_;
    std::array<std::FILE*, PrinterModel::kChannels> receipts_{};
    int receiptsWritten_ = 0;
    int nextReceipt_ = 1;
    bool receiptFailed_ = false;
    bool stateFailed_ = false;
    bool stateLoaded_ = false; // only then is the state file ours to write
    std::array<std::optional<Clock::time_point>, PrinterModel::kChannels> lastInput_{};
    Clock::time_point clientQuietSince_{};
};

} // namespace qtxsim
