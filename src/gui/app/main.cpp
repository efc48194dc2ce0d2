// tarnwell: the windows of Tarnwell Manager.

#include "ConnectionWindow.h"
#include "system/CupsPrinters.h"
#include "system/PortTakeover.h"
#include "util/ExitCleanup.h"
#include "util/Messages.h"

#include <QApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler previousHandler = nullptr;

const char kHelp[] = "Usage: tarnwell [PRINTER | DEVICE-URI]\n"
                     "Configures KESTRAN QTX-K510 and QTX-K512 receipt printers.\n\n"
                     "  PRINTER      the name of a system printer queue: its port is preselected\n"
                     "  DEVICE-URI   a printer's device URI, preselected the same way, such as\n"
                     "               socket://127.0.0.1:9100, serial:/dev/ttyUSB0?baud=19200,\n"
                     "               parallel:/dev/lp0 or usb:K512:/dev/usb/lp0\n"
                     "  --help       show this text\n"
                     "  --version    show the version\n";

// Qt ends the program with an abort when it finds no display to open; the user is told instead
// what happened and what works without one.
void NoDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (previousHandler) previousHandler(type, context, text);
        return;
    }
    std::fprintf(stderr,
                 "tarnwell: no display could be opened (%s)\n"
                 "The windows need a graphical desktop; tarnwell-cli does the same work without one "
                 "(tarnwell-cli --help).\n",
                 qPrintable(text.simplified()));
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("tarnwell %s\n", TARNWELL_VERSION);
            return 0;
        }
    }
    // The spooler's queues that this program holds off its port are given back even when it is
    // told to end; this must be set up before any thread starts.
    tarnwell::CupsPrinters printers;
    tarnwell::PortTakeover takeover(printers, tarnwell::PortTakeover::DefaultRecordDir());
    tarnwell::RunCleanupOnTermination();
    const auto recovered =
        tarnwell::PortTakeover::RecoverLeftovers(printers, tarnwell::PortTakeover::DefaultRecordDir());

    previousHandler = qInstallMessageHandler(NoDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    tarnwell::gui::InitResources();
    QApplication::setApplicationName(QStringLiteral("Tarnwell Manager"));
    QApplication::setApplicationVersion(QStringLiteral(TARNWELL_VERSION));
    QApplication::setWindowIcon(tarnwell::gui::ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("tarnwell"));

    // Sockets need no start-up here, and the network link sends without the signal a printer that
    // hung up would raise; a pipe that closes under the program's output must not end it either.
    // Setting the disposition of SIGPIPE cannot fail, and nothing the user does depends on it.
    std::signal(SIGPIPE, SIG_IGN);

    if (!recovered.empty()) {
        tarnwell::gui::MessageBoxSink sink;
        sink.ShowMessage(tarnwell::QueuesGivenBackMessage(recovered));
    }

    tarnwell::gui::ConnectionServices services;
    services.systemPrinters = &printers;
    services.takeover = &takeover;
    const QStringList rest = QApplication::arguments().mid(1);
    tarnwell::gui::ConnectionWindow window(rest.join(' '), services);
    window.exec();
    return 0;
}
