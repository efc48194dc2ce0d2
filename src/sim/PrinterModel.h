#pragma once

// An independent model of a QTX-K510/K512 receipt printer: it parses the byte stream itself and
// answers as the printer does. It deliberately shares no code with the program's command set, so
// that a wrong byte on either side shows up in the tests.

#include <cstdint>
#include <deque>
#include <map>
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
// "model", "language", "usermode" (the acknowledgement of entering user setting mode) and
// "switchN" (reading memory switch N).
struct ReplyFault {
    bool silent = false;               // send nothing
    bool drop = false;                 // drop the connection instead of answering
    bool restart = false;              // restart instead of answering
    std::vector<uint8_t> before;       // stray bytes sent before the reply
    std::optional<std::vector<uint8_t>> replace; // this instead of the reply
    int times = -1;                    // how many requests it spoils; -1 every one
};

struct Faults {
    bool silent = false;           // answer nothing at all
    long dropAfterBytes = -1;      // drop the connection once this many bytes came in
    std::map<std::string, ReplyFault> replies;
};

// Parses a fault text: KEY:silent, KEY:drop, KEY:restart, KEY:prefix=HEX, KEY:reply=HEX,
// KEY:text=TEXT (a text reply with other text), each optionally followed by "*N" for the first N
// requests only. Returns false on a malformed text.
bool ParseFault(const std::string& text, Faults& faults, std::string& error);

class PrinterModel {
public:
    PrinterModel();

    Identity identity;
    Faults faults;

    // Feeds bytes received from the host; replies become available to TakeOutput.
    void Feed(const uint8_t* bytes, size_t count);
    size_t TakeOutput(uint8_t* buffer, size_t size);
    size_t PendingOutput() const { return output_.size(); }

    // Set when a fault asks for the connection to drop; the server clears it after dropping.
    bool dropRequested = false;

    // Memory switch n as the printer sends it: eight characters, pin 8 first.
    std::string Switch(int n) const;
    void SetSwitch(int n, const std::string& pinsFromPin8);
    const std::map<int, std::string>& switches() const { return switches_; }

    bool inUserMode() const { return userMode_; }
    int restarts() const { return restarts_; }

    // What happened, in order: "init", "select 1", "asb 0", "request version", "enter-user-mode",
    // "write-switch 3 22210222", "end-user-mode", "restart", "test-print 1 2", "print-codepage",
    // "print-status", "feed 255", ...
    const std::vector<std::string>& events() const { return events_; }
    const std::vector<uint8_t>& received() const { return received_; }
    const std::vector<uint8_t>& printData() const { return printData_; }
    void ClearLogs();

    // Switch storage as text lines "N=cccccccc".
    std::string SaveState() const;
    bool LoadState(const std::string& text);

private:
    // Parses one command at the front of pending_; returns the bytes it took, 0 when incomplete.
    size_t ParseOne();
    void Reply(const std::string& request, std::vector<uint8_t> bytes);
    void TextReply(const std::string& request, const std::string& text);
    void Restart();
    void Print(uint8_t byte);

    std::map<int, std::string> switches_;
    std::map<std::string, int> faultUses_;
    std::vector<uint8_t> pending_;
    std::deque<uint8_t> output_;
    std::vector<std::string> events_;
    std::vector<uint8_t> received_;
    std::vector<uint8_t> printData_;
    bool userMode_ = false;
    bool restarting_ = false;
    int restarts_ = 0;
};

std::vector<uint8_t> ParseHex(const std::string& text, bool& ok);

} // namespace qtxsim
