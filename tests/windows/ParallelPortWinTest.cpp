// The LPT link against stand-ins for the port driver, whose status query Wine does not have: the
// status byte must be exactly "selected", and the time limits come from the settings.

#include "WinTestSupport.h"

#include "link/DeviceIo_win32.h"
#include "link/ParallelPort_win32.h"
#include "link/PortNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarnwell {
namespace {

using testing::SwapCalls;

// The fakes ignore the handle, so its value only has to differ from null and INVALID_HANDLE_VALUE,
// which would mean a failed open.
const HANDLE kPort = reinterpret_cast<HANDLE>(0x1e71);

// Records what the link asks of the driver and holds the answers it gets; as built, it plays a
// ready printer. The order of the calls is kept because several tests check it. Sizes and modes
// expected to be 0 start at 99, so a 0 proves that the link passed it.
struct FakeParallel {
    std::vector<std::string> calls;
    std::string openedPath;
    DWORD share = 99;
    bool queryWorks = true;
    BYTE status = ParallelSelected;
    DWORD ioctlCode = 0, inSize = 99, outSize = 0;
    std::vector<COMMTIMEOUTS> limits;
    std::vector<DWORD> purges;
};
// The fakes are plain functions without an object of their own, so they reach the current test's
// record through this pointer.
FakeParallel* lpt = nullptr;

HANDLE WINAPI Create(LPCSTR path, DWORD, DWORD share, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    lpt->calls.push_back("create");
    lpt->openedPath = path;
    lpt->share = share;
    return kPort;
}
BOOL WINAPI Close(HANDLE) {
    lpt->calls.push_back("close");
    return TRUE;
}
BOOL WINAPI Query(HANDLE, DWORD code, LPVOID, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                  LPOVERLAPPED) {
    lpt->calls.push_back("query");
    lpt->ioctlCode = code;
    lpt->inSize = inSize;
    lpt->outSize = outSize;
    // A failed query leaves the status byte and the returned size untouched and sets the error
    // code, as a driver without this request would.
    if (!lpt->queryWorks) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    *static_cast<BYTE*>(out) = lpt->status;
    *returned = 1;
    return TRUE;
}
BOOL WINAPI SetTimeouts(HANDLE, LPCOMMTIMEOUTS t) {
    lpt->calls.push_back("timeouts");
    lpt->limits.push_back(*t);
    return TRUE;
}
BOOL WINAPI Purge(HANDLE, DWORD flags) {
    lpt->calls.push_back("purge");
    lpt->purges.push_back(flags);
    return TRUE;
}
BOOL WINAPI Flush(HANDLE) {
    lpt->calls.push_back("flush");
    return TRUE;
}
BOOL WINAPI Cancel(HANDLE) {
    lpt->calls.push_back("cancel");
    return TRUE;
}
// Reports the full count as written, so the link never sees a short write.
BOOL WINAPI Write(HANDLE, LPCVOID, DWORD count, LPDWORD written, LPOVERLAPPED) {
    lpt->calls.push_back("write");
    *written = count;
    return TRUE;
}

class ParallelPortTest : public ::testing::Test {
  protected:
    ParallelPortTest() : swap_(win32::Device(), Calls()) { lpt = &fake; }
    // Ports are locals of the test bodies and are gone by now; a fake called after this would go
    // through a null pointer.
    ~ParallelPortTest() override { lpt = nullptr; }

    static win32::DeviceCalls Calls() {
        // The table starts as the system's own, so a call that is not replaced below would reach
        // Windows with the made-up handle. A link that begins to use another call needs a fake for
        // it here.
        win32::DeviceCalls c = win32::SystemDeviceCalls();
        c.createFile = Create;
        c.closeHandle = Close;
        c.deviceIoControl = Query;
        c.setCommTimeouts = SetTimeouts;
        c.purgeComm = Purge;
        c.flushFileBuffers = Flush;
        c.cancelIo = Cancel;
        c.writeFile = Write;
        return c;
    }

    // The port of a name as the link is described from it.
    std::unique_ptr<ParallelPort> Configured(const std::string& name) {
        auto port = std::make_unique<ParallelPort>(LinkContext{});
        EXPECT_EQ(port->Configure(ParallelLink{ParallelDeviceFor(name)}), 1);
        return port;
    }

    FakeParallel fake;
    SwapCalls<win32::DeviceCalls> swap_;
};

TEST_F(ParallelPortTest, AReadyPrinterIsOpenedWithTheSettingsTimeLimits) {
    auto port = Configured("LPT2");
    ASSERT_EQ(port->Open(), 1) << port->failure().detail;
    EXPECT_EQ(fake.openedPath, "LPT2");
    // Share mode 0 opens the port for this program alone.
    EXPECT_EQ(fake.share, 0u);
    EXPECT_EQ(fake.ioctlCode, 0x160004u);
    EXPECT_EQ(fake.inSize, 0u);
    EXPECT_EQ(fake.outSize, 1u);
    // The status is asked before the port is set up, so a printer that is not ready is refused
    // with its time limits and buffers untouched.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"create", "query", "timeouts", "purge", "flush"}));
    ASSERT_EQ(fake.limits.size(), 1u);
    // The window's read limits 10, 10, 10; no time per written byte; five minutes for a write.
    EXPECT_EQ(fake.limits[0].ReadIntervalTimeout, 10u);
    EXPECT_EQ(fake.limits[0].ReadTotalTimeoutMultiplier, 10u);
    EXPECT_EQ(fake.limits[0].ReadTotalTimeoutConstant, 10u);
    EXPECT_EQ(fake.limits[0].WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(fake.limits[0].WriteTotalTimeoutConstant, 300000u);
    EXPECT_EQ(fake.purges, std::vector<DWORD>{0x0F});
    // Open again asks nothing of the printer.
    ASSERT_EQ(port->Open(), 1);
    EXPECT_EQ(fake.calls.size(), 5u);
}

TEST_F(ParallelPortTest, AnythingButExactlySelectedIsRefusedAndThePortReleased) {
    struct Case {
        // 0xC0 is 0x80 and 0x40 together and reads as busy; 0x40 alone also reads as not selected.
        // So 0x80 is the selected bit, and any further bit beside it is enough for a refusal.
        BYTE status;
        const char* words;
    } cases[] = {{0xC0, "busy"},         {0x88, "off line"},      {0x84, "out of paper"},
                 {0x90, "switched off"}, {0xA0, "not connected"}, {0x00, "not selected"},
                 {0x81, "unexpected"},   {0x82, "unexpected"},    {0x40, "busy, not selected"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Assigning in place empties the log for this round while lpt goes on pointing at the same
        // object.
        fake = FakeParallel{};
        fake.status = c.status;
        auto port = Configured("LPT1");
        EXPECT_EQ(port->Open(), 0);
        EXPECT_EQ(port->failure().kind, FailureKind::NotReady);
        EXPECT_NE(port->failure().detail.find(c.words), std::string::npos) << port->failure().detail;
        // The handle is released within Open itself, without a call to Close, and no time limits,
        // purge or flush come before that.
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"create", "query", "close"}));
        uint8_t b[1] = {0};
        EXPECT_EQ(port->Write(b, 1), 0u);
    }
}

TEST_F(ParallelPortTest, APortWhoseStatusCannotBeReadIsRefused) {
    fake.queryWorks = false;
    auto port = Configured("LPT1");
    EXPECT_EQ(port->Open(), 0);
    // A status that cannot be read counts as the wrong kind of device, unlike one that was read
    // and shows a printer that is not ready.
    EXPECT_EQ(port->failure().kind, FailureKind::WrongDevice);
    EXPECT_EQ(fake.calls.back(), "close");
}

TEST_F(ParallelPortTest, OnlyLptNamesAreTaken) {
    ParallelPort port(LinkContext{});
    EXPECT_EQ(ParallelDeviceFor("COM1"), "");
    EXPECT_EQ(port.Configure(ParallelLink{ParallelDeviceFor("COM1")}), 0);
    EXPECT_EQ(port.Configure(SerialLink{"COM1", {}}), 0); // a link of another kind
    EXPECT_EQ(port.Configure(ParallelLink{""}), 0);
    EXPECT_EQ(port.Configure(ParallelLink{ParallelDeviceFor("\\\\.\\LPT3")}), 1);
    EXPECT_EQ(ParallelDeviceFor("LPTX"), "");
    ParallelPort unnamed(LinkContext{});
    EXPECT_EQ(unnamed.Configure(ParallelLink{ParallelDeviceFor("LPTX")}), 0);
    EXPECT_EQ(unnamed.Open(), 0); // names no port: nothing is opened
    // Configure calls no driver function even when it accepts a name, as it did for LPT3.
    EXPECT_TRUE(fake.calls.empty());
}

// The status lines for the live status: asked again each time while the port is open; after a
// refused open, what that open read.
TEST_F(ParallelPortTest, TheStatusLinesAreAskedWhileOpenAndKeptFromARefusedOpen) {
    auto port = Configured("LPT1");
    EXPECT_FALSE(port->PortStatusLines().has_value()); // never read
    ASSERT_EQ(port->Open(), 1);
    // The same status would refuse an open, but on a port already open it is handed back as it is.
    fake.status = 0x84;
    EXPECT_EQ(port->PortStatusLines(), 0x84);
    EXPECT_EQ(fake.calls.back(), "query");
    fake.queryWorks = false;
    // A failed query gives no value; the 0x84 read just before is not repeated.
    EXPECT_FALSE(port->PortStatusLines().has_value());
    // Closing comes before the record is reset, so that this port's "cancel" and "close" do not
    // end up in the log checked at the end.
    port->Close();
    fake = FakeParallel{};
    fake.status = 0x88;
    auto refused = Configured("LPT1");
    EXPECT_EQ(refused->Open(), 0);
    EXPECT_EQ(refused->PortStatusLines(), 0x88);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"create", "query", "close"})); // nothing asked again
}

TEST_F(ParallelPortTest, CloseCancelsThenCloses) {
    auto port = Configured("LPT1");
    uint8_t b[2] = {0x1b, 0x40};
    EXPECT_EQ(port->Write(b, 2), 0u); // not open: untouched
    ASSERT_EQ(port->Open(), 1);
    EXPECT_EQ(port->Write(b, 2), 2u);
    port->Close();
    // Only the last two calls matter here: the cancel needs a handle that is still open, so it
    // must come before the close.
    EXPECT_EQ(std::vector<std::string>(fake.calls.end() - 2, fake.calls.end()),
              (std::vector<std::string>{"cancel", "close"}));
}

} // namespace
} // namespace tarnwell
