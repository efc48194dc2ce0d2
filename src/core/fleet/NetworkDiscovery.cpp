#include "fleet/NetworkDiscovery.h"

#include "fleet/ConnectBatch.h"
#include "fleet/WorkerPool.h"
#include "link/HostAddress.h"
#include "link/PrinterLink.h"
#include "protocol/Commands.h"
#include "protocol/Conversations.h"
#include "protocol/ReplyReader.h"
#include "util/Messages.h"
#include "util/Pauser.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <memory>

namespace tarnwell {
namespace {

// Takes plain digits only: "9100" gives 9100, while "09100", "+80" and "80x" give nothing. The
// five-character limit keeps the value below 100000, well within 32 bits.
std::optional<uint32_t> Decimal(std::string_view text, uint32_t max) {
    uint32_t v = 0;
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v > max) return std::nullopt;
    return v;
}

// Returns nullopt itself, so the parser can store the reason and give up in one return statement;
// `why` may be null.
std::nullopt_t Refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return std::nullopt;
}

// Remembers what the check said, for an address that is no supported printer.
class LastMessage final : public MessageSink {
  public:
    void ShowMessage(const Message& m) override { last = m; }
    Message last;
};

// One address that accepted: its conversation runs on a thread of its own and writes only here.
struct Probe {
    uint32_t address = 0;
    uint32_t port = 0;
    DiscoveryProbe kind = DiscoveryProbe::Status;
    bool supported = false;
    CheckFailure failure = CheckFailure::None;
    std::string model, firmware, why;
    // Set last: until then the fields above belong to the probe's thread.
    std::atomic<bool> done{false};

    // Converse has several early returns; storing the flag here covers them all, and the release
    // order makes its writes visible to a thread that loads the flag with acquire.
    void Run() {
        Converse();
        done.store(true, std::memory_order_release);
    }

  private:
    void Converse() {
        SleepingPauser pauser;
        LastMessage messages;
        PrinterLink link(LinkContext{&pauser});
        if (!link.Configure(NetworkLink{Ipv4Address{address}, port}) || !link.Open()) {
            failure = CheckFailure::NotOpened;
            ShowOpenFailure(link, messages);
            why = Said(messages.last);
            return;
        }
        // Nothing that a page printer would print goes out before the address answered the
        // status query as a receipt printer does.
        if (kind == DiscoveryProbe::Status) {
            failure = QueryRealTimeStatus(link);
            if (failure != CheckFailure::None) {
                why = CheckFailureText(failure);
                link.Close();
                return;
            }
        }
        if (!CheckOpenLink(link, pauser, messages, &failure)) {
            why = FailureSummary(failure, Said(messages.last));
            return;
        }
        // The check knows the printer is one of ours; the model and firmware texts are read for
        // the list.
        ReplyReader reader(link, pauser);
        WriteCommand(link, CmdReadModel);
        model = reader.ReadTextReply(16);
        WriteCommand(link, CmdReadFirmware);
        firmware = reader.ReadTextReply(64);
        link.Close();
        supported = true;
    }

    // A message on one line, with its detail.
    static std::string Said(const Message& m) {
        // Works on a copy, one character for one: "a\nb" with the detail "c" becomes "a b (c)".
        // Line breaks within the detail are kept.
        std::string text = m.text;
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        return m.detail.empty() ? text : text + " (" + m.detail + ")";
    }
};

} // namespace

// A /24 spans 256 addresses and gives 254. A /31 gives 2 and a /32 gives 1; taking two off those
// would leave none, or wrap below zero.
uint64_t NetworkRange::count() const {
    return prefix >= 31 ? span() : span() - 2;
}

uint32_t NetworkRange::AddressAt(uint64_t index) const {
    return network + static_cast<uint32_t>(prefix >= 31 ? index : index + 1);
}

std::string NetworkRange::Text() const {
    return AddressText(network) + "/" + std::to_string(prefix) + ":" + std::to_string(tcpPort);
}

std::string AddressText(uint32_t a) {
    return DottedQuadText(a);
}

NetworkRange RangeAround(uint32_t address, uint32_t tcpPort) {
    return NetworkRange{address & 0xFFFFFF00u, 24, tcpPort};
}

namespace {

// A range whose every address may be a printer's, or nothing with why; `shown` is how it was given.
std::optional<NetworkRange> PrinterAddresses(const NetworkRange& range, const std::string& shown,
                                             std::string* why) {
    const uint32_t mask = range.prefix == 0 ? 0 : ~uint32_t{0} << (32 - range.prefix);
    const uint32_t first = range.network >> 24, last = (range.network | ~mask) >> 24;
    if (first == 0 || last >= 224)
        return Refuse(why, "'" + shown +
                               "' holds no printer addresses (0.x.x.x, multicast and reserved "
                               "addresses are not searched)");
    return range;
}

std::string BadPortText(const std::string& shown) {
    return "bad TCP port in '" + shown + "' (1 to 65535)";
}

} // namespace

std::optional<NetworkRange> SearchRangeAround(uint32_t address, int64_t tcpPort, std::string* why) {
    const std::string shown = AddressText(address) + "/24:" + std::to_string(tcpPort);
    if (tcpPort < 1 || tcpPort > 65535) return Refuse(why, BadPortText(shown));
    return PrinterAddresses(RangeAround(address, static_cast<uint32_t>(tcpPort)), shown, why);
}

std::optional<NetworkRange> ParseNetworkRange(std::string_view text, std::string* why) {
    const std::string shown(text);
    NetworkRange range;
    if (text.starts_with('[') || std::count(text.begin(), text.end(), ':') > 1)
        return Refuse(why, "'" + shown +
                               "' is an IPv6 range; IPv6 ranges are not searched (give an IPv4 "
                               "range such as 192.168.1.0/24)");
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const auto port = Decimal(text.substr(colon + 1), 65535);
        if (!port || *port == 0) return Refuse(why, BadPortText(shown));
        range.tcpPort = *port;
        text = text.substr(0, colon);
    }
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        const auto prefix = Decimal(text.substr(slash + 1), 32);
        if (!prefix) return Refuse(why, "bad prefix length in '" + shown + "' (/0 to /32)");
        range.prefix = static_cast<int>(*prefix);
        text = text.substr(0, slash);
    }
    const auto address = ReadDottedQuad(text);
    if (!address)
        return Refuse(why, "'" + shown +
                               "' is not a network: write it as 192.168.1.0/24, 192.168.1.0/24:9100 "
                               "or one address such as 192.168.1.50");
    if (range.prefix < NetworkRange::kWidestPrefix)
        return Refuse(why, "'" + shown + "' spans " + std::to_string(uint64_t{1} << (32 - range.prefix)) +
                               " addresses; search at most a /" +
                               std::to_string(NetworkRange::kWidestPrefix) + " at a time");
    const uint32_t mask = range.prefix == 0 ? 0 : ~uint32_t{0} << (32 - range.prefix);
    range.network = *address & mask;
    return PrinterAddresses(range, shown, why);
}

DiscoveryResult DiscoverNetworkPrinters(const NetworkRange& range, DiscoveryWatcher* watcher,
                                        const DiscoveryLimits& limits, DiscoveryProbe kind) {
    DiscoveryResult result;
    const uint64_t total = range.count();
    ConnectBatch batch(limits.connectLimit);
    WorkerPool pool(limits.conversationsAtOnce);
    // Held by pointer because the pool's threads keep the address of their Probe while this vector
    // grows.
    std::vector<std::unique_ptr<Probe>> probes;
    uint64_t next = 0;
    bool stop = false;
    size_t found = 0;
    // Each conversation takes a socket of its own; the attempts leave room for them.
    const size_t atOnce = std::max<size_t>(
        std::min(limits.connectsAtOnce, ConnectBatch::Capacity(limits.conversationsAtOnce)), 1);
    for (;;) {
        // The floor of 1 on `atOnce` keeps the search moving: with 0 no attempt would start and
        // `next` would never reach `total`.
        while (!stop && next < total && batch.pending() < atOnce) {
            // The index goes along as the tag, which turns a finished attempt back into its
            // address. On failure `next` stays put, so the same address is tried again once a
            // socket may have come free.
            if (!batch.Start(range.AddressAt(next), static_cast<uint16_t>(range.tcpPort), next)) {
                // Out of sockets with nothing of ours to give one back: this address cannot be tried.
                if (batch.pending() == 0 && pool.running() == 0) {
                    ++next;
                    ++result.tried;
                }
                break;
            }
            ++next;
        }
        // A conversation's end is noticed only by Pump further down, so the wait on connections is
        // kept to 10 ms at most while conversations run.
        const auto wait = pool.running() > 0 ? std::min(limits.pollInterval, std::chrono::milliseconds(10))
                                             : limits.pollInterval;
        for (const ConnectBatch::Finished& f : batch.Wait(wait)) {
            if (f.outcome != ConnectBatch::Outcome::Accepted) {
                // An address that did not accept is finished here; one that accepted is counted by
                // Pump when its conversation ends, so neither is counted twice.
                ++result.tried;
                continue;
            }
            auto probe = std::make_unique<Probe>();
            probe->address = range.AddressAt(f.tag);
            probe->port = range.tcpPort;
            probe->kind = kind;
            pool.Submit([p = probe.get()] { p->Run(); });
            probes.push_back(std::move(probe));
        }
        // With no attempts pending, the wait moves to the pool, which wakes as soon as a
        // conversation ends.
        if (batch.pending() == 0 && pool.running() > 0) pool.WaitForChange(limits.pollInterval);
        result.tried += pool.Pump();
        found = 0;
        for (const auto& p : probes)
            found += p->done.load(std::memory_order_acquire) && p->supported ? 1 : 0;
        // Told on while the conversations under way end, so that a window goes on painting.
        if (watcher && !watcher->Progress(result.tried, total, found) && !stop) {
            // Pending attempts and queued conversations are given up without being counted, so
            // `tried` can stay below `total`. Running conversations go on, and later answers of
            // the watcher change nothing.
            stop = true;
            result.cancelled = true;
            batch.Clear();
            pool.DropQueued();
        }
        // Even after a stop the loop stays until the pool is idle, since running threads still
        // write into `probes`.
        if ((stop || next >= total) && batch.pending() == 0 && pool.idle()) break;
    }
    for (const auto& p : probes) {
        if (!p->done.load(std::memory_order_acquire)) continue; // dropped when the search stopped
        const std::string device = "socket://" + AddressText(p->address) + ":" + std::to_string(p->port);
        if (p->supported)
            result.printers.push_back({p->address, p->port, device, p->model, p->firmware});
        else if (!p->why.empty())
            result.others.push_back({p->address, device, p->failure, p->why});
    }
    auto byAddress = [](const auto& a, const auto& b) { return a.address < b.address; };
    std::sort(result.printers.begin(), result.printers.end(), byAddress);
    std::sort(result.others.begin(), result.others.end(), byAddress);
    return result;
}

} // namespace tarnwell
