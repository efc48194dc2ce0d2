#include "fleet/FleetStatus.h"

#include "fleet/WorkerPool.h"
#include "protocol/StatusConversation.h"
#include "util/Pauser.h"

namespace tarnwell {

void ReadStatusOf(StatusPrinter& printer, TransportFactory transports) {
    const auto start = std::chrono::steady_clock::now();
    SleepingPauser pauser;
    PrinterLink link(LinkContext{&pauser}, std::move(transports));
    printer.status = ReadPrinterStatus(link, printer.settings, pauser);
    link.Close();
    printer.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    printer.done.store(true, std::memory_order_release);
}

void ReadFleetStatus(std::vector<std::unique_ptr<StatusPrinter>>& printers, const std::function<void()>& poll,
                     size_t atOnce, std::chrono::milliseconds interval, TransportFactory transports) {
    WorkerPool pool(atOnce > 0 ? atOnce : PrintersAtOnce());
    for (auto& p : printers)
        pool.Submit([printer = p.get(), transports] { ReadStatusOf(*printer, transports); });
    pool.RunToEnd(poll, interval);
}

} // namespace tarnwell
