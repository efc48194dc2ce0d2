// The USB link and its watcher window against stand-ins for the device and its notifications: the
// window is real and gets its WM_DEVICECHANGE messages as the system would send them.

#include "WinTestSupport.h"

#include "link/DeviceIo_win32.h"
#include "link/UsbPort_win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dbt.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tarnwell {
namespace {

using testing::SwapCalls;

const std::string kPath = "\\\\?\\usb#vid_2d37&pid_0512#5&1a2b&0&1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

struct FakeUsb {
    bool present = true;         // the printer can be opened
    bool refuseArrivals = false; // the interface-arrival registration fails
    // Advances with each successful open, so a reopened device gets a new handle: 0x100 first,
    // then 0x101. The removal test relies on that to tell the new handle from the old one.
    uintptr_t nextHandle = 0x100;
    std::vector<HANDLE> open; // handles not closed yet
    std::vector<std::string> calls;
    // Register adds an entry and Unregister erases it, so what is left in the map has not been
    // withdrawn.
    std::map<HDEVNOTIFY, DWORD> registrations; // live ones, by the filter's device type
    uintptr_t nextRegistration = 0x900;
    DWORD createFlags = 0;
    bool readPends = false; // a read that the printer never serves
    int cancels = 0;
};
FakeUsb* usb = nullptr;

HANDLE WINAPI Create(LPCSTR path, DWORD, DWORD share, LPSECURITY_ATTRIBUTES, DWORD, DWORD flags, HANDLE) {
    // Noted before anything can fail, so an empty `calls` proves that no open was even attempted.
    usb->calls.push_back("create");
    EXPECT_EQ(path, kPath);
    // No sharing: the link takes the printer for itself, unlike the search, which opens it with
    // read and write sharing.
    EXPECT_EQ(share, 0u);
    usb->createFlags = flags;
    if (!usb->present) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const auto h = reinterpret_cast<HANDLE>(usb->nextHandle++);
    usb->open.push_back(h);
    return h;
}
BOOL WINAPI Close(HANDLE h) {
    usb->calls.push_back("close");
    // A handle that was never opened or is already closed is not found and fails the test. The
    // check before the erase is still needed, as erasing end() is undefined.
    const auto it = std::find(usb->open.begin(), usb->open.end(), h);
    EXPECT_NE(it, usb->open.end());
    if (it != usb->open.end()) usb->open.erase(it);
    return TRUE;
}
BOOL WINAPI Cancel(HANDLE) {
    return TRUE;
}
// Counts cancels of a single request. Cancel, which stands for cancelling all of a handle's
// requests, is not counted.
BOOL WINAPI CancelOne(HANDLE, LPOVERLAPPED) {
    ++usb->cancels;
    return TRUE;
}
BOOL WINAPI Read(HANDLE, LPVOID buffer, DWORD size, LPDWORD, LPOVERLAPPED o) {
    usb->calls.push_back("read");
    // ERROR_IO_PENDING means that an overlapped read has been started, not that it failed. The
    // caller then has to wait for it or cancel it.
    if (usb->readPends) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    // Serves at most two bytes, so a request for 4 gives a short read of 2 and a request for 1
    // gives 1.
    const DWORD n = std::min<DWORD>(size, 2);
    std::memset(buffer, 'K', n);
    o->Internal = 0; // finished at once, as a driver may
    // The byte count is left in the OVERLAPPED record, where Result picks it up.
    o->InternalHigh = n;
    return TRUE;
}
BOOL WINAPI Write(HANDLE, LPCVOID, DWORD size, LPDWORD, LPOVERLAPPED o) {
    // The size goes into the text, so a test can see how a large write was split.
    usb->calls.push_back("write " + std::to_string(size));
    o->Internal = 0;
    o->InternalHigh = size;
    return TRUE;
}
DWORD WINAPI Wait(HANDLE, DWORD) {
    // Reports a timeout at once, so a test of an unanswered read does not have to sit through the
    // real waiting time.
    return WAIT_TIMEOUT;
}
BOOL WINAPI Result(HANDLE, LPOVERLAPPED o, LPDWORD moved, BOOL) {
    // Answers for a read that was cancelled: no bytes moved and ERROR_OPERATION_ABORTED.
    if (usb->readPends) {
        *moved = 0;
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    *moved = static_cast<DWORD>(o->InternalHigh);
    return TRUE;
}
HDEVNOTIFY WINAPI Register(HANDLE window, LPVOID filter, DWORD flags) {
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(flags, static_cast<DWORD>(DEVICE_NOTIFY_WINDOW_HANDLE));
    // Every notification filter begins with this header, so the type can be read first and the
    // cast to the larger record made when it fits.
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
    if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
        // Refused before anything is recorded, so the failure leaves no entry behind.
        // Registrations for a device handle still succeed.
        if (usb->refuseArrivals) return nullptr;
        const auto* f = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(filter);
        EXPECT_TRUE(IsEqualGUID(f->dbcc_classguid, win32::kUsbDeviceInterface));
    }
    const auto r = reinterpret_cast<HDEVNOTIFY>(usb->nextRegistration++);
    usb->registrations[r] = header->dbch_devicetype;
    return r;
}
BOOL WINAPI Unregister(HDEVNOTIFY r) {
    // Erasing gives 1 for a live registration and 0 for one that is unknown or already withdrawn,
    // so a double withdrawal fails here.
    EXPECT_EQ(usb->registrations.erase(r), 1u);
    return TRUE;
}

int Registered(DWORD type) {
    int n = 0;
    for (const auto& [r, t] : usb->registrations)
        n += t == type;
    return n;
}

class UsbPortTest : public ::testing::Test {
  protected:
    UsbPortTest()
        : device_(win32::Device(), DeviceCalls()), notify_(win32::Notify(), {Register, Unregister}) {
        usb = &fake;
    }
    // This body runs before the members are destroyed. A close made after `usb` is cleared would
    // send Close and Unregister through a null pointer.
    ~UsbPortTest() override {
        port.Close(); // while the stand-ins are still there
        usb = nullptr;
    }

    static win32::DeviceCalls DeviceCalls() {
        win32::DeviceCalls c = win32::SystemDeviceCalls();
        c.createFile = Create;
        c.closeHandle = Close;
        c.cancelIo = Cancel;
        c.cancelIoEx = CancelOne;
        c.readFile = Read;
        c.writeFile = Write;
        c.waitForSingleObject = Wait;
        c.getOverlappedResult = Result;
        return c;
    }

    // ASSERT macros need a function returning void. A failure leaves this helper but does not by
    // itself end the test that called it.
    void OpenPort() {
        const LinkSettings s = UsbLink{&kUsbModels[1], UsbNode{kPath}};
        ASSERT_EQ(port.Configure(s), 1);
        ASSERT_EQ(port.Open(), 1) << port.failure().detail;
    }

    // Sends the window a notification about a device handle, as the system does.
    LRESULT HandleNotice(WPARAM event, HANDLE h) {
        DEV_BROADCAST_HANDLE notice{};
        notice.dbch_size = sizeof notice;
        notice.dbch_devicetype = DBT_DEVTYP_HANDLE;
        notice.dbch_handle = h;
        // The window belongs to the calling thread, so its procedure runs inside this call. The
        // port has handled the notice when it returns, and the result is the window's answer.
        return SendMessageA(UsbWatcherWindow(port), WM_DEVICECHANGE, event,
                            reinterpret_cast<LPARAM>(&notice));
    }
    LRESULT ArrivalNotice() {
        DEV_BROADCAST_DEVICEINTERFACE_A notice{};
        notice.dbcc_size = sizeof notice;
        notice.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        notice.dbcc_classguid = win32::kUsbDeviceInterface;
        return SendMessageA(UsbWatcherWindow(port), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                            reinterpret_cast<LPARAM>(&notice));
    }

    FakeUsb fake;
    SwapCalls<win32::DeviceCalls> device_;
    SwapCalls<win32::NotifyCalls> notify_;
    UsbPort port{LinkContext{}};
};

TEST_F(UsbPortTest, OpenMakesTheWindowAndBothRegistrations) {
    OpenPort();
    EXPECT_TRUE(IsWindow(UsbWatcherWindow(port)));
    char name[32] = {};
    GetWindowTextA(UsbWatcherWindow(port), name, sizeof name);
    EXPECT_STREQ(name, "USBPNPWindow");
    EXPECT_EQ(port.state(), UsbPort::Present);
    EXPECT_EQ(Registered(DBT_DEVTYP_HANDLE), 1);
    EXPECT_EQ(Registered(DBT_DEVTYP_DEVICEINTERFACE), 1);
    EXPECT_TRUE(fake.createFlags & FILE_FLAG_OVERLAPPED);
    // Open on an open link makes nothing new.
    const HWND window = UsbWatcherWindow(port);
    EXPECT_EQ(port.Open(), 1);
    EXPECT_EQ(UsbWatcherWindow(port), window);
    EXPECT_EQ(fake.open.size(), 1u);
}

TEST_F(UsbPortTest, ARequestToRemoveThePrinterIsRefusedWhileTheLinkHoldsIt) {
    OpenPort();
    // Denying the query tells the system that the device is in use; the port keeps its handle and
    // stays Present.
    EXPECT_EQ(HandleNotice(DBT_DEVICEQUERYREMOVE, UsbDeviceHandle(port)), BROADCAST_QUERY_DENY);
    EXPECT_EQ(port.state(), UsbPort::Present);
    // Any other handle's request, and the other events of our own handle, change nothing.
    EXPECT_EQ(HandleNotice(DBT_DEVICEQUERYREMOVE, reinterpret_cast<HANDLE>(0x7777)), TRUE);
    EXPECT_EQ(HandleNotice(DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<HANDLE>(0x7777)), TRUE);
    EXPECT_EQ(HandleNotice(DBT_DEVICEQUERYREMOVEFAILED, UsbDeviceHandle(port)), TRUE);
    // A removal without any record attached: lParam is 0, so the window must answer without
    // reading a notice through it.
    EXPECT_EQ(SendMessageA(UsbWatcherWindow(port), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0), TRUE);
    EXPECT_EQ(port.state(), UsbPort::Present);
    EXPECT_EQ(fake.open.size(), 1u);
}

TEST_F(UsbPortTest, RemovalClosesTheDeviceAndArrivalOpensItAgain) {
    // Both events must have the same effect, so the whole cycle of losing and regaining the device
    // is run for each.
    for (const WPARAM removal : {DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEREMOVEPENDING}) {
        SCOPED_TRACE(removal);
        UsbPort& p = port;
        // The second round finds the port already open, because the first one ended with a
        // successful arrival.
        if (p.state() != UsbPort::Present) OpenPort();
        const HANDLE first = UsbDeviceHandle(p);
        EXPECT_EQ(HandleNotice(removal, first), TRUE);
        EXPECT_EQ(p.state(), UsbPort::Lost);
        EXPECT_TRUE(fake.open.empty());
        EXPECT_EQ(Registered(DBT_DEVTYP_HANDLE), 0);
        // The arrival registration has to outlive the device. Without it the port would not hear
        // that the printer is back.
        EXPECT_EQ(Registered(DBT_DEVTYP_DEVICEINTERFACE), 1);
        // Lost: reads and writes give 0 and touch nothing.
        uint8_t b[4] = {1, 2, 3, 4};
        // Comparing the count before and after shows that neither call reached the device, which a
        // result of 0 alone would not prove.
        const size_t before = fake.calls.size();
        EXPECT_EQ(p.Write(b, 4), 0u);
        EXPECT_EQ(p.Read(b, 4), 0);
        EXPECT_EQ(fake.calls.size(), before);
        // Plugged in again while it cannot be opened yet: still lost, tried again next time.
        fake.present = false;
        EXPECT_EQ(ArrivalNotice(), TRUE);
        EXPECT_EQ(p.state(), UsbPort::Lost);
        fake.present = true;
        EXPECT_EQ(ArrivalNotice(), TRUE);
        EXPECT_EQ(p.state(), UsbPort::Present);
        EXPECT_NE(UsbDeviceHandle(p), first);
        EXPECT_EQ(fake.open.size(), 1u);
        EXPECT_EQ(Registered(DBT_DEVTYP_HANDLE), 1);
        EXPECT_EQ(p.Write(b, 4), 4u);
        EXPECT_EQ(p.Read(b, 4), 2);
    }
}

TEST_F(UsbPortTest, NotificationsWaitingForTheWindowAreHandledBeforeTheNextLinkCall) {
    OpenPort();
    DEV_BROADCAST_HANDLE notice{};
    notice.dbch_size = sizeof notice;
    notice.dbch_devicetype = DBT_DEVTYP_HANDLE;
    notice.dbch_handle = UsbDeviceHandle(port);
    // The system sends its notices from a thread of its own; they wait until this thread looks.
    const HWND window = UsbWatcherWindow(port);
    DWORD_PTR answer = 0;
    // The lambda holds `notice` and `answer` by reference, so both must live until the join below.
    std::thread system([&] {
        // Bounded, so that the thread ends even if the notice were never taken.
        SendMessageTimeoutA(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
                            reinterpret_cast<LPARAM>(&notice), SMTO_NORMAL, 10000, &answer);
    });
    bool waiting = false;
    for (int i = 0; i < 5000 && !waiting; ++i) {
        // The high word tells which kinds of message are in the queue now. Neither this query nor
        // Sleep delivers a sent message, so the notice stays waiting while the loop watches for
        // it.
        waiting = HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE;
        if (!waiting) Sleep(1);
    }
    EXPECT_TRUE(waiting);
    EXPECT_EQ(port.state(), UsbPort::Present); // nothing happens between link calls
    uint8_t b[2] = {0x1b, 0x40};
    // The write first lets the waiting removal through, which closes the device, and so has
    // nothing left to write to.
    EXPECT_EQ(port.Write(b, 2), 0u);
    // The answer may be read only after the join, as the other thread writes it.
    system.join();
    EXPECT_EQ(answer, TRUE);
    EXPECT_EQ(port.state(), UsbPort::Lost);
}

TEST_F(UsbPortTest, AReadThePrinterDoesNotServeIsGivenUp) {
    OpenPort();
    fake.readPends = true;
    uint8_t b[8];
    // The read goes pending, the wait times out, the request is cancelled once and its result is
    // collected as aborted. The caller sees 0 bytes and a Timeout, not the abort.
    EXPECT_EQ(port.Read(b, 8), 0);
    EXPECT_EQ(fake.cancels, 1);
    EXPECT_EQ(port.failure().kind, FailureKind::Timeout);
}

TEST_F(UsbPortTest, LargeWritesGoOutInPieces) {
    OpenPort();
    std::vector<uint8_t> block(10000, 0x20);
    EXPECT_EQ(port.Write(block.data(), 10000), 10000u);
    // Compares the last three calls, as the open comes before them in the list. 10000 bytes split
    // into 4096 + 4096 + 1808.
    EXPECT_EQ(std::vector<std::string>(fake.calls.end() - 3, fake.calls.end()),
              (std::vector<std::string>{"write 4096", "write 4096", "write 1808"}));
}

TEST_F(UsbPortTest, CloseWithdrawsEverythingAndDestroysTheWindow) {
    OpenPort();
    // Taken before Close so that the same window can be checked afterwards.
    const HWND window = UsbWatcherWindow(port);
    port.Close();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(fake.registrations.empty());
    EXPECT_TRUE(fake.open.empty());
    uint8_t b[2] = {0x1b, 0x40};
    EXPECT_EQ(port.Write(b, 2), 0u);
}

TEST_F(UsbPortTest, OpenFailuresLeaveNoDevice) {
    const LinkSettings s = UsbLink{&kUsbModels[1], UsbNode{kPath}};
    ASSERT_EQ(port.Configure(s), 1);
    fake.present = false;
    EXPECT_EQ(port.Open(), 0);
    // A device that is not there is reported as Missing, whereas the refused registration below
    // counts as Resources.
    EXPECT_EQ(port.failure().kind, FailureKind::Missing);
    EXPECT_EQ(UsbDeviceHandle(port), INVALID_HANDLE_VALUE);
    fake.present = true;
    fake.refuseArrivals = true;
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.failure().kind, FailureKind::Resources);
    // The device itself could be opened this time, so the failed Open must leave neither a handle
    // nor a handle registration behind.
    EXPECT_TRUE(fake.open.empty());
    EXPECT_EQ(Registered(DBT_DEVTYP_HANDLE), 0);
    fake.refuseArrivals = false;
    EXPECT_EQ(port.Open(), 1); // the registration is made on a later open
    EXPECT_EQ(Registered(DBT_DEVTYP_DEVICEINTERFACE), 1);
}

TEST_F(UsbPortTest, OnlyUsbDevicePathsAreOpened) {
    // The last path has the right vendor and product ids but is not under "usb#", so matching ids
    // are not enough.
    for (const char* path :
         {"C:\\windows\\win.ini", "COM1", "\\\\.\\COM1", "\\\\?\\hid#vid_2d37&pid_0512#1"}) {
        UsbPort p{LinkContext{}};
        const LinkSettings s = UsbLink{&kUsbModels[1], UsbNode{path}};
        ASSERT_EQ(p.Configure(s), 1);
        EXPECT_EQ(p.Open(), 0);
        EXPECT_EQ(p.failure().kind, FailureKind::WrongDevice) << path;
    }
    // The paths were turned down by their text, before any call to the device.
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(IsUsbInterfacePath(kPath));
    // The other class GUID and upper-case letters are accepted too.
    EXPECT_TRUE(IsUsbInterfacePath("\\\\?\\USB#VID_2D37&PID_0510#X#{A5DCBF10-6530-11D2-901F-00C04FB951ED}"));
}

} // namespace
} // namespace tarnwell
