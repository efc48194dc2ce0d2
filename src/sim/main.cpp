// qtx-printer-sim: a simulated QTX-K510/K512 printer on a loopback TCP port and a pseudo-terminal.

#include "PrinterModel.h"
#include "SimServer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> stopRequested{false};

void OnSignal(int) { stopRequested = true; }

void Usage(FILE* to) {
    std::fputs(
        "Usage: qtx-printer-sim [OPTIONS]\n"
        "A simulated QTX-K510/K512 receipt printer for trying the program without hardware.\n\n"
        "  --tcp PORT          serve on 127.0.0.1:PORT (0 picks a free port; default 9100)\n"
        "  --no-tcp            do not serve TCP\n"
        "  --pty               serve a pseudo-terminal too; its path is printed\n"
        "  --pty-link PATH     make PATH a symbolic link to the pseudo-terminal\n"
        "  --state FILE        keep the memory switches in FILE across runs\n"
        "  --log FILE          append every byte received to FILE as hexadecimal\n"
        "  --maker TEXT        maker name to answer (default KESTRAN)\n"
        "  --model TEXT        model name to answer (default QTX-K512)\n"
        "  --firmware TEXT     firmware text to answer\n"
        "  --language TEXT     language text to answer\n"
        "  --version-byte HEX  first byte of the ROM version answer (default 63)\n"
        "  --silent            answer nothing at all\n"
        "  --drop-after N      drop the connection once N bytes came in\n"
        "  --fault KEY:ACTION  misbehave on one request; KEY is version, firmware, maker, model,\n"
        "                      language, usermode or switchN; ACTION is silent, drop, restart,\n"
        "                      prefix=HEX, reply=HEX or text=TEXT, optionally followed by *N\n"
        "                      to spoil only the first N requests\n"
        "  --help              show this text\n",
        to);
}

} // namespace

int main(int argc, char** argv) {
    qtxsim::PrinterModel model;
    qtxsim::ServerOptions options;
    options.tcpPort = 9100;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qtx-printer-sim: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--tcp") {
            options.tcpPort = std::atoi(value().c_str());
        } else if (arg == "--no-tcp") {
            options.tcpPort = -1;
        } else if (arg == "--pty") {
            options.pty = true;
        } else if (arg == "--pty-link") {
            options.pty = true;
            options.ptyLink = value();
        } else if (arg == "--state") {
            options.stateFile = value();
        } else if (arg == "--log") {
            options.logFile = value();
        } else if (arg == "--maker") {
            model.identity.maker = value();
        } else if (arg == "--model") {
            model.identity.model = value();
        } else if (arg == "--firmware") {
            model.identity.firmware = value();
        } else if (arg == "--language") {
            model.identity.language = value();
        } else if (arg == "--version-byte") {
            model.identity.versionByte = static_cast<uint8_t>(std::strtoul(value().c_str(), nullptr, 16));
        } else if (arg == "--silent") {
            model.faults.silent = true;
        } else if (arg == "--drop-after") {
            model.faults.dropAfterBytes = std::atol(value().c_str());
        } else if (arg == "--fault") {
            std::string error;
            if (!qtxsim::ParseFault(value(), model.faults, error)) {
                std::fprintf(stderr, "qtx-printer-sim: %s\n", error.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "qtx-printer-sim: unknown option '%s'\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }

    qtxsim::SimServer server(model, options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "qtx-printer-sim: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    if (server.tcpPort() > 0) std::printf("listening on 127.0.0.1:%d\n", server.tcpPort());
    if (!server.ptyPath().empty()) std::printf("pseudo-terminal %s\n", server.ptyPath().c_str());
    std::fflush(stdout);
    server.Run(stopRequested);
    return 0;
}
