/*
 * Pauses the queues that share the link's device and remembers each one's earlier state in
 * `saved_`, mirrored in a record file named after the process id. Three paths give queues back:
 * RestoreAll from memory, the exit cleanup from this process's record, and RecoverLeftovers from
 * the records of processes that are gone. The last two share RestoreFromRecord.
 */
#include "system/PortTakeover.h"

#include "link/DeviceUri.h"
#include "system/RecordFiles.h"
#include "util/FileIo.h"

#include <cstdlib>

namespace tarnwell {
namespace {

constexpr char kRecordPrefix[] = "held-queues.";

// Each line is a queue name, a tab and its state: "Lab\tstopped" gives Lab the state "stopped".
// Lines without a tab are skipped, and an unreadable file gives an empty map.
std::map<std::string, std::string> ReadRecord(const std::string& path) {
    std::map<std::string, std::string> queues;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, 1 << 20).ok) return queues;
    const std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (const auto tab = line.find('\t'); tab != std::string::npos)
            queues[line.substr(0, tab)] = line.substr(tab + 1);
        start = end + 1;
    }
    return queues;
}

} // namespace

bool QueueUsesDevice(const std::string& deviceUri, const LinkSettings& link) {
    const auto uri = ParseDeviceUri(deviceUri);
    if (!uri) return false;
    const LinkSettings& queue = uri->link;
    if (const SerialLink* serial = queue.as<SerialLink>())
        return link.as<SerialLink>() && link.as<SerialLink>()->device == serial->device;
    if (const ParallelLink* parallel = queue.as<ParallelLink>()) return link == LinkSettings{*parallel};
    // A queue of the print system's own USB form names its printer by model and serial number: it
    // is that printer's queue when the link names the same model and serial number.
    const UsbLink *queued = queue.as<UsbLink>(), *used = link.as<UsbLink>();
    // Without a model in the queue's URI there is nothing to tell printers apart by, so it does
    // not match.
    if (!queued || !used || !queued->model || queued->model != used->model) return false;
    const auto *wanted = std::get_if<UsbDeviceName>(&queued->device),
               *name = std::get_if<UsbDeviceName>(&used->device);
    // Only a URI that gives a serial number and no port is compared here; two missing serial
    // numbers must not count as equal.
    return wanted && name && wanted->port.empty() && !wanted->serial.empty() &&
           wanted->serial == name->serial;
}

std::string PortTakeover::DefaultRecordDir() {
    return records::DefaultDir();
}

// The cleanup holds a copy of the path and a reference to the printers, not `this`, so `printers`
// must outlive the takeover. `cleanup_` is declared after `recordPath_` because its initializer
// reads it.
PortTakeover::PortTakeover(SystemPrinters& printers, std::string recordDir)
    : printers_(printers), recordDir_(std::move(recordDir)),
      recordPath_(recordDir_ + "/" + kRecordPrefix + std::to_string(records::ThisProcess())),
      cleanup_(ExitCleanup::Add(
          [&printers = printers_, path = recordPath_] { RestoreFromRecord(printers, path); })) {}

PortTakeover::~PortTakeover() {
    // Leaves the cleanup before restoring. If the process dies in between, the record is still on
    // disk for RecoverLeftovers.
    ExitCleanup::Remove(cleanup_);
    RestoreAll();
}

void PortTakeover::WriteRecord() {
    // No held queues means no file, so a record on disk always stands for something to give back.
    if (saved_.empty()) {
        records::RemoveFile(recordPath_);
        return;
    }
    std::string text;
    for (const auto& [queue, state] : saved_)
        text += queue + "\t" + state + "\n";
    records::MakeFolders(recordDir_);
    WriteFileWhole(recordPath_, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> PortTakeover::TakeOver(const LinkSettings& link) {
    std::vector<std::string> held;
    for (const auto& [queue, state] : printers_.QueuesUsing(link)) {
        // Asking again would report the queue as stopped by our own hold, and saving that would
        // keep it stopped for good.
        if (saved_.count(queue)) continue; // held already; its first state is the one given back
        saved_[queue] = state;
        // Written before the hold: a kill between the two leaves a record of a queue that still
        // runs, and resuming that one does no harm.
        WriteRecord();
        printers_.Hold(queue);
        held.push_back(queue);
    }
    return held;
}

void PortTakeover::RestoreAll() {
    for (const auto& [queue, state] : saved_)
        printers_.Release(queue, state);
    saved_.clear();
    // The map is empty now, so this removes the record, after the queues have been released.
    WriteRecord();
}

std::vector<std::string> PortTakeover::RestoreFromRecord(SystemPrinters& printers,
                                                         const std::string& recordPath) {
    std::vector<std::string> started;
    // Release also returns true for a queue left stopped, so WasRunning keeps those out of the
    // list.
    for (const auto& [queue, state] : ReadRecord(recordPath))
        if (printers.Release(queue, state) && printers.WasRunning(state)) started.push_back(queue);
    records::RemoveFile(recordPath);
    return started;
}

std::vector<std::string> PortTakeover::RecoverLeftovers(SystemPrinters& printers,
                                                        const std::string& recordDir) {
    std::vector<std::string> restored;
    std::vector<std::string> stale;
    for (const std::string& name : records::FilesIn(recordDir, kRecordPrefix)) {
        // sizeof counts the terminating zero, hence the -1: "held-queues.4711" gives 4711. A
        // suffix that is no number gives 0 and the record is treated as left over.
        const long pid = std::atol(name.c_str() + sizeof kRecordPrefix - 1);
        // A record of a program that still runs is that program's own business.
        if (pid > 0 && pid != records::ThisProcess() && records::ProcessRuns(pid)) continue;
        stale.push_back(recordDir + "/" + name);
    }
    for (const std::string& path : stale)
        for (std::string& queue : RestoreFromRecord(printers, path))
            restored.push_back(std::move(queue));
    return restored;
}

} // namespace tarnwell
