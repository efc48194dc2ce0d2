// tarnwell.exe: the windows of Tarnwell Manager on Windows.

#include "ConnectionWindow.h"
#include "WinSupport.h"
#include "link/SocketLayer.h"
#include "system/PortTakeover.h"
#include "system/RegistryReader_win32.h"
#include "system/RegistrySettings.h"
#include "system/SystemPrinters.h"
#include "util/Messages.h"

#include <commctrl.h>
#include <windows.h>

#include <string>

// Prepares what the connection window depends on, then hands it control until Run returns. A
// failed socket start and recovered queues are each reported before the window is constructed, and
// neither ends the program. Declaration order sets lifetimes: the window is destroyed before the
// registry reader and takeover it was given, and the takeover before the printers.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES |
                                                       ICC_TAB_CLASSES | ICC_PROGRESS_CLASS |
                                                       ICC_UPDOWN_CLASS};
    // Must precede the window: a dialog template naming an unregistered control class fails to
    // create.
    InitCommonControlsEx(&controls);

    tarnwell::win::MessageBoxSink unowned;
    // A socket layer that does not start is reported; everything but the network link still works.
    if (const auto failed = tarnwell::StartSocketLayer())
        unowned.ShowMessage(tarnwell::SocketLayerMessage(failed->socketError, failed->systemError));

    const auto printers = tarnwell::MakeSystemPrinters();
    tarnwell::PortTakeover takeover(*printers, tarnwell::PortTakeover::DefaultRecordDir());
    // Runs before the window receives the takeover, with the same record directory that the
    // takeover was given.
    const auto recovered =
        tarnwell::PortTakeover::RecoverLeftovers(*printers, tarnwell::PortTakeover::DefaultRecordDir());
    if (!recovered.empty()) unowned.ShowMessage(tarnwell::QueuesGivenBackMessage(recovered));

    tarnwell::win32::SystemRegistryReader registry;
    const std::string launchText(tarnwell::LaunchTextFromCommandLine(commandLine ? commandLine : ""));
    tarnwell::win::ConnectionWindow window(launchText, registry, &takeover);
    window.Run();
    return 0;
}
