// Pictures of the windows as a user sees them, for the README: run on a real X server with a
// window manager (scripts/screenshots.sh), each window against the simulated printer. The
// pictures are taken from the screen, so they show the window manager's frame.

#include "AboutBox.h"
#include "CommandTestEditor.h"
#include "ConnectionWindow.h"
#include "ConnectionWindowIds.h"
#include "StatusWindow.h"

#include "GuiFixture.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <cstdio>

using namespace tarnwell;
using namespace tarnwell::gui;
using namespace tarnwell::testing;

namespace {

QString outputDir;
int failures = 0;

// Waits until the window is on the screen with its frame and painted, then saves what the screen
// shows of it.
void Take(QWidget* w, const QString& name) {
    w->raise();
    w->activateWindow();
    if (!QTest::qWaitForWindowExposed(w, 5000)) {
        std::fprintf(stderr, "screenshots: %s was never shown\n", qPrintable(name));
        ++failures;
        return;
    }
    if (!QTest::qWaitFor([w] { return w->frameGeometry() != w->geometry(); }, 5000)) {
        std::fprintf(stderr, "screenshots: %s got no window frame\n", qPrintable(name));
        ++failures;
        return;
    }
    QTest::qWait(500); // the last paint
    const QRect frame = w->frameGeometry();
    const QPixmap picture = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString path = outputDir + '/' + name + ".png";
    if (!picture.save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s: %dx%d (window %dx%d)\n", qPrintable(path), frame.width(), frame.height(), w->width(),
                w->height());
}

// The whole screen, for looking at the stacking of the wait box.
void TakeScreen(const QString& name) {
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    picture.save(outputDir + '/' + name + ".png");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InitResources();
    QApplication::setWindowIcon(ProgramIcon());
    outputDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const bool waitBoxToo = argc > 2 && QString::fromLocal8Bit(argv[2]) == "--wait-box";

    InProcessPrinter printer;
    RecordingView view;
    RecordingPauser pauser;

    ConnectionServices services;
    services.messages = &view;
    services.pauser = &pauser;
    services.transports = printer.Factory();
    services.discoverUsb = [] { return std::vector<UsbLink>{}; };
    services.serialDevices = [] { return std::vector<std::string>{"/dev/ttyUSB0"}; };
    ConnectionWindow main(QString(), services);
    main.show();
    Take(&main, "connection-window");

    AboutBox about(&main);
    about.show();
    Take(&about, "about-box");
    about.close();

    FindControl<QPushButton>(&main, connection_ids::kIdCheckCommunication)->click();

    PrinterLink link;
    link.Attach(std::make_unique<SimTransport>(printer.model, printer.wire), InterfaceType::Serial);
    printer.model.SetSwitch(1, "00000010");
    StatusServices statusServices;
    statusServices.messages = &view;
    statusServices.pauser = &pauser;
    StatusWindow status(link, statusServices);
    status.show();
    if (waitBoxToo) {
        QTest::qWait(500);
        TakeScreen("wait-box-screen");
    }
    if (!QTest::qWaitFor([&] { return !status.waitBox(); }, 5000)) ++failures;
    status.GetStatus();
    Take(&status, "status-memory-switch");
    status.settingsTab()->setCurrentIndex(1);
    Take(&status, "status-printer-setting");
    status.close();

    EditorServices editorServices;
    editorServices.messages = &view;
    CommandTestEditor editor(link, editorServices);
    editor.edit()->setPlainText(
        QStringLiteral("1b 40 1b 61 01 1b 45 01 \n1d 21 11 0a 1b 45 00 1d 21 00 \n0a 1d 56 42 00 "));
    editor.show();
    Take(&editor, "command-test-editor");
    return failures == 0 ? 0 : 1;
}
