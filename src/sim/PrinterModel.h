#pragma once

// An independent model of a QTX-K510/K512 receipt printer: it frames the byte stream itself and
// answers as the printer does. It deliberately shares no code with the program's command set, so
// that a wrong byte on either side shows up in the tests.

#include "CommandFramer.h"
#include "ReceiptPreview.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qtxsim {

struct Identity {
    std::string maker = "KESTRAN";
    std::string model = "QTX-K512";
    std::string firmware = "V1.02 Rev.A";
    std::string language = "ENGLISH";
    uint8_t versionByte = 0x63;
};

// How the printer misbehaves for one request. Requests are named "version", "firmware", "maker",
// "model", "language", "usermode" (the acknowledgement of entering user setting mode), "switchN"
// (reading memory switch N), "status1" to "status4" (DLE EOT n), "paper" (GS r 1, ESC v),
// "drawer" (GS r 2, ESC u) and "asb" (each automatic status back).
struct ReplyFault {
    bool silent = false;                         // send nothing
    bool drop = false;                           // drop the connection instead of answering
    bool restart = false;                        // restart instead of answering
    std::vector<uint8_t> before;                 // stray bytes sent before the reply
    std::optional<std::vector<uint8_t>> replace; // this instead of the reply
    int times = -1;                              // how many requests it spoils; -1 every one
    int delayMs = 0;                             // the reply goes out this late
};

struct Faults {
    bool silent = false;          // answer nothing at all
    long dropAfterBytes = -1;     // drop the connection once this many bytes came in (in all), and every
                                  // later one at its first byte: a printer that went away
    long dropOnceAfterBytes = -1; // drop the connection once this many bytes came in; later ones are
                                  // served: a network that failed for a moment
    bool dropAtRestart = false;   // drop the connection when the setting mode ends (the interface
                                  // restarts with the printer)
    bool silentSwitchesAfterRestart = false; // after a restart, switch reads get no answer
    std::map<std::string, ReplyFault> replies;
};

// Parses a fault text: KEY:silent, KEY:drop, KEY:restart, KEY:prefix=HEX, KEY:reply=HEX,
// KEY:text=TEXT (a text reply with other text), each optionally followed by "*N" for the first N
// requests only. Returns false on a malformed text or an unknown request name.
bool ParseFault(const std::string& text, Faults& faults, std::string& error);

// What the printer's sensors report.
struct Conditions {
    bool paperEnd = false;     // the roll is out: the printer stops and goes offline
    bool paperNearEnd = false; // the roll is nearly out
    bool coverOpen = false;    // the cover is open: offline
    bool offline = false;      // offline for another reason
    // Errors put the printer offline until they are cleared.
    bool recoverableError = false;     // such as a paper jam, cleared once its cause is removed
    bool cutterError = false;          // the autocutter is stuck
    bool unrecoverableError = false;   // a fault of the mechanism or its circuits
    bool autoRecoverableError = false; // such as an overheated head, clears as it cools
    bool drawerHigh = false;           // the cash drawer's sensor (connector pin 3) reads high
    bool operator==(const Conditions&) const = default;
};

// Every condition by the name that the command line (--NAME) and the console (NAME on|off) use.
struct ConditionName {
    const char* name;
    bool Conditions::*flag;
    const char* help;
};
const std::vector<ConditionName>& ConditionNames();

// Sets one condition by its name ("paper-end", "cover-open", "cutter-error", ...).
bool SetCondition(Conditions& conditions, const std::string& name, bool on);

// Status bytes as the printer sends them: DLE EOT n (1-4), GS r n (1, 2), and the four bytes of
// automatic status back.
uint8_t RealTimeStatus(int n, const Conditions& c);
uint8_t TransmitStatus(int n, const Conditions& c);
std::array<uint8_t, 4> AutomaticStatus(const Conditions& c);

// How much of what came in the model keeps for tests to look at; the oldest goes first.
struct Retention {
    size_t receivedBytes = 1 << 20;
    size_t printBytes = 1 << 20;
    size_t events = 4096;
};

class PrinterModel {
  public:
    // Channel 0 is the network port (and the in-process link of the tests), 1 the serial line.
    static constexpr int kChannels = 2;
    // Replies not yet taken beyond this are lost, as from a printer's full transmit buffer.
    static constexpr size_t kOutputLimit = 64 * 1024;

    PrinterModel();
    ~PrinterModel();
    PrinterModel(const PrinterModel&) = delete;
    PrinterModel& operator=(const PrinterModel&) = delete;

    Identity identity;
    Faults faults;
    Retention retention;

    // Feeds bytes received from the host; replies become available to TakeOutput.
    void Feed(const uint8_t* bytes, size_t count) { Feed(0, bytes, count); }
    void Feed(int channel, const uint8_t* bytes, size_t count);
    size_t TakeOutput(uint8_t* buffer, size_t size) { return TakeOutput(0, buffer, size); }
    size_t TakeOutput(int channel, uint8_t* buffer, size_t size);
    size_t PendingOutput(int channel = 0) const;
    // How long the output that became pending last must wait before it goes out (a late reply);
    // asking clears it.
    int TakeOutputDelayMs(int channel = 0);

    // A connection ended: a command cut off is dropped, automatic status back goes off, replies
    // not taken are dropped and the receipt ends. The next connection starts afresh.
    void EndConnection(int channel);
    // The receipt of the job on this channel is complete (the serial line has no connections).
    void EndReceipt(int channel);
    // Where the preview of each job's receipt goes, line by line; none by default.
    std::function<void(int channel, std::string_view text)> receiptSink;
    // Called after a cut (GS V, ESC i, ESC m) went into the preview: the receipt ends there.
    std::function<void(int channel)> receiptCut;

    // Set when a fault asks for the connection to drop; the server clears it after dropping.
    bool dropRequested = false;

    const Conditions& conditions() const { return conditions_; }
    // Changes the sensors; with automatic status back on, a change goes to the host at once.
    void SetConditions(const Conditions& c);

    // Memory switch n as the printer sends it: eight characters, pin 8 first.
    std::string Switch(int n) const;
    void SetSwitch(int n, const std::string& pinsFromPin8);
    const std::map<int, std::string>& switches() const { return switches_; }

    bool inUserMode() const { return userMode_; }
    int restarts() const { return restarts_; }
    uint8_t asbMask(int channel = 0) const;

    // What happened, in order: "init", "select 1", "asb 0", "request version", "enter-user-mode",
    // "write-switch 3 22210222", "end-user-mode", "restart", "test-print 1 2", "print-codepage",
    // "print-status", "feed 255", "request status1", "unknown 1b 78", ... Print content (text,
    // images, barcodes) makes no events: it goes to printData and the receipt.
    const std::vector<std::string>& events() const { return events_; }
    // The last bytes received (all channels) and the last printable text with its line controls,
    // each within its retention.
    const std::vector<uint8_t>& received() const { return received_; }
    const std::vector<uint8_t>& printData() const { return printData_; }
    uint64_t bytesReceived() const { return bytesReceived_; }
    uint64_t unknownCommands() const { return unknownCommands_; }
    void ClearLogs();

    // Switch storage as text lines "N=cccccccc", and kSettingModeLine while the printer is in its
    // setting mode (for whoever looks at the file; a printer switched on again has left it).
    static constexpr char kSettingModeLine[] = "setting-mode=on";
    std::string SaveState() const;
    bool LoadState(const std::string& text);

  private:
    struct Channel;

    void OnFrame(int channel, const Frame& frame);
    void OnCommand(int channel, const Frame& frame);
    void Cut(int channel, bool partial);
    void OnGraphics(Channel& ch, const uint8_t* d, size_t kept);
    void OnTwoDimensionalCode(Channel& ch, const Frame& frame);
    void OnBarcode(Channel& ch, const Frame& frame);
    void Reply(int channel, const std::string& request, std::vector<uint8_t> bytes, bool logged = true);
    void TextReply(int channel, const std::string& request, const std::string& text);
    void SendAutomaticStatus(int channel);
    void Restart();
    // The print state of every channel starts from the switches, as the printer's does when it starts.
    void PowerOn();
    void Event(std::string text);
    void KeepPrinted(const uint8_t* bytes, size_t count);

    std::array<std::unique_ptr<Channel>, kChannels> channels_;
    std::map<int, std::string> switches_;
    std::map<std::string, int> faultUses_;
    std::vector<std::string> events_;
    std::vector<uint8_t> received_;
    std::vector<uint8_t> printData_;
    Conditions conditions_;
    uint64_t bytesReceived_ = 0;
    uint64_t unknownCommands_ = 0;
    bool userMode_ = false;
    int restarts_ = 0;
};

std::vector<uint8_t> ParseHex(const std::string& text, bool& ok);

} // namespace qtxsim
