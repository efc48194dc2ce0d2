#pragma once

#include "link/PrinterLink.h"
#include "protocol/PrinterStatus.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwell {

// One printer whose status is read: given before the run, filled in by its own thread.
struct StatusPrinter {
    std::string device; // the device URI as given
    LinkSettings settings;

    // Written by the printer's thread; read them once `done` is set.
    PrinterStatus status;
    std::chrono::milliseconds elapsed{0};
    std::atomic<bool> done{false};
};

// Reads one printer's status as ReadPrinterStatus does, on a link of its own, and closes it.
void ReadStatusOf(StatusPrinter& printer, TransportFactory transports = {});

// Reads the status of every printer at once, at most `atOnce` at a time (0: PrintersAtOnce()),
// each on a thread and a link of its own; one that does not answer does not hold up the others.
// `poll` runs on the calling thread about every `interval` while they are read.
void ReadFleetStatus(std::vector<std::unique_ptr<StatusPrinter>>& printers,
                     const std::function<void()>& poll = {}, size_t atOnce = 0,
                     std::chrono::milliseconds interval = std::chrono::milliseconds(100),
                     TransportFactory transports = {});

} // namespace tarnwell
