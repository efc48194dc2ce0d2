/*
 * Acts as a receipt printer on a set of ports. Feed passes a port's bytes to its CommandFramer,
 * whose frames come back through OnFrame: text goes to the port's preview, commands go to
 * OnCommand, and answers pass through Reply into a queue that TakeOutput empties. A Channel holds
 * what belongs to one port, while switches, conditions, user mode, faults and logs are shared by
 * the ports. Switch values that a host writes reach the previews only when Restart runs PowerOn.
 * The functions at the top parse fault texts and turn Conditions into status bytes.
 */
#include "PrinterModel.h"

#include "SwitchSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace qtxsim {
namespace {

bool IsPinChar(uint8_t c) {
    return c == '0' || c == '1';
}

// An empty string is not a number here, so "switch" without digits is refused. The cast matters
// because isdigit is undefined for negative char values.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(),
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The names must match the request strings given to Reply, since a fault is looked up there by
// that same text. A name missing here cannot be given a fault through ParseFault.
bool IsRequestName(const std::string& key) {
    static const char* const kNames[] = {"version",  "firmware", "maker",   "model",   "language",
                                         "usermode", "status1",  "status2", "status3", "status4",
                                         "paper",    "drawer",   "asb"};
    for (const char* name : kNames)
        if (key == name) return true;
    if (key.rfind("switch", 0) == 0 && AllDigits(key.substr(6))) {
        // Skips the six letters of "switch". A switch number travels as one byte in GS ( E, hence
        // the upper limit: "switch12" is accepted, "switch0" and "switch256" are not.
        const int n = std::atoi(key.c_str() + 6);
        return n >= 1 && n <= 255;
    }
    return false;
}

// Keeps at most `limit` elements, the newest; drops the oldest half at once so that keeping costs
// little per element.
template <typename T> void Bound(std::vector<T>& v, size_t limit) {
    // What stays is the newest limit / 2 elements, however many were added at once: with a limit
    // of 100, the 101st element leaves 50.
    if (v.size() > limit) v.erase(v.begin(), v.end() - static_cast<long>(limit / 2));
}

} // namespace

// White space is dropped before the digits are paired, so "1b 40" and "1b40" both give 0x1B 0x40.
// Empty text is valid and gives no bytes; an odd number of digits gives no bytes and clears ok.
std::vector<uint8_t> ParseHex(const std::string& text, bool& ok) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits.push_back(c);
    ok = digits.size() % 2 == 0;
    for (size_t i = 0; ok && i < digits.size(); i += 2) {
        unsigned v = 0;
        for (int j = 0; j < 2; ++j) {
            const char c = digits[i + j];
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                      : -1;
            // A bad digit counts as 0 and its byte is still added before the loop stops, so the
            // caller must not use the result when ok is false.
            if (d < 0) ok = false;
            v = v * 16 + static_cast<unsigned>(std::max(d, 0));
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// Reads KEY:ACTION, where the action may carry "=VALUE" and a trailing "*N". The fault is built in
// a local copy and stored last, so a text that fails leaves the faults as they were.
bool ParseFault(const std::string& text, Faults& faults, std::string& error) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        error = "a fault is KEY:ACTION, got '" + text + "'";
        return false;
    }
    const std::string key = text.substr(0, colon);
    if (!IsRequestName(key)) {
        error = "unknown request '" + key + "' in fault '" + text + "'";
        return false;
    }
    std::string action = text.substr(colon + 1);
    // Starting from the fault already set for this key lets several texts add up: "model:delay=50"
    // followed by "model:prefix=00" gives a late reply with an extra byte in front.
    ReplyFault fault = faults.replies.count(key) ? faults.replies[key] : ReplyFault{};
    // A trailing "*N" limits the fault to the first N requests.
    if (const auto star = action.rfind('*'); star != std::string::npos && star + 1 < action.size()) {
        const std::string count = action.substr(star + 1);
        // Only digits after the last star are a count. "model:silent*2" becomes the action
        // "silent" with times 2, while "model:text=A*B" keeps its star as part of the value.
        if (AllDigits(count)) {
            fault.times = std::atoi(count.c_str());
            action.resize(star);
        }
    }
    // Splits at the first equals sign, so a value may contain more of them. Without one, the whole
    // action is the verb and the value is empty.
    const auto eq = action.find('=');
    const std::string verb = action.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string{} : action.substr(eq + 1);
    bool ok = true;
    if (verb == "silent")
        fault.silent = true;
    else if (verb == "drop")
        fault.drop = true;
    else if (verb == "restart")
        fault.restart = true;
    else if (verb == "prefix")
        fault.before = ParseHex(value, ok);
    else if (verb == "delay") {
        // At most six digits, so the largest delay is 999999 ms and atoi cannot overflow. This
        // failure returns with its own message instead of reaching the one for hexadecimal bytes
        // below.
        ok = AllDigits(value) && !value.empty() && value.size() < 7;
        if (ok) fault.delayMs = std::atoi(value.c_str());
        if (!ok) {
            error = "a delay is a number of milliseconds, not '" + value + "'";
            return false;
        }
    } else if (verb == "reply")
        fault.replace = ParseHex(value, ok);
    else if (verb == "text") {
        // Builds the same framing as TextReply, 0x5F before the text and NUL after it, so a host
        // parses the false answer like a real one.
        std::vector<uint8_t> bytes{0x5F};
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
        fault.replace = bytes;
    } else {
        error = "unknown fault action '" + verb + "'";
        return false;
    }
    if (!ok) {
        error = "bad hexadecimal bytes in '" + text + "'";
        return false;
    }
    faults.replies[key] = fault;
    return true;
}

// Pairs each name with a pointer to its member of Conditions, so a new condition needs only a new
// row here for SetCondition to accept it. The table is built once, on the first call.
const std::vector<ConditionName>& ConditionNames() {
    static const std::vector<ConditionName> names{
        {"paper-end", &Conditions::paperEnd, "the paper roll is out"},
        {"paper-near-end", &Conditions::paperNearEnd, "the paper roll is nearly out"},
        {"cover-open", &Conditions::coverOpen, "the cover is open"},
        {"offline", &Conditions::offline, "the printer is offline"},
        {"recoverable-error", &Conditions::recoverableError,
         "an error that clears once its cause is removed"},
        {"cutter-error", &Conditions::cutterError, "the autocutter is stuck"},
        {"unrecoverable-error", &Conditions::unrecoverableError, "an error that needs a repair"},
        {"auto-recoverable-error", &Conditions::autoRecoverableError,
         "an error that clears by itself (a hot head)"},
        {"drawer-high", &Conditions::drawerHigh, "the cash drawer's sensor (connector pin 3) reads high"},
    };
    return names;
}

// Changes only the struct it is given. Ports hear of the change when that struct is passed to
// SetConditions. An unknown name returns false and leaves the struct alone.
bool SetCondition(Conditions& c, const std::string& name, bool on) {
    for (const ConditionName& n : ConditionNames())
        if (name == n.name) {
            c.*n.flag = on;
            return true;
        }
    return false;
}

namespace {

// Bits of the status bytes. Bits 1 and 4 of a DLE EOT reply are always set, so that the host can
// tell it from other replies; bit 4 of the first automatic status byte is set for the same reason.
constexpr uint8_t kRealTimeFixed = 0x12;
constexpr uint8_t kAsbFixed = 0x10;

bool AnyError(const Conditions& c) {
    return c.recoverableError || c.cutterError || c.unrecoverableError || c.autoRecoverableError;
}
// Offline is derived, not just a flag: an open cover, an empty roll or an error puts the printer
// offline even when c.offline is false.
bool Offline(const Conditions& c) {
    return c.offline || c.coverOpen || c.paperEnd || AnyError(c);
}
// The near-end sensor sees no paper either once the roll is out.
bool NearEnd(const Conditions& c) {
    return c.paperNearEnd || c.paperEnd;
}
// Bits 2, 3, 5 and 6 of the error status: recoverable, cutter, unrecoverable, auto-recoverable.
uint8_t ErrorBits(const Conditions& c) {
    return static_cast<uint8_t>((c.recoverableError ? 0x04 : 0) | (c.cutterError ? 0x08 : 0) |
                                (c.unrecoverableError ? 0x20 : 0) | (c.autoRecoverableError ? 0x40 : 0));
}

} // namespace

// Answers DLE EOT n with one byte. With only the cover open, n 1 gives 0x12 | 0x08 = 0x1A and n 2
// gives 0x12 | 0x04 = 0x16. With only the paper out, n 4 gives 0x12 | 0x0C | 0x60 = 0x7E. Another
// n gets just the fixed bits.
uint8_t RealTimeStatus(int n, const Conditions& c) {
    switch (n) {
    case 1: // printer: bit 2 the drawer's sensor, bit 3 offline
        return kRealTimeFixed | (c.drawerHigh ? 0x04 : 0) | (Offline(c) ? 0x08 : 0);
    case 2: // offline cause: bit 2 cover open, bit 5 stopped by paper end, bit 6 an error
        return kRealTimeFixed | (c.coverOpen ? 0x04 : 0) | (c.paperEnd ? 0x20 : 0) | (AnyError(c) ? 0x40 : 0);
    case 3: // errors
        return kRealTimeFixed | ErrorBits(c);
    case 4: // roll paper sensors: bits 2-3 near end, bits 5-6 paper end
        return kRealTimeFixed | (NearEnd(c) ? 0x0C : 0) | (c.paperEnd ? 0x60 : 0);
    default:
        return kRealTimeFixed;
    }
}

// Unlike the real-time replies, these bytes have no fixed bits. Paper nearly out gives 0x03 and
// paper out gives 0x0F, because NearEnd is true for both.
uint8_t TransmitStatus(int n, const Conditions& c) {
    // n 1: bits 0-1 near end, bits 2-3 paper end; n 2: bit 0 the drawer connector's pin 3.
    if (n == 1) return static_cast<uint8_t>((NearEnd(c) ? 0x03 : 0) | (c.paperEnd ? 0x0C : 0));
    return c.drawerHigh ? 0x01 : 0x00;
}

// Byte 0 holds the drawer, offline and cover bits, byte 1 the errors, byte 2 the paper sensors,
// and byte 3 stays 0. With only the paper out the result is 0x18 0x00 0x0F 0x00.
std::array<uint8_t, 4> AutomaticStatus(const Conditions& c) {
    return {static_cast<uint8_t>(kAsbFixed | (c.drawerHigh ? 0x04 : 0) | (Offline(c) ? 0x08 : 0) |
                                 (c.coverOpen ? 0x20 : 0)),
            ErrorBits(c), static_cast<uint8_t>((NearEnd(c) ? 0x03 : 0) | (c.paperEnd ? 0x0C : 0)), 0x00};
}

namespace {

// The part of an automatic status that the items chosen by GS a n cover: bit 0 the drawer
// connector, bit 1 online/offline, bit 2 errors, bit 3 the roll paper sensors.
std::array<uint8_t, 4> AsbView(const std::array<uint8_t, 4>& s, uint8_t mask) {
    // The result serves only to compare two statuses, so the fixed bit is masked away and unchosen
    // items become 0. With mask 1 an opened cover leaves both views equal; with mask 2 it changes
    // bits 0x08 and 0x20 of byte 0.
    return {static_cast<uint8_t>(s[0] & ((mask & 1 ? 0x04 : 0) | (mask & 2 ? 0x68 : 0))),
            static_cast<uint8_t>(mask & 4 ? s[1] : 0), static_cast<uint8_t>(mask & 8 ? s[2] & 0x0F : 0), 0};
}

std::string Hex(const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Reads a count sent low byte first: 0x40 0x01 is 0x0140, or 320. Both bytes must be present.
uint32_t Le16(const uint8_t* p) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8;
}

// The two numberings of GS k share one table: m 0 to 6 index it directly, m 65 to 79 after taking
// off 65. So m 2 and m 67 are both EAN13, and m 79 uses the last entry, index 14.
const char* BarcodeName(uint8_t m) {
    static const char* const kNames[] = {"UPC-A",
                                         "UPC-E",
                                         "EAN13",
                                         "EAN8",
                                         "CODE39",
                                         "ITF",
                                         "CODABAR",
                                         "CODE93",
                                         "CODE128",
                                         "GS1-128",
                                         "GS1 DataBar",
                                         "GS1 DataBar truncated",
                                         "GS1 DataBar limited",
                                         "GS1 DataBar expanded",
                                         "CODE128"};
    if (m <= 6) return kNames[m];
    if (m >= 65 && m <= 79) return kNames[m - 65];
    return "barcode";
}

const char* TwoDimensionalName(uint8_t cn) {
    switch (cn) {
    case 48:
        return "PDF417";
    case 49:
        return "QR code";
    case 50:
        return "MaxiCode";
    case 51:
        return "GS1 DataBar";
    case 52:
        return "composite symbol";
    case 53:
        return "Aztec code";
    case 54:
        return "DataMatrix";
    default:
        return "2D code";
    }
}

} // namespace

// State of one port, kept apart so that a command half received on one port is not mixed with
// bytes of another. The callbacks hold a reference to the model, which must therefore stay at its
// address for as long as the channel lives. The sink is tested at each call, so it may be set
// after construction.
struct PrinterModel::Channel {
    Channel(PrinterModel& model, int index)
        : framer([&model, index](const Frame& f) { model.OnFrame(index, f); }),
          preview([&model, index](std::string_view text) {
              if (model.receiptSink) model.receiptSink(index, text);
          }) {}

    CommandFramer framer;
    ReceiptPreview preview;
    std::deque<uint8_t> output;
    // Set by Reply when a fault applies, and handed out once by TakeOutputDelayMs.
    int delayMs = 0;
    // The items chosen by GS a; 0 means that no automatic status is sent. SetConditions compares
    // the new status with asbSent, the last one sent, through this mask.
    uint8_t asbMask = 0;
    std::array<uint8_t, 4> asbSent{};
    // What a two-dimensional code of each kind holds until it is printed, as the note shows it.
    std::map<uint8_t, std::string> symbols;
    // Graphics stored in the print buffer by GS ( L / GS 8 L, until printed.
    uint32_t graphicsWidth = 0, graphicsHeight = 0;
};

// PowerOn comes last because it reads the switches and goes through the channels, so both must
// exist by then.
PrinterModel::PrinterModel() {
    for (int n : {1, 2, 3, 4, 6, 11, 12})
        switches_[n] = "00000000";
    switches_[5] = "00000001";
    for (int i = 0; i < kChannels; ++i)
        channels_[static_cast<size_t>(i)] = std::make_unique<Channel>(*this, i);
    PowerOn();
}

// Defined here, where Channel is a complete type, because destroying a unique_ptr to it needs the
// full definition.
PrinterModel::~PrinterModel() = default;

// A switch that was not set reads as eight zeros, and reading it does not add it to the map.
std::string PrinterModel::Switch(int n) const {
    const auto it = switches_.find(n);
    return it == switches_.end() ? std::string(8, '0') : it->second;
}

// Stores only eight characters of '0' and '1'; other input leaves the switch as it was. The
// previews are set up again at once, unlike a switch written through GS ( E, which waits for a
// restart.
void PrinterModel::SetSwitch(int n, const std::string& pins) {
    if (pins.size() == 8 && std::all_of(pins.begin(), pins.end(), [](char c) { return IsPinChar(c); }))
        switches_[n] = pins;
    PowerOn();
}

// Gives the switch settings to the previews only. Framers, queued output and status masks are left
// alone; Restart clears those.
void PrinterModel::PowerOn() {
    const SwitchSettings settings = ReadSwitchSettings(switches_);
    for (auto& ch : channels_)
        ch->preview.PowerOn(settings);
}

uint8_t PrinterModel::asbMask(int channel) const {
    return channels_[static_cast<size_t>(channel)]->asbMask;
}

// Counters are kept. The byte faults in Feed therefore go on counting from the same total after
// the logs are cleared.
void PrinterModel::ClearLogs() {
    events_.clear();
    received_.clear();
    printData_.clear();
}

// A retention of 0 turns this log off.
void PrinterModel::Event(std::string text) {
    if (retention.events == 0) return;
    events_.push_back(std::move(text));
    Bound(events_, retention.events);
}

void PrinterModel::KeepPrinted(const uint8_t* bytes, size_t count) {
    if (retention.printBytes == 0) return;
    printData_.insert(printData_.end(), bytes, bytes + count);
    Bound(printData_, retention.printBytes);
}

// Counts and logs the bytes, applies the faults that cut the connection after a number of bytes,
// then hands the rest to the port's framer. The byte total is shared by the ports.
void PrinterModel::Feed(int channel, const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    size_t take = count;
    for (long* limitBytes : {&faults.dropAfterBytes, &faults.dropOnceAfterBytes}) {
        // A negative limit is switched off. With a limit of 100, 90 bytes received and 20
        // arriving, 110 reaches the limit, so 10 bytes are taken. When the total has already
        // passed the limit, one byte is taken.
        if (*limitBytes < 0 || bytesReceived_ + count < static_cast<uint64_t>(*limitBytes)) continue;
        // The connection goes at the byte that reaches the count; what came with it is lost.
        const uint64_t limit = static_cast<uint64_t>(*limitBytes);
        take = std::min(take, static_cast<size_t>(std::max<uint64_t>(
                                  1, limit > bytesReceived_ ? limit - bytesReceived_ : 1)));
        dropRequested = true;
        // The one-time limit turns itself off after it has fired. The other one stays, so a later
        // connection is dropped at its first bytes.
        if (limitBytes == &faults.dropOnceAfterBytes) *limitBytes = -1;
    }
    bytesReceived_ += take;
    if (retention.receivedBytes > 0) {
        received_.insert(received_.end(), bytes, bytes + take);
        Bound(received_, retention.receivedBytes);
    }
    Channel& ch = *channels_[static_cast<size_t>(channel)];
    // None of this call's bytes reach the framer, not even those counted before the limit, and a
    // command begun earlier is forgotten. The flag may also have been set before this call, by a
    // drop fault in Reply or by the restart on leaving user mode.
    if (dropRequested) {
        ch.framer.Reset();
        return;
    }
    // Here count equals take, because take is only reduced where dropRequested is set.
    ch.framer.Feed(bytes, count);
}

// Hands over at most size bytes in order and removes them from the queue. The result is 0 when
// nothing waits.
size_t PrinterModel::TakeOutput(int channel, uint8_t* buffer, size_t size) {
    auto& out = channels_[static_cast<size_t>(channel)]->output;
    const size_t n = std::min(size, out.size());
    std::copy_n(out.begin(), n, buffer);
    out.erase(out.begin(), out.begin() + static_cast<long>(n));
    return n;
}

// Reading the delay also sets it back to 0, so one delay is applied once.
int PrinterModel::TakeOutputDelayMs(int channel) {
    return std::exchange(channels_[static_cast<size_t>(channel)]->delayMs, 0);
}

size_t PrinterModel::PendingOutput(int channel) const {
    return channels_[static_cast<size_t>(channel)]->output.size();
}

void PrinterModel::EndReceipt(int channel) {
    channels_[static_cast<size_t>(channel)]->preview.End();
}

// Clears what belongs to the connection. Switches, user mode and conditions belong to the printer
// and outlast it.
void PrinterModel::EndConnection(int channel) {
    Channel& ch = *channels_[static_cast<size_t>(channel)];
    // Must come before the framer's Reset, which forgets the pending command, and before
    // EndReceipt, so that the note lands on the receipt it concerns. Without anything printed
    // there is no note.
    if (const CommandShape* cut = ch.framer.pending(); cut && ch.preview.printed())
        ch.preview.Note(std::string("[the job ended inside ") + cut->name + "]");
    ch.framer.Reset();
    EndReceipt(channel);
    ch.output.clear();
    ch.asbMask = 0;
    ch.symbols.clear();
    ch.graphicsWidth = ch.graphicsHeight = 0;
}

void PrinterModel::SetConditions(const Conditions& c) {
    conditions_ = c;
    // Computed after conditions_ is stored, since SendAutomaticStatus reads conditions_ again for
    // the bytes it sends.
    const auto now = AutomaticStatus(conditions_);
    for (int i = 0; i < kChannels; ++i) {
        const Channel& ch = *channels_[static_cast<size_t>(i)];
        // Only a change in the chosen items triggers a status, but the status sent is the full
        // four bytes. A port that sent GS a 1 hears of the drawer and not of the cover.
        if (ch.asbMask != 0 && AsbView(now, ch.asbMask) != AsbView(ch.asbSent, ch.asbMask))
            SendAutomaticStatus(i);
    }
}

// The status is recorded as sent before Reply runs, so one swallowed by a fault is not sent again
// until a chosen item changes. It goes out without a log entry because no host request led to it.
void PrinterModel::SendAutomaticStatus(int channel) {
    Channel& ch = *channels_[static_cast<size_t>(channel)];
    ch.asbSent = AutomaticStatus(conditions_);
    Reply(channel, "asb", {ch.asbSent.begin(), ch.asbSent.end()}, false);
}

void PrinterModel::Restart() {
    userMode_ = false;
    ++restarts_;
    // Whatever came in behind the command that restarted the printer is lost, on every port.
    for (auto& ch : channels_) {
        // Restart can run inside a frame handler, called from this framer's own Feed. The Reset
        // then makes that Feed drop the rest of its bytes.
        ch->framer.Reset();
        ch->output.clear();
        ch->asbMask = 0;
    }
    // Puts into effect the switch values written in user mode, which until now were only stored.
    PowerOn();
    Event("restart");
}

// All answers pass here, so faults act in one place. The request is logged first and thus shows in
// the log even when no answer follows. Then come general silence, the fault for this request, and
// the size limit.
void PrinterModel::Reply(int channel, const std::string& request, std::vector<uint8_t> bytes, bool logged) {
    if (logged) Event("request " + request);
    if (faults.silent) return;
    auto& out = channels_[static_cast<size_t>(channel)]->output;
    const auto it = faults.replies.find(request);
    if (it != faults.replies.end()) {
        int& uses = faultUses_[request];
        const ReplyFault& f = it->second;
        // A negative times means no limit. With times 2, uses is 0 and then 1 for the first two
        // requests, which get the fault; the third is answered normally.
        if (f.times < 0 || uses < f.times) {
            // Counted before the fault acts, so that faults that return early, such as drop and
            // restart, use up their number too.
            ++uses;
            if (f.drop) {
                dropRequested = true;
                return;
            }
            if (f.restart) {
                // Restart empties the output queues, so this answer is not sent and earlier ones
                // not yet taken are lost with it.
                Restart();
                return;
            }
            if (f.silent) return;
            // The delay belongs to the port, not to this one reply, and replaces a delay set
            // before and not yet taken.
            channels_[static_cast<size_t>(channel)]->delayMs = f.delayMs;
            out.insert(out.end(), f.before.begin(), f.before.end());
            if (f.replace) bytes = *f.replace;
        }
    }
    // A reply that would take the queue past the limit is left out whole rather than cut; one that
    // fills it exactly still goes in.
    if (out.size() + bytes.size() > kOutputLimit) return;
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Frames the text as 0x5F, the characters, NUL: "AB" becomes 5F 41 42 00.
void PrinterModel::TextReply(int channel, const std::string& request, const std::string& text) {
    std::vector<uint8_t> bytes{0x5F};
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0x00);
    Reply(channel, request, std::move(bytes));
}

void PrinterModel::OnFrame(int channel, const Frame& f) {
    Channel& ch = *channels_[static_cast<size_t>(channel)];
    switch (f.kind) {
    case FrameKind::Text:
        ch.preview.Text(f.text());
        KeepPrinted(f.bytes, f.kept);
        break;
    case FrameKind::Control:
        // Only these four bytes affect the print. CAN and ignored control bytes are neither shown
        // nor kept as print data.
        if (f.bytes[0] == HT || f.bytes[0] == LF || f.bytes[0] == FF || f.bytes[0] == CR) {
            ch.preview.Control(f.bytes[0]);
            KeepPrinted(f.bytes, 1);
        }
        break;
    case FrameKind::Unknown:
        ++unknownCommands_;
        // Logged in hexadecimal, for example "unknown 1b 01". The bytes do not reach the preview.
        Event("unknown " + Hex(f.bytes, f.kept));
        break;
    case FrameKind::Command:
        OnCommand(channel, f);
        break;
    }
}

// Carries out one whole command. For a command over the framer's keep limit, only the first 64
// bytes are here: header fields can be read, but code that reads the data must go by f.kept or
// f.whole(), and sizes shown to the user come from f.length.
void PrinterModel::OnCommand(int channel, const Frame& f) {
    Channel& ch = *channels_[static_cast<size_t>(channel)];
    const uint8_t* p = f.bytes;
    const auto n = [&](size_t i) { return std::to_string(p[i]); };
    if (p[0] == DLE) {
        // Only DLE EOT with n 1 to 4 is answered, under the request names "status1" to "status4".
        // Other DLE commands end here without effect.
        if (p[1] == 0x04 && p[2] >= 1 && p[2] <= 4)
            Reply(channel, "status" + n(2), {RealTimeStatus(p[2], conditions_)});
        return;
    }
    if (p[0] == ESC) {
        switch (p[1]) {
        case '@':
            Event("init");
            ch.preview.Initialize();
            break;
        case '=':
            Event("select " + n(2));
            break;
        case 'J':
            Event("feed " + n(2));
            // ESC J counts its feed in motion units, not lines, so n goes to the log only. ESC d
            // below passes its number of lines on.
            ch.preview.PrintAndFeed(0);
            break;
        case 'd':
            ch.preview.PrintAndFeed(p[2]);
            break;
        case '9':
            Event(p[2] == 5 ? "print-codepage" : p[2] == 6 ? "print-status" : "esc9 " + n(2));
            if (p[2] == 5 || p[2] == 6) ch.preview.Note(p[2] == 5 ? "[code page table]" : "[status page]");
            break;
        // Runs on through the next cases to share their log entry: ESC t 2 sets the code page and
        // logs "esc t 2".
        case 't':
            ch.preview.CodePage(p[2]);
            [[fallthrough]];
        case '!':
            // The test is needed because ESC t also passes through here, and its parameter must
            // not be taken for a font.
            if (p[1] == '!') ch.preview.Font(p[2] & 0x01);
            [[fallthrough]];
        case 'E':
        case '-':
        case 'a':
        case '3':
            Event(std::string("esc ") + static_cast<char>(p[1]) + " " + n(2));
            break;
        case '2':
            Event("esc 2");
            break;
        case 'R':
            ch.preview.InternationalSet(p[2]);
            break;
        case 'M':
            // Takes the font number as a byte or as a digit: 1 and '1' both select font 1.
            ch.preview.Font(p[2] >= '0' ? p[2] - '0' : p[2]);
            break;
        case '4':
            // ESC 4 n, italic on or off: a client that sends ESC 4 alone gives it the next character.
            if (p[2] >= ' ' && p[2] != '0' && p[2] != '1') ch.preview.TextTakenAsParameter("ESC 4", p[2]);
            break;
        case 'p':
            Event("drawer " + n(2));
            break;
        case 'i':
        case 'm':
            Cut(channel, true);
            break;
        case 'u':
            // ESC u and ESC v use the same request names as GS r, so a fault on "drawer" or
            // "paper" covers both ways of asking.
            Reply(channel, "drawer", {TransmitStatus(2, conditions_)});
            break;
        case 'v':
            Reply(channel, "paper", {TransmitStatus(1, conditions_)});
            break;
        case '*':
            // The count at offset 3 is the number of columns. Bit 0x20 of m marks the modes 24
            // dots high: m 33 gives 24, m 1 gives 8.
            ch.preview.ImageBand(static_cast<int>(Le16(p + 3)), (p[2] & 0x20) ? 24 : 8);
            break;
        // Seven header bytes precede the data. A command too long to be kept whole shows its data
        // size instead: a length of 9007 gives "(9000 bytes)".
        case 'Z':
            // ESC Z m n k dL dH d1...dk: a QR code printed at once, its data counted by dL dH.
            ch.preview.Note(
                "[QR code " +
                (f.whole() ? QuoteData(p + 7, f.kept - 7) : "(" + std::to_string(f.length - 7) + " bytes)") +
                "]");
            break;
        default:
            break;
        }
        return;
    }
    if (p[0] == GS) {
        switch (p[1]) {
        case 'a':
            Event("asb " + n(2));
            // Only the low four bits choose items, so GS a 255 acts like GS a 15, and GS a 0
            // switches the automatic status off.
            ch.asbMask = p[2] & 0x0F;
            // Switching it on sends the status once at once; later only changes.
            if (ch.asbMask != 0) SendAutomaticStatus(channel);
            break;
        // The version is a bare byte, while the other four answers are framed by TextReply. Other
        // values of n are logged and get no answer.
        case 'I':
            switch (p[2]) {
            case 0x03:
                Reply(channel, "version", {identity.versionByte});
                break;
            case 0x41:
                TextReply(channel, "firmware", identity.firmware);
                break;
            case 0x42:
                TextReply(channel, "maker", identity.maker);
                break;
            case 0x43:
                TextReply(channel, "model", identity.model);
                break;
            case 0x45:
                TextReply(channel, "language", identity.language);
                break;
            default:
                Event("request gs-i " + n(2));
                break;
            }
            break;
        case 'r':
            // The parameter may be a number or its digit: 1 and '1' (49) both ask for the paper
            // status.
            if (p[2] == 1 || p[2] == 49)
                Reply(channel, "paper", {TransmitStatus(1, conditions_)});
            else if (p[2] == 2 || p[2] == 50)
                Reply(channel, "drawer", {TransmitStatus(2, conditions_)});
            break;
        case 'V': {
            const uint8_t m = p[2];
            // The listed values of m are the partial cuts; any other value is shown as a full cut.
            Cut(channel, m == 1 || m == 49 || m == 66 || m == 98 || m == 104);
            break;
        }
        case '(': {
            const size_t len = Le16(p + 3);
            // The length and wholeness tests come first because the code below reads the data
            // through d. GS ( E without data goes to the general branch at the end.
            if (p[2] == 'E' && len >= 1 && f.whole()) {
                const uint8_t* d = p + 5;
                const uint8_t fn = d[0];
                if (fn == 1 && len == 3 && d[1] == 'I' && d[2] == 'N') {
                    userMode_ = true;
                    Event("enter-user-mode");
                    Reply(channel, "usermode", {0x37, 0x20, 0x00});
                } else if (fn == 2 && len == 4 && d[1] == 'O' && d[2] == 'U' && d[3] == 'T') {
                    Event("end-user-mode");
                    // Outside user mode the command is only logged. Inside it, the restart is what
                    // applies the written switches and ends the mode.
                    if (userMode_) {
                        Restart();
                        if (faults.dropAtRestart) dropRequested = true;
                    }
                } else if (fn == 3 && len >= 2) {
                    // a n c8..c1 for one switch
                    const int sw = d[1];
                    // Takes at most eight pin characters, so only the first switch of the command
                    // is read. A length of 2 gives an empty string, which the size test below
                    // turns away.
                    std::string chars(reinterpret_cast<const char*>(d + 2), std::min<size_t>(len - 2, 8));
                    Event("write-switch " + std::to_string(sw) + " " + chars);
                    // Outside user mode the write is logged and changes nothing.
                    if (userMode_ && chars.size() == 8) {
                        std::string current = Switch(sw);
                        // A character other than '0' or '1' leaves its pin as it is: with
                        // "00000001" stored, "12222222" gives "10000001".
                        for (size_t i = 0; i < 8; ++i)
                            if (IsPinChar(static_cast<uint8_t>(chars[i]))) current[i] = chars[i];
                        // Stored without PowerOn: function 4 reads the new value back at once, but
                        // the previews keep the old settings until the restart.
                        switches_[sw] = current;
                    }
                } else if (fn == 4 && len == 2) {
                    const int sw = d[1];
                    const std::string pins = Switch(sw);
                    // The answer is 0x37 0x21, the eight pin characters and NUL, eleven bytes in
                    // all.
                    std::vector<uint8_t> reply{0x37, 0x21};
                    reply.insert(reply.end(), pins.begin(), pins.end());
                    reply.push_back(0x00);
                    // Any restart counts, also one caused by a reply fault. The request still gets
                    // a log entry, which says why no answer came.
                    if (faults.silentSwitchesAfterRestart && restarts_ > 0)
                        Event("request switch" + std::to_string(sw) + " (not answered after the restart)");
                    else
                        Reply(channel, "switch" + std::to_string(sw), std::move(reply));
                } else {
                    Event("gs-(-e " + std::to_string(fn));
                }
            } else if (p[2] == 'A' && len == 2) {
                Event("test-print " + n(5) + " " + n(6));
                ch.preview.Note("[test print]");
            } else {
                Event(std::string("gs-( ") + static_cast<char>(p[2]));
                // OnGraphics expects data that starts at m. Here that is offset 5, after the
                // 16-bit count; for GS 8 L it is offset 7, after the 32-bit one.
                if (p[2] == 'k') OnTwoDimensionalCode(ch, f);
                if (p[2] == 'L' && f.kept > 5) OnGraphics(ch, p + 5, f.kept - 5);
            }
            break;
        }
        case '8':
            if (f.kept > 7) OnGraphics(ch, p + 7, f.kept - 7);
            break;
        case 'v':
        case 'Q':
            // The width comes in bytes of eight dots and the height in dots: a width field of 48
            // is shown as 384.
            ch.preview.Note("[image " + std::to_string(Le16(p + 4) * 8) + " x " +
                            std::to_string(Le16(p + 6)) + " dots]");
            break;
        case 'k':
            OnBarcode(ch, f);
            break;
        case '/':
            ch.preview.Note("[downloaded image]");
            break;
        default:
            break;
        }
        return;
    }
    if (p[0] == FS) {
        if (p[1] == '&' || p[1] == '.') {
            ch.preview.DoubleByte(p[1] == '&');
        } else if (p[1] == '(' && p[2] == 'C' && f.kept >= 7 && Le16(p + 3) == 2 && p[5] == 0x30) {
            // FS ( C fn 48 m: m 1 the text is UTF-8, m 0 it is in the code page again.
            ch.preview.Utf8(p[6] == 1 || p[6] == '1');
        } else if (p[1] == 'p') {
            Event("nv-image " + n(2));
            ch.preview.Note("[NV image " + n(2) + "]");
        } else if (p[1] == 'l') {
            // Uses length and not kept, because a long font stream arrives with only its first
            // bytes.
            Event("font-download " + std::to_string(f.length) + " bytes");
        }
    }
}

// The receiptCut callback comes last, so whoever listens finds the cut already in the log and the
// preview. It may be left unset.
void PrinterModel::Cut(int channel, bool partial) {
    Event("cut");
    channels_[static_cast<size_t>(channel)]->preview.Cut(partial);
    if (receiptCut) receiptCut(channel);
}

void PrinterModel::OnGraphics(Channel& ch, const uint8_t* d, size_t kept) {
    // d: m fn and the function's parameters.
    if (kept < 2) return;
    const uint8_t fn = d[1];
    // Only the size is remembered until the print function comes. Ten bytes reach to the end of
    // the height field, and the first 64 bytes of an overlong command hold them too. Both sizes
    // are in dots here, so nothing is multiplied.
    if ((fn == 112 || fn == 113) && kept >= 10) {
        // m fn a bx by c xL xH yL yH: raster or column graphics into the print buffer.
        ch.graphicsWidth = Le16(d + 6);
        ch.graphicsHeight = Le16(d + 8);
    } else if (fn == 2 || fn == 50) {
        ch.preview.Note("[image " + std::to_string(ch.graphicsWidth) + " x " +
                        std::to_string(ch.graphicsHeight) + " dots]");
        // The buffer counts as empty after printing, so printing again without new graphics notes
        // 0 x 0 dots.
        ch.graphicsWidth = ch.graphicsHeight = 0;
    } else if ((fn == 69 || fn == 85) && kept >= 4) {
        // The two bytes after fn are the key under which the image is stored.
        ch.preview.Note(std::string(fn == 69 ? "[NV graphics " : "[download graphics ") +
                        QuoteData(d + 2, 2) + "]");
    }
}

void PrinterModel::OnTwoDimensionalCode(Channel& ch, const Frame& f) {
    // GS ( k pL pH cn fn m d1...dk: fn 80 stores the data, fn 81 prints the symbol.
    if (f.kept < 7) return;
    const uint8_t cn = f.bytes[5], fn = f.bytes[6];
    // Eight bytes must be present, or the subtraction below would wrap around.
    if (fn == 80 && f.kept >= 8) {
        // One entry per kind of symbol: storing again replaces it. Printing leaves it in place, so
        // fn 81 sent twice notes the same data twice.
        ch.symbols[cn] =
            f.whole() ? QuoteData(f.bytes + 8, f.kept - 8) : "(" + std::to_string(f.length - 8) + " bytes)";
    } else if (fn == 81) {
        const auto it = ch.symbols.find(cn);
        ch.preview.Note(std::string("[") + TwoDimensionalName(cn) +
                        (it == ch.symbols.end() ? "" : " " + it->second) + "]");
    }
}

void PrinterModel::OnBarcode(Channel& ch, const Frame& f) {
    const uint8_t m = f.bytes[2];
    const uint8_t* data = nullptr;
    size_t count = 0;
    // In this form the data ends with NUL and starts at offset 3. For GS k 2 "123" NUL, kept is 7
    // and count is 4, or 3 without the terminator.
    if (m <= 6) {
        data = f.bytes + 3;
        count = f.kept - 3;
        if (count > 0 && data[count - 1] == NUL) --count;
    } else if (m >= 65 && m <= 79) {
        // In this form byte 3 is the data count, so the data starts one byte later and has no
        // terminator to take off.
        data = f.bytes + 4;
        count = f.kept - 4;
    } else {
        return;
    }
    ch.preview.Note(std::string("[barcode ") + BarcodeName(m) + " " + QuoteData(data, count) + "]");
}

// Writes one line per stored switch, such as "5=00000001", and a last line when the printer is in
// user mode.
std::string PrinterModel::SaveState() const {
    std::ostringstream out;
    for (const auto& [n, pins] : switches_)
        out << n << '=' << pins << '\n';
    if (userMode_) out << kSettingModeLine << '\n';
    return out.str();
}

// A bad line makes the result false but does not stop the reading, so the good lines around it
// still take effect. Switches that the text does not mention keep their values.
bool PrinterModel::LoadState(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    bool ok = true;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // A printer that is switched on has left its setting mode.
        if (line.empty() || line == kSettingModeLine) continue;
        if (eq == std::string::npos) {
            ok = false;
            continue;
        }
        const int n = std::atoi(line.substr(0, eq).c_str());
        const std::string pins = line.substr(eq + 1);
        // atoi gives 0 for text that is not a number, so such lines are refused here together with
        // 0 and negative numbers.
        if (n <= 0 || pins.size() != 8) {
            ok = false;
            continue;
        }
        // Goes through SetSwitch so that the previews follow each loaded value at once.
        SetSwitch(n, pins);
    }
    return ok;
}

} // namespace qtxsim
