// Holds the queues of one port as the program does, then waits to be ended.
// Usage: takeover_helper PORTNAME DEVICE   (the record goes to $XDG_STATE_HOME/tarnwell)

#include "system/CupsPrinters.h"
#include "system/PortTakeover.h"
#include "util/ExitCleanup.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    tarnwell::CupsPrinters printers;
    tarnwell::PortTakeover takeover(printers, tarnwell::PortTakeover::DefaultRecordDir());
    tarnwell::RunCleanupOnTermination();
    takeover.TakeOver(argv[1], argv[2]);
    std::printf("held %zu\n", takeover.saved().size());
    std::fflush(stdout);
    for (;;) ::pause();
}
