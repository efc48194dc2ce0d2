// Holds the queues of one port as the program does, then waits to be ended.
// Usage: takeover_helper DEVICE_URI   (the record goes to $XDG_STATE_HOME/tarnwell)

#include "link/DeviceUri.h"
#include "system/CupsPrinters.h"
#include "system/PortTakeover.h"
#include "util/ExitCleanup.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    const auto uri = argc == 2 ? tarnwell::ParseDeviceUri(argv[1]) : std::nullopt;
    if (!uri) return 2;
    tarnwell::CupsPrinters printers;
    tarnwell::PortTakeover takeover(printers, tarnwell::PortTakeover::DefaultRecordDir());
    tarnwell::RunCleanupOnTermination();
    takeover.TakeOver(uri->link);
    std::printf("held %zu\n", takeover.saved().size());
    std::fflush(stdout);
    for (;;)
        ::pause();
}
