// qtx-printer-sim: a simulated QTX-K510/K512 printer on a TCP port and a pseudo-terminal (TCP only on
// Windows, which has no pseudo-terminals).

#include "PrinterModel.h"
#include "SimFiles.h"
#include "SimServer.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The exit codes: 2 when the command line is refused, 1 when the line was accepted but the server
// could not start.
constexpr int kBadUsage = 2;
constexpr int kStartFailed = 1;
constexpr long kIdleTimeoutMax = 86400; // a day

// The one flag given to both StopWhenAsked and Run. It is atomic because it may change while Run
// is working, and has static storage so that it outlives everything local to main.
std::atomic<bool> stopRequested{false};

// The text goes out in pieces because two parts vary: the pseudo-terminal options appear only
// where the system has them, and the conditions come from ConditionNames, so a new condition shows
// up here without an edit.
void Usage(FILE* to) {
    std::fputs("Usage: qtx-printer-sim [OPTIONS]\n"
               "A simulated QTX-K510/K512 receipt printer for trying the program and point-of-sale software\n"
               "without hardware. It serves one connection at a time; the next waits until the first closes\n"
               "or has been silent for the idle timeout.\n\n"
               "  --tcp PORT          serve TCP on PORT (0 picks a free port; default 9100)\n"
               "  --bind ADDR         listen on the IPv4 address ADDR (default 127.0.0.1); an address other\n"
               "                      than loopback (127.x.x.x) lets every machine that reaches it print\n"
               "                      and change the memory switches, and is warned about\n"
               "  --idle-timeout SECONDS\n"
               "                      close a TCP connection that sent nothing for SECONDS, so that the\n"
               "                      next client is served (default 300; 0 never closes it)\n",
               to);
    // Without pseudo-terminals TCP is all there is to serve.
    const bool pty = qtxsim::SimServer::HasPseudoTerminals();
    if (pty) std::fputs("  --no-tcp            do not serve TCP\n", to);
    std::fputs("  --reject-busy       close a second connection at once instead of keeping it waiting\n", to);
    if (pty)
        std::fputs("  --pty               serve a pseudo-terminal too; its path is printed\n"
                   "  --pty-link PATH     make PATH a symbolic link to the pseudo-terminal\n",
                   to);
    std::fputs("  --state FILE        keep the memory switches in FILE across runs\n"
               "  --log FILE          append every byte received (<<) and sent (>>) to FILE as hexadecimal\n"
               "  --receipts DIR      write a text preview of each receipt to DIR/job-NNNN.txt, as the\n"
               "                      memory switches and the job's commands have it print; its first line\n"
               "                      names the settings in force; a receipt ends at a cut, after 2 s\n"
               "                      without input or when its connection ends\n"
               "  --maker TEXT        maker name to answer (default KESTRAN)\n"
               "  --model TEXT        model name to answer (default QTX-K512)\n"
               "  --firmware TEXT     firmware text to answer\n"
               "  --language TEXT     language text to answer\n"
               "  --version-byte HEX  first byte of the ROM version answer (default 63)\n",
               to);
    // What the status reports: each condition is an option of its own and a word of the console.
    for (const qtxsim::ConditionName& c : qtxsim::ConditionNames()) {
        const std::string option = std::string("--") + c.name;
        // The name is padded to 20 columns, so one of 18 characters still has two spaces before
        // its help. A longer name gets a line of its own, with the help below it in the same
        // column.
        if (option.size() < 19)
            std::fprintf(to, "  %-20s%s\n", option.c_str(), c.help);
        else
            std::fprintf(to, "  %s\n  %-20s%s\n", option.c_str(), "", c.help);
    }
    std::fputs(
        "  --console           read changes from standard input: one of the conditions above\n"
        "                      without its --, then on or off (one a line), or status\n"
        "  --silent            answer nothing at all\n"
        "  --drop-after N      drop the connection once N bytes came in, and every later one at\n"
        "                      its first byte (a printer that went away; on the serial line it\n"
        "                      falls silent)\n"
        "  --drop-once-after N drop the connection once N bytes came in; later ones are served\n"
        "  --drop-at-restart   drop the connection each time the setting mode ends, as an\n"
        "                      interface that restarts with the printer does\n"
        "  --silent-switches-after-restart\n"
        "                      once the printer has restarted, answer no memory switch read\n"
        "  --fault KEY:ACTION  misbehave on one request; KEY is version, firmware, maker, model,\n"
        "                      language, usermode, switchN, status1 to status4 (DLE EOT n), paper\n"
        "                      (GS r 1), drawer (GS r 2) or asb (automatic status); ACTION is silent,\n"
        "                      drop, restart, prefix=HEX, reply=HEX, text=TEXT or delay=MS (the\n"
        "                      reply goes out that late), optionally followed by *N to spoil only\n"
        "                      the first N requests\n"
        "  --version           show the version\n"
        "  --help              show this text\n",
        to);
}

// Callers count on this not returning: the code after a call goes on as if the value were good.
// std::exit does not destroy main's local objects, which is harmless here because each call comes
// before the server is constructed.
[[noreturn]] void BadUsage(const std::string& text) {
    std::fprintf(stderr, "qtx-printer-sim: %s\n", text.c_str());
    std::exit(kBadUsage);
}

// A whole decimal number within [low, high], or a usage error naming the option.
long Number(const std::string& option, const std::string& text, long low, long high) {
    // strtol sets errno on overflow but does not clear it on success, so an old error would spoil
    // a good number. The errno test matters where long has 32 bits: 99999999999 is then clamped to
    // 0x7FFFFFFF, which the range for --drop-after would let through.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // strtol by itself skips leading blanks and takes a sign, so the digit test is what refuses "
    // 80" and "+80". The test of *end refuses "80x".
    if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high ||
        !std::isdigit(static_cast<unsigned char>(text[0])))
        BadUsage(option + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                 ", not '" + text + "'");
    return v;
}

// Four decimal numbers 0-255 with dots between.
bool IsIpv4(const std::string& text) {
    // StartIo parses the address again with inet_pton. Checking the form here as well reports a
    // mistyped address as a usage error, before anything is opened.
    int parts = 0;
    size_t i = 0;
    // The <= matters: after a final dot i equals the length, and one more round must run to find
    // the missing number. With < the text "127.0.0.1." would end with four parts counted and pass.
    // Empty text is refused by the same round.
    while (i <= text.size()) {
        size_t j = i;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            ++j;
        // The limit of three digits is tested before atoi runs, so the conversion cannot overflow.
        if (j == i || j - i > 3 || std::atoi(text.substr(i, j - i).c_str()) > 255) return false;
        ++parts;
        // The end of the text is a valid stop only here, right after a number; how many numbers
        // there were is judged at the return.
        if (j == text.size()) break;
        if (text[j] != '.') return false;
        i = j + 1;
    }
    return parts == 4;
}

} // namespace

// Options are read from left to right, and a later one overwrites an earlier one that sets the
// same value. Checks that depend on several options wait until the loop is done, and the server is
// made only after they pass.
int main(int argc, char** argv) {
    // Declared before the server so that it is destroyed after it: the server works on this object
    // by reference, and its destructor still clears the receipt hooks in it.
    qtxsim::PrinterModel model;
    // The log file and the receipts keep what came in; the running printer keeps none of it.
    model.retention = {0, 0, 256};
    qtxsim::Conditions conditions;
    qtxsim::ServerOptions options;
    options.tcpPort = 9100;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i past the value, so the loop does not take it for an option. The next argument is
        // used whatever it looks like: "--log --pty" logs to a file named "--pty".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) BadUsage(arg + " needs a value");
            return argv[++i];
        };
        // Acts as soon as it is reached, so a bad option further left still ends in a usage error,
        // while anything to the right is not looked at.
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("qtx-printer-sim %s\n", TARNWELL_VERSION);
            return 0;
        } else if ((arg == "--pty" || arg == "--pty-link" || arg == "--no-tcp") &&
                   !qtxsim::SimServer::HasPseudoTerminals()) {
            // This branch must stay ahead of those that handle the three options, which do not ask
            // again whether the system has pseudo-terminals.
            BadUsage(arg + ": Windows has no pseudo-terminals; the simulated printer serves TCP only there");
        } else if (arg == "--tcp") {
            options.tcpPort = static_cast<int>(Number(arg, value(), 0, 65535));
        } else if (arg == "--bind") {
            options.bindAddress = value();
            if (!IsIpv4(options.bindAddress))
                BadUsage("--bind needs an IPv4 address, not '" + options.bindAddress + "'");
        } else if (arg == "--idle-timeout") {
            options.idleTimeoutSeconds = static_cast<int>(Number(arg, value(), 0, kIdleTimeoutMax));
        } else if (arg == "--no-tcp") {
            // A negative port means no TCP at all, unlike 0, which StartIo binds as it is so that
            // the system chooses a port.
            options.tcpPort = -1;
        } else if (arg == "--reject-busy") {
            options.rejectBusy = true;
        } else if (arg == "--pty") {
            options.pty = true;
        } else if (arg == "--pty-link") {
            // A link needs a terminal to point to, so this option implies --pty.
            options.pty = true;
            options.ptyLink = value();
        } else if (arg == "--state") {
            options.stateFile = value();
        } else if (arg == "--log") {
            options.logFile = value();
        } else if (arg == "--receipts") {
            options.receiptsDir = value();
        } else if (arg == "--maker") {
            model.identity.maker = value();
        } else if (arg == "--model") {
            model.identity.model = value();
        } else if (arg == "--firmware") {
            model.identity.firmware = value();
        } else if (arg == "--language") {
            model.identity.language = value();
        } else if (arg == "--version-byte") {
            const std::string text = value();
            bool ok = false;
            // A single digit is padded to a whole byte, so "6" is read as "06".
            const auto bytes = qtxsim::ParseHex(text.size() == 1 ? "0" + text : text, ok);
            if (!ok || bytes.size() != 1)
                BadUsage("--version-byte needs one or two hexadecimal digits, not '" + text + "'");
            model.identity.versionByte = bytes[0];
        } else if (arg.starts_with("--") && qtxsim::SetCondition(conditions, arg.substr(2), true)) {
            // A condition the printer starts with.
        } else if (arg == "--console") {
            // Condition names are tried before this option and those below, so a new condition
            // with the same name as one of them would hide it.
            options.console = true;
        } else if (arg == "--silent") {
            model.faults.silent = true;
        } else if (arg == "--drop-after") {
            model.faults.dropAfterBytes = Number(arg, value(), 0, 0x7FFFFFFF);
        } else if (arg == "--drop-once-after") {
            model.faults.dropOnceAfterBytes = Number(arg, value(), 0, 0x7FFFFFFF);
        } else if (arg == "--drop-at-restart") {
            model.faults.dropAtRestart = true;
        } else if (arg == "--silent-switches-after-restart") {
            model.faults.silentSwitchesAfterRestart = true;
        } else if (arg == "--fault") {
            std::string error;
            if (!qtxsim::ParseFault(value(), model.faults, error)) BadUsage(error);
        } else {
            std::fprintf(stderr, "qtx-printer-sim: unknown option '%s'\n", arg.c_str());
            Usage(stderr);
            return kBadUsage;
        }
    }
    // Tested after the loop because --no-tcp may stand before the --pty that makes it valid.
    if (options.tcpPort < 0 && !options.pty) BadUsage("--no-tcp without --pty leaves nothing to serve");
    // An early refusal, before any socket or terminal is opened. MakePtyLink asks again when it
    // makes the link, since the path may have changed by then.
    if (std::string why; !options.ptyLink.empty() && !qtxsim::SimServer::PtyLinkAllowed(options.ptyLink, why))
        BadUsage(why);
    // The conditions were collected apart, so the model gets the finished set in one call.
    model.SetConditions(conditions);

    // The server takes its own copy of the options; changing them here afterwards would have no
    // effect.
    qtxsim::SimServer server(model, options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "qtx-printer-sim: %s\n", error.c_str());
        // Returning, rather than calling std::exit, runs the server's destructor. It closes what
        // StartIo had already opened, such as the listening socket when the pseudo-terminal then
        // fails.
        return kStartFailed;
    }
    qtxsim::StopWhenAsked(stopRequested);
    // The warning goes to stderr, which leaves stdout to the address lines that a script may read.
    if (server.tcpPort() > 0 && !qtxsim::IsLoopbackAddress(server.bindAddress()))
        std::fprintf(stderr,
                     "qtx-printer-sim: warning: listening on %s:%d, which is not a loopback address: anyone "
                     "who reaches %s can change the simulated printer's memory switches, print to it and "
                     "read its status\n",
                     server.bindAddress().c_str(), server.tcpPort(),
                     server.bindAddress() == "0.0.0.0" ? "any address of this machine" : "that address");
    // With --tcp 0 this line is how the user learns the port, which StartIo reads back with
    // getsockname after binding.
    if (server.tcpPort() > 0)
        std::printf("listening on %s:%d\n", server.bindAddress().c_str(), server.tcpPort());
    if (!server.ptyPath().empty()) std::printf("pseudo-terminal %s\n", server.ptyPath().c_str());
    // Output to a pipe or file is buffered in blocks, and Run does not return until the server
    // stops, so without the flush a waiting reader would not see the addresses.
    std::fflush(stdout);
    // When Run returns, main ends normally, and the server's destructor saves the loaded switch
    // state, finishes open receipts and removes the link if it still points to this run's
    // terminal.
    server.Run(stopRequested);
    return 0;
}
