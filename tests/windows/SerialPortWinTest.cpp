// The COM port link against stand-ins for the communications calls: the line settings, time limits
// and discards it programs, the DSR check, and the port given back on every path.

#include "WinTestSupport.h"

#include "link/DeviceIo_win32.h"
#include "link/PortNames.h"
#include "link/SerialPort_win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarnwell {
namespace {

using testing::RecordingPauser;
using testing::SwapCalls;

// An arbitrary value that stands for the open port. Create hands it out and Close expects it back,
// so closing some other handle fails the test.
const HANDLE kPort = reinterpret_cast<HANDLE>(0x5e71);

// What the stand-in port reports and what was done to it.
struct FakeComm {
    // Calls in the order they arrived. GetTimeouts and ClearError leave no entry here, so the
    // expected sequences in the tests do not list them.
    std::vector<std::string> calls;
    std::string openedPath;
    // share starts at 99 because the expected value is 0: a zero seen later must have come through
    // Create.
    DWORD access = 0, share = 99, creation = 0, flags = 0;
    DCB reported{}; // the driver's line settings
    // Every block handed to SetState, including a refused one. After an open and a close the first
    // entry is the programmed line and the last is what was put back.
    std::vector<DCB> written;
    std::vector<COMMTIMEOUTS> limits;
    std::vector<DWORD> purges;
    DWORD modem = MS_DSR_ON | MS_CTS_ON;
    std::string failAt; // the call that fails: "create", "getstate", "setstate", "modem", "timeouts"
    DWORD createError = ERROR_FILE_NOT_FOUND;
    int closes = 0;
};
FakeComm* comm = nullptr;

HANDLE WINAPI Create(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation,
                     DWORD flags, HANDLE) {
    comm->calls.push_back("create");
    comm->openedPath = path;
    comm->access = access;
    comm->share = share;
    comm->creation = creation;
    comm->flags = flags;
    // The attempt is logged before it fails, and the error code is set because
    // OpenFailuresNameTheirReason expects the failure kind to follow from it.
    if (comm->failAt == "create") {
        SetLastError(comm->createError);
        return INVALID_HANDLE_VALUE;
    }
    return kPort;
}
BOOL WINAPI Close(HANDLE h) {
    EXPECT_EQ(h, kPort);
    comm->calls.push_back("close");
    ++comm->closes;
    return TRUE;
}
BOOL WINAPI GetState(HANDLE, LPDCB dcb) {
    comm->calls.push_back("getstate");
    // GetCommState requires the caller to fill in DCBlength beforehand; this catches a link that
    // forgets.
    EXPECT_EQ(dcb->DCBlength, sizeof(DCB));
    if (comm->failAt == "getstate") return FALSE;
    *dcb = comm->reported;
    return TRUE;
}
BOOL WINAPI SetState(HANDLE, LPDCB dcb) {
    comm->calls.push_back("setstate");
    comm->written.push_back(*dcb);
    // The block is already stored here, so a size of 1 means the first call. Just that one fails;
    // a later call that puts the old settings back succeeds.
    return comm->failAt == "setstate" && comm->written.size() == 1 ? FALSE : TRUE;
}
BOOL WINAPI ModemStatus(HANDLE, LPDWORD status) {
    comm->calls.push_back("modem");
    if (comm->failAt == "modem") return FALSE;
    *status = comm->modem;
    return TRUE;
}
// In member order: read interval 1, read multiplier 2, read constant 3, write multiplier 4, write
// constant 5. The close test recognises the restored limits by the 1 and the 5.
BOOL WINAPI GetTimeouts(HANDLE, LPCOMMTIMEOUTS t) {
    *t = {1, 2, 3, 4, 5}; // the driver's own
    return TRUE;
}
BOOL WINAPI SetTimeouts(HANDLE, LPCOMMTIMEOUTS t) {
    comm->calls.push_back("timeouts");
    comm->limits.push_back(*t);
    // Same scheme as SetState: the first programming fails, and a later restore goes through.
    return comm->failAt == "timeouts" && comm->limits.size() == 1 ? FALSE : TRUE;
}
BOOL WINAPI Purge(HANDLE, DWORD flags) {
    comm->calls.push_back("purge");
    comm->purges.push_back(flags);
    return TRUE;
}
BOOL WINAPI ClearError(HANDLE, LPDWORD errors, LPCOMSTAT status) {
    *errors = 0;
    *status = {};
    return TRUE;
}
// Logs the size asked for, then delivers at most three bytes: a request for 16 is logged as "read
// 16" and returns 3.
BOOL WINAPI Read(HANDLE, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED) {
    comm->calls.push_back("read " + std::to_string(size));
    const char answer[] = "QTX";
    const DWORD n = std::min<DWORD>(size, 3);
    std::memcpy(buffer, answer, n);
    *got = n;
    return TRUE;
}
BOOL WINAPI Write(HANDLE, LPCVOID, DWORD count, LPDWORD written, LPOVERLAPPED) {
    comm->calls.push_back("write " + std::to_string(count));
    *written = count;
    return TRUE;
}

class SerialPortTest : public ::testing::Test {
  protected:
    // swap_ is declared last, so it is built after fake and pauser and destroyed before them. Its
    // initialiser runs ahead of the body, so comm is still null while the table is being swapped.
    SerialPortTest() : swap_(win32::Device(), Calls()) {
        comm = &fake;
        // Members the link must leave as the driver reported them.
        fake.reported.DCBlength = sizeof(DCB);
        // A rate that marks the driver's own settings: tests that look for a restored line check
        // for 1200.
        fake.reported.BaudRate = 1200;
        fake.reported.fBinary = 1;
        fake.reported.fErrorChar = 1;
        fake.reported.fAbortOnError = 1;
        // This flag, fTXContinueOnXoff and fNull start at 1 because the open test expects 0 for
        // them, which then can only be the link's doing.
        fake.reported.fDsrSensitivity = 1;
        fake.reported.fTXContinueOnXoff = 1;
        fake.reported.fNull = 1;
        fake.reported.XonLim = 77;
        fake.reported.XoffLim = 66;
        fake.reported.XonChar = 0x11;
        fake.reported.XoffChar = 0x13;
        fake.reported.ErrorChar = '?';
        fake.reported.EofChar = 0x1a;
        fake.reported.EvtChar = '!';
    }
    // Ports are locals of the test bodies and are gone by now, so their destructors still found
    // comm set.
    ~SerialPortTest() override { comm = nullptr; }

    // Starts from the system's table, so an entry that is not replaced below would reach the real
    // Windows call.
    static win32::DeviceCalls Calls() {
        win32::DeviceCalls c = win32::SystemDeviceCalls();
        c.createFile = Create;
        c.closeHandle = Close;
        c.getCommState = GetState;
        c.setCommState = SetState;
        c.getCommModemStatus = ModemStatus;
        c.getCommTimeouts = GetTimeouts;
        c.setCommTimeouts = SetTimeouts;
        c.purgeComm = Purge;
        c.clearCommError = ClearError;
        c.readFile = Read;
        c.writeFile = Write;
        return c;
    }

    // Returns a configured but unopened port. EXPECT is used because ASSERT needs a function
    // returning void. The port holds a pointer to the fixture's pauser and must not outlive it.
    std::unique_ptr<SerialPort> Configured(LinkSettings s) {
        auto port = std::make_unique<SerialPort>(LinkContext{&pauser});
        EXPECT_EQ(port->Configure(s), 1);
        return port;
    }

    FakeComm fake;
    RecordingPauser pauser;
    SwapCalls<win32::DeviceCalls> swap_;
};

// The link of a port named as the user names it, described where a link is described.
LinkSettings Com(const std::string& name) {
    return SerialLink{SerialDeviceFor(name), {}};
}

LineSettings& Line(LinkSettings& s) {
    return s.as<SerialLink>()->line;
}

TEST_F(SerialPortTest, OpensThePortAloneAndProgramsTheLineAsTheTableSays) {
    LinkSettings s = Com("COM3");
    Line(s).baudRate = 19200;
    Line(s).dataBits = 7;
    Line(s).parity = Parity::Even;
    Line(s).stopBits = StopBits::Two;
    Line(s).flowControl = FlowControl::XonXoff;
    SerialPort port(LinkContext{&pauser});
    ASSERT_EQ(port.Configure(s), 1);
    ASSERT_EQ(port.Open(), 1) << port.failure().detail;

    EXPECT_EQ(fake.openedPath, "COM3");
    EXPECT_EQ(fake.access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
    EXPECT_EQ(fake.share, 0u);
    EXPECT_EQ(fake.creation, static_cast<DWORD>(OPEN_EXISTING));
    EXPECT_EQ(fake.flags, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(pauser.waits, std::vector<int>{100});
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"create", "getstate", "setstate", "modem", "timeouts", "purge"}));

    ASSERT_EQ(fake.written.size(), 1u);
    const DCB& d = fake.written.front();
    EXPECT_EQ(d.BaudRate, 19200u);
    EXPECT_EQ(d.ByteSize, 7);
    EXPECT_EQ(d.Parity, 2);
    EXPECT_EQ(d.StopBits, 2);
    EXPECT_EQ(d.fParity, 1u);
    EXPECT_EQ(d.fOutxCtsFlow, 1u);
    EXPECT_EQ(d.fOutxDsrFlow, 1u);
    EXPECT_EQ(d.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(d.fDsrSensitivity, 0u);
    EXPECT_EQ(d.fTXContinueOnXoff, 0u);
    EXPECT_EQ(d.fOutX, 1u);
    EXPECT_EQ(d.fInX, 1u);
    EXPECT_EQ(d.fNull, 0u);
    EXPECT_EQ(d.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    // Everything else is the driver's.
    EXPECT_EQ(d.fBinary, 1u);
    EXPECT_EQ(d.fErrorChar, 1u);
    EXPECT_EQ(d.fAbortOnError, 1u);
    EXPECT_EQ(d.XonLim, 77);
    EXPECT_EQ(d.XoffLim, 66);
    EXPECT_EQ(d.XonChar, 0x11);
    EXPECT_EQ(d.XoffChar, 0x13);
    EXPECT_EQ(d.ErrorChar, '?');
    EXPECT_EQ(d.EofChar, 0x1a);
    EXPECT_EQ(d.EvtChar, '!');

    ASSERT_EQ(fake.limits.size(), 1u);
    const COMMTIMEOUTS& t = fake.limits.front();
    EXPECT_EQ(t.ReadIntervalTimeout, 10u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 10u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 100u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 5u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 3000u);
    EXPECT_EQ(fake.purges, std::vector<DWORD>{0x0F});
}

TEST_F(SerialPortTest, ParityAndFlowControlSetTheirFlags) {
    struct Case {
        Parity parity;
        FlowControl flow;
        DWORD fParity, xonXoff;
    } cases[] = {{Parity::None, FlowControl::Hardware, 0, 0},
                 {Parity::Odd, FlowControl::Hardware, 1, 0},
                 {Parity::Even, FlowControl::XonXoff, 1, 1},
                 {Parity::None, FlowControl::XonXoff, 0, 1}};
    for (const Case& c : cases) {
        LinkSettings s = Com("COM1");
        Line(s).parity = c.parity;
        Line(s).flowControl = c.flow;
        const DCB d = MakeLineSettings(Line(s), fake.reported);
        EXPECT_EQ(d.Parity, static_cast<BYTE>(c.parity));
        EXPECT_EQ(d.fParity, c.fParity);
        EXPECT_EQ(d.fOutX, c.xonXoff);
        EXPECT_EQ(d.fInX, c.xonXoff);
        // Hardware gating of the output stays in both flow choices.
        EXPECT_EQ(d.fOutxCtsFlow, 1u);
        EXPECT_EQ(d.fOutxDsrFlow, 1u);
    }
}

TEST_F(SerialPortTest, APrinterWithoutDsrIsRefusedAndThePortGivenBack) {
    // CTS alone is not enough: the link looks for DSR.
    fake.modem = MS_CTS_ON;
    auto port = Configured(Com("COM2"));
    EXPECT_EQ(port->Open(), 0);
    EXPECT_EQ(port->failure().kind, FailureKind::NotReady);
    EXPECT_NE(port->failure().detail.find("DSR"), std::string::npos);
    EXPECT_EQ(fake.closes, 1);
    // The driver's own line settings went back before the port was closed.
    ASSERT_EQ(fake.written.size(), 2u);
    EXPECT_EQ(fake.written.back().BaudRate, 1200u);
    EXPECT_EQ(fake.calls.back(), "close");
    // Switched on, the printer is found by the next open.
    fake.modem = MS_DSR_ON;
    // The same object opens again without a new Configure, so a refused open must leave its
    // settings usable.
    EXPECT_EQ(port->Open(), 1);
}

TEST_F(SerialPortTest, EveryFailingStepClosesThePort) {
    for (const char* step : {"create", "getstate", "setstate", "modem", "timeouts"}) {
        SCOPED_TRACE(step);
        // Assigning in place keeps comm valid. It also clears the reported line settings from the
        // constructor, so this test does not check restored values.
        fake = FakeComm{};
        fake.failAt = step;
        auto port = Configured(Com("COM4"));
        EXPECT_EQ(port->Open(), 0);
        // When create fails there is no handle, so nothing may be closed; after any later step
        // exactly one close is due.
        EXPECT_EQ(fake.closes, std::string(step) == "create" ? 0 : 1);
        EXPECT_EQ(pauser.waits.back(), 100); // the wait after opening comes whatever happened
        uint8_t b[4];
        // Taken after the failed open, so the comparison below shows that Write and Read return 0
        // without reaching the device.
        const size_t before = fake.calls.size();
        EXPECT_EQ(port->Write(b, 4), 0u);
        EXPECT_EQ(port->Read(b, 4), 0);
        EXPECT_EQ(fake.calls.size(), before);
    }
}

TEST_F(SerialPortTest, OpenFailuresNameTheirReason) {
    struct Case {
        DWORD error;
        FailureKind kind;
    } cases[] = {{ERROR_FILE_NOT_FOUND, FailureKind::Missing},
                 {ERROR_ACCESS_DENIED, FailureKind::Busy},
                 {ERROR_SHARING_VIOLATION, FailureKind::Busy}};
    for (const Case& c : cases) {
        fake.failAt = "create";
        fake.createError = c.error;
        auto port = Configured(Com("COM4"));
        EXPECT_EQ(port->Open(), 0);
        EXPECT_EQ(port->failure().kind, c.kind);
        EXPECT_NE(port->failure().detail.find("COM4"), std::string::npos);
    }
}

TEST_F(SerialPortTest, PortNamesAreTheDevicePathsAndNothingElseIsOpened) {
    EXPECT_EQ(Configured(Com("COM12"))->devicePath(), "\\\\.\\COM12");
    EXPECT_EQ(Configured(Com("\\\\.\\COM12"))->devicePath(), "\\\\.\\COM12");
    EXPECT_EQ(Configured(Com("COM9"))->devicePath(), "COM9");
    for (const char* name : {"/dev/ttyS0", "C:\\boot.ini", "COM", "COM0"}) {
        // The name stands for no port: the link described for it has no device, and none is opened.
        SerialPort port(LinkContext{&pauser});
        EXPECT_EQ(port.Configure(Com(name)), 0) << name;
        EXPECT_EQ(port.Open(), 0);
        EXPECT_EQ(port.failure().kind, FailureKind::WrongDevice) << name;
    }
    EXPECT_TRUE(fake.calls.empty());
    SerialPort empty(LinkContext{&pauser});
    EXPECT_EQ(empty.Configure(Com("")), 0);
}

TEST_F(SerialPortTest, ReadsAndWritesOnlyWhenOpenAndOpenTwiceProgramsOnce) {
    auto port = Configured(Com("COM1"));
    uint8_t b[16] = {0x1b, 0x40};
    EXPECT_EQ(port->Write(b, 2), 0u);
    EXPECT_EQ(port->Read(b, 16), 0);
    EXPECT_TRUE(fake.calls.empty());
    ASSERT_EQ(port->Open(), 1);
    // A second Open succeeds but changes nothing: one written block means the line was not
    // programmed again.
    ASSERT_EQ(port->Open(), 1);
    EXPECT_EQ(fake.written.size(), 1u);
    EXPECT_EQ(port->Write(b, 0), 0u);
    EXPECT_EQ(port->Write(nullptr, 2), 0u);
    EXPECT_EQ(port->Write(b, 2), 2u);
    EXPECT_EQ(port->Read(b, 16), 3);
    EXPECT_EQ(port->Read(b, 0), 0);
    // The zero-byte read returned before reaching the device, so the last entry is still the
    // 16-byte one.
    EXPECT_EQ(fake.calls.back(), "read 16");
}

TEST_F(SerialPortTest, CloseGivesTheLineItsOwnSettingsBack) {
    {
        auto port = Configured(Com("COM1"));
        ASSERT_EQ(port->Open(), 1);
        port->Close();
        EXPECT_EQ(fake.closes, 1);
        ASSERT_EQ(fake.written.size(), 2u);
        EXPECT_EQ(fake.written.back().BaudRate, 1200u);
        // The link clears fNull when it opens, so a 1 here shows that more than the baud rate was
        // put back.
        EXPECT_EQ(fake.written.back().fNull, 1u);
        ASSERT_EQ(fake.limits.size(), 2u);
        EXPECT_EQ(fake.limits.back().ReadIntervalTimeout, 1u);
        EXPECT_EQ(fake.limits.back().WriteTotalTimeoutConstant, 5u);
        uint8_t b[2] = {1, 2};
        EXPECT_EQ(port->Write(b, 2), 0u);
    }
    EXPECT_EQ(fake.closes, 1); // destroying a closed port closes nothing more
}

} // namespace
} // namespace tarnwell
