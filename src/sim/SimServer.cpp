// The platform-free part of the server: files, the log, receipts, the console.

#include "SimServer.h"

#include "SimFiles.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace qtxsim {
namespace {

// Receipt files are numbered; a name in use is skipped, up to this many times.
constexpr int kReceiptNameTries = 100000;

// Four digits are a minimum: 7 gives "job-0007.txt" and 12345 gives "job-12345.txt". The buffer
// holds any int.
std::string ReceiptName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "job-%04d.txt", n);
    return name;
}

// Each name brings its own leading space, and so does " ready", because the caller prints the
// result straight after "conditions:".
std::string ConditionsText(const Conditions& c) {
    std::string text;
    for (const ConditionName& n : ConditionNames())
        if (c.*n.flag) text += std::string(" ") + n.name;
    return text.empty() ? " ready" : text;
}

// "paper-end, paper-near-end, ... or drawer-high"
std::string ConditionList() {
    const auto& names = ConditionNames();
    std::string text;
    // Three names a, b and c come out as "a, b or c": nothing before the first, " or " before the
    // last, a comma before those between.
    for (size_t i = 0; i < names.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i].name;
    return text;
}

} // namespace

bool IsLoopbackAddress(const std::string& address) {
    return address.starts_with("127.");
}

bool SimServer::Start(std::string& error) {
    // The starting count is the baseline, so that AfterInput saves only for restarts that happen
    // later.
    restartsSaved_ = model_.restarts();
    return OpenFiles(error) && StartIo(error);
}

bool SimServer::OpenFiles(std::string& error) {
    if (!options_.stateFile.empty()) {
        std::string text;
        bool exists = false;
        if (!ReadWholeFile(options_.stateFile, text, exists, error)) return false;
        // A missing file is no error: the model keeps the switches it has and the save below
        // creates the file.
        if (exists && !model_.LoadState(text)) {
            error = options_.stateFile + ": not a state file of the simulated printer (lines N=cccccccc)";
            return false;
        }
        // Must be set before the save below, since SaveState writes nothing without it. The
        // returns above leave it false, so a file that was refused is never overwritten.
        stateLoaded_ = true;
        // Written at once, so that a place where it cannot be kept shows now and not at exit.
        if (!SaveState(&error)) {
            error = "the switches cannot be kept: " + error;
            return false;
        }
    }
    if (!options_.logFile.empty()) {
        log_ = OpenForAppend(options_.logFile, error);
        if (!log_) return false;
    }
    if (!options_.receiptsDir.empty()) {
        if (!IsWritableDirectory(options_.receiptsDir, error)) return false;
        // Both callbacks hold `this`, so the model may call them only while this server exists.
        // Without a receipts folder they are not set here.
        model_.receiptSink = [this](int channel, std::string_view text) { OnReceiptText(channel, text); };
        model_.receiptCut = [this](int channel) { CloseReceipt(channel); };
    }
    return true;
}

// With `error` given, the caller reports the failure. Without it the reason goes to stderr, but
// only for the first of several failures in a row; a save that works arms the message again.
bool SimServer::SaveState(std::string* error) {
    if (options_.stateFile.empty() || !stateLoaded_) return true;
    std::string why;
    if (ReplaceFile(options_.stateFile, model_.SaveState(), why)) {
        stateFailed_ = false;
        return true;
    }
    if (error)
        *error = why;
    else if (!stateFailed_)
        std::fprintf(stderr, "qtx-printer-sim: the switches were not saved: %s\n", why.c_str());
    stateFailed_ = true;
    return false;
}

void SimServer::Log(const char* direction, const uint8_t* bytes, size_t count) {
    if (!log_ || count == 0) return;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string& line = logLine_; // kept, so that a long job needs no allocation per read
    line = direction;
    for (size_t i = 0; i < count; ++i) {
        line += ' ';
        // High half first: 0x1b is written as " 1b".
        line += kDigits[bytes[i] >> 4];
        line += kDigits[bytes[i] & 15];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), log_);
    // Flushed per line, so that the log is up to date even if the process is killed.
    std::fflush(log_);
}

void SimServer::AfterInput() {
    // The state file shows the switches after each restart, and whether the printer is in its
    // setting mode.
    if (model_.restarts() != restartsSaved_ || model_.inUserMode() != userModeSaved_) {
        restartsSaved_ = model_.restarts();
        userModeSaved_ = model_.inUserMode();
        SaveState();
    }
}

void SimServer::OnReceiptText(int channel, std::string_view text) {
    // A reference to the channel's slot: opening the file below also marks the receipt as open for
    // the next piece of text.
    std::FILE*& f = receipts_[static_cast<size_t>(channel)];
    if (!f) {
        std::string error;
        for (int tries = 0; !f && tries < kReceiptNameTries; ++tries) {
            bool taken = false;
            // The number moves on with every try and is never reset. If job-0001 and job-0002
            // exist, the first receipt is job-0003 and the next search starts at 4.
            f = CreateNewFile(options_.receiptsDir + "/" + ReceiptName(nextReceipt_++), taken, error);
            // Only a name in use is worth another number; any other failure would most likely
            // repeat.
            if (!f && !taken) break;
        }
        if (!f) {
            // Reported once, not for every piece of text, until a file can be created again.
            if (!receiptFailed_)
                std::fprintf(stderr, "qtx-printer-sim: no receipt written: %s\n", error.c_str());
            receiptFailed_ = true;
            return;
        }
        receiptFailed_ = false;
    }
    std::fwrite(text.data(), 1, text.size(), f);
}

void SimServer::CloseReceipt(int channel) {
    // Comes before the slot is looked at, so that any text the model still hands to OnReceiptText
    // in this call lands in this receipt.
    model_.EndReceipt(channel);
    std::FILE*& f = receipts_[static_cast<size_t>(channel)];
    if (!f) return;
    if (std::fclose(f) != 0)
        std::fprintf(stderr, "qtx-printer-sim: a receipt was not written whole\n");
    else
        ++receiptsWritten_;
    f = nullptr;
}

void SimServer::EndConnection(int channel) {
    model_.EndConnection(channel);
    CloseReceipt(channel);
    // Otherwise the receipt gap would still run out for a connection that is gone.
    lastInput_[static_cast<size_t>(channel)].reset();
}

void SimServer::NoteInput(int channel) {
    const auto now = Clock::now();
    lastInput_[static_cast<size_t>(channel)] = now;
    // Channel 0 is the network port, the only one with an idle timeout.
    if (channel == 0) clientQuietSince_ = now;
}

void SimServer::NoteClientConnected() {
    // Without this a new connection would inherit the silence before it and could be closed at
    // once.
    clientQuietSince_ = Clock::now();
}

int SimServer::TimerWaitMs(int timeoutMs, bool clientOpen) const {
    using std::chrono::milliseconds;
    const auto now = Clock::now();
    long long wait = timeoutMs;
    auto until = [&](Clock::time_point due) {
        // Rounded up: with 0.4 ms left, rounding down would give waits of 0 and a busy loop until
        // the time is due. A time already past gives 0.
        const long long left = std::chrono::ceil<milliseconds>(due - now).count();
        wait = std::min(wait, std::max(left, 0LL));
    };
    // With input 1980 ms ago and a gap of 2000 ms, a wait of 50 ms is cut to 20.
    for (const auto& last : lastInput_)
        if (last) until(*last + kReceiptGap);
    if (clientOpen && options_.idleTimeoutSeconds > 0)
        until(clientQuietSince_ + std::chrono::seconds(options_.idleTimeoutSeconds));
    return static_cast<int>(wait);
}

// Receipts are closed here, but the connection is not: the caller has to close it when this
// returns true.
bool SimServer::RunTimers(bool clientOpen) {
    const auto now = Clock::now();
    for (int channel = 0; channel < PrinterModel::kChannels; ++channel) {
        auto& last = lastInput_[static_cast<size_t>(channel)];
        if (last && now - *last >= kReceiptGap) {
            // Cleared so that the gap fires once per quiet spell; the next input starts it again.
            last.reset();
            CloseReceipt(channel);
        }
    }
    if (!clientOpen || options_.idleTimeoutSeconds <= 0 ||
        now - clientQuietSince_ < std::chrono::seconds(options_.idleTimeoutSeconds))
        return false;
    std::fprintf(stderr, "qtx-printer-sim: closed a connection silent for %d s (--idle-timeout)\n",
                 options_.idleTimeoutSeconds);
    return true;
}

void SimServer::ConsoleLine(const std::string& line) {
    std::istringstream in(line);
    std::string name, state;
    in >> name >> state;
    if (name.empty()) return;
    // Changes go into a copy, so a line that is refused leaves the model as it was.
    Conditions c = model_.conditions();
    if (name == "status") {
        // Only shows the conditions.
    } else if ((state != "on" && state != "off") || !SetCondition(c, name, state == "on")) {
        std::fprintf(stderr, "qtx-printer-sim: say %s with on or off, or status; not '%s'\n",
                     ConditionList().c_str(), line.c_str());
        return;
    }
    model_.SetConditions(c);
    std::printf("conditions:%s\n", ConditionsText(model_.conditions()).c_str());
    std::fflush(stdout);
}

// `stop` is looked at between rounds only, so a request takes effect once the current round is
// over.
void SimServer::Run(const std::atomic<bool>& stop, int roundMs) {
    while (!stop.load())
        RunOnce(roundMs);
}

} // namespace qtxsim
