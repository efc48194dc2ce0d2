// The print spooler as the Wine tests see and change it, and a stand-in for a program that holds a
// port's printers and is then ended.
// Usage: spooler_helper list                      one line per local printer: name, port, attributes
//        spooler_helper port PRINTER PORT         moves a printer to a port (as installing it would)
//        spooler_helper attributes PRINTER        its level-2 attributes, in decimal
//        spooler_helper set-attributes PRINTER N
//        spooler_helper hold PORT                 holds the port's printers as the program does, says
//                                                 "held N" and waits to be ended

#include "system/LinkNames_win32.h"
#include "system/PortTakeover.h"
#include "system/SpoolerPrinters_win32.h"
#include "util/ExitCleanup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tarnwell;

namespace {

// Rewrites one printer's level-2 record through the spooler.
template <typename Change> bool Rewrite(const char* name, Change change) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<char*>(name), &printer, &defaults)) return false;
    DWORD needed = 0;
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::vector<uint64_t> storage(needed / 8 + 1);
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(storage.data());
    bool done = GetPrinterA(printer, 2, reinterpret_cast<LPBYTE>(info), needed, &needed);
    if (done) {
        change(*info);
        info->pSecurityDescriptor = nullptr;
        done = SetPrinterA(printer, 2, reinterpret_cast<LPBYTE>(info), 0);
    }
    ClosePrinter(printer);
    return done;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    win32::SpoolerPrinters printers;
    if (command == "list" && argc == 2) {
        for (const auto& p : printers.LocalPrinters())
            std::printf("%s\t%s\t%lu\n", p.name.c_str(), p.port.c_str(), p.attributes);
        return 0;
    }
    if (command == "port" && argc == 4) {
        std::string port = argv[3];
        return Rewrite(argv[2], [&](PRINTER_INFO_2A& info) { info.pPortName = port.data(); }) ? 0 : 1;
    }
    if (command == "attributes" && argc == 3) {
        const auto attributes = printers.AttributesOf(argv[2]);
        if (!attributes) return 1;
        std::printf("%lu\n", *attributes);
        return 0;
    }
    if (command == "set-attributes" && argc == 4) {
        const DWORD value = std::strtoul(argv[3], nullptr, 0);
        return Rewrite(argv[2], [&](PRINTER_INFO_2A& info) { info.Attributes = value; }) ? 0 : 1;
    }
    if (command == "hold" && argc == 3) {
        PortTakeover takeover(printers, PortTakeover::DefaultRecordDir());
        RunCleanupOnTermination();
        const auto link = win32::LinkForPortName(argv[2]);
        if (!link) return 2;
        takeover.TakeOver(*link);
        std::printf("held %zu\n", takeover.saved().size());
        std::fflush(stdout);
        for (;;)
            Sleep(INFINITE);
    }
    std::fprintf(stderr, "usage: spooler_helper list | port PRINTER PORT | attributes PRINTER | "
                         "set-attributes PRINTER N | hold PORT\n");
    return 2;
}
