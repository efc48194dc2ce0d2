// The USB search against stand-ins for device setup enumeration, which finds nothing under Wine:
// which devices are enumerated and probed, how they are matched to a model, and what is listed.

#include "WinTestSupport.h"

#include "link/DeviceIo_win32.h"
#include "link/DeviceUri.h"
#include "link/UsbDiscovery.h"
#include "link/UsbDiscovery_win32.h"
#include "link/UsbPort_win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tarnwell {
namespace {

using testing::SwapCalls;

struct Interface {
    std::string path;
    bool openable = true;
    bool enumFails = false; // the system fails this index with an error other than "no more"
};

struct FakeSetup {
    std::vector<Interface> usbDevices; // the class of every USB device
    std::vector<Interface> usbPrint;   // the in-box printing class
    bool noSet = false;
    std::vector<std::string> probed; // paths opened, in order
    std::vector<DWORD> probeShares;
    int setsMade = 0, setsDestroyed = 0, probesClosed = 0;
    std::vector<DWORD> setFlags;
};
FakeSetup* setup = nullptr;

// Turns a set handle back into the list whose address GetClassDevs handed out.
// INVALID_HANDLE_VALUE must not come here, as it is no list's address.
std::vector<Interface>* ListOf(HDEVINFO set) {
    return reinterpret_cast<std::vector<Interface>*>(set);
}

HDEVINFO WINAPI GetClassDevs(const GUID* cls, PCSTR enumerator, HWND window, DWORD flags) {
    EXPECT_EQ(enumerator, nullptr);
    EXPECT_EQ(window, nullptr);
    setup->setFlags.push_back(flags);
    // Returns before the count below, so `setsMade` counts just the handles that need a matching
    // Destroy.
    if (setup->noSet) return INVALID_HANDLE_VALUE;
    ++setup->setsMade;
    // The address of the list serves as the set handle. It stays the same when a test assigns new
    // entries to the vector.
    if (IsEqualGUID(*cls, win32::kUsbDeviceInterface)) return reinterpret_cast<HDEVINFO>(&setup->usbDevices);
    if (IsEqualGUID(*cls, win32::kUsbPrintInterface)) return reinterpret_cast<HDEVINFO>(&setup->usbPrint);
    ADD_FAILURE() << "an unexpected class";
    return INVALID_HANDLE_VALUE;
}
BOOL WINAPI EnumInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID*, DWORD index,
                           PSP_DEVICE_INTERFACE_DATA data) {
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(data->cbSize, sizeof(SP_DEVICE_INTERFACE_DATA));
    const auto& list = *ListOf(set);
    // Running past the end is the normal end of a list and has its own error code. The failing
    // index below reports a different one, so the caller can tell "stop" from "skip this one".
    if (index >= list.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    if (list[index].enumFails) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // Carries the index over to GetDetail, which gets this record and the set but no index.
    data->Reserved = index;
    return TRUE;
}
BOOL WINAPI GetDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data, PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
                      DWORD size, PDWORD required, PSP_DEVINFO_DATA) {
    const std::string& path = (*ListOf(set))[data->Reserved].path;
    // Counts the bytes before the path, the path and its terminator. DevicePath starts at offset
    // 4, so a path of 10 characters needs 4 + 10 + 1 = 15 bytes.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    // The first of two calls: without a buffer it reports the size and fails with
    // ERROR_INSUFFICIENT_BUFFER. The caller allocates that much and calls again.
    if (!detail) {
        if (required) *required = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The system checks that the caller knows the record's fixed size for this build.
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) || size < needed) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    return TRUE;
}
BOOL WINAPI Destroy(HDEVINFO) {
    ++setup->setsDestroyed;
    return TRUE;
}
HANDLE WINAPI Probe(LPCSTR path, DWORD, DWORD share, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    // Recorded before the outcome is known, so `probed` also holds the paths whose open is
    // refused.
    setup->probed.push_back(path);
    setup->probeShares.push_back(share);
    // Looks in both lists, since a path of either class may be probed. The handle is built from
    // the count after the push above, so the first probe can get 0x4001, and a handle is neither
    // null nor INVALID_HANDLE_VALUE.
    for (const auto* list : {&setup->usbDevices, &setup->usbPrint})
        for (const Interface& i : *list)
            if (i.path == path && i.openable) return reinterpret_cast<HANDLE>(0x4000 + setup->probed.size());
    // The code an open gets while another program holds the device without sharing it.
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
}
BOOL WINAPI CloseProbe(HANDLE) {
    ++setup->probesClosed;
    return TRUE;
}

// DevicePath and PrintPath differ in the class GUID at the end. Called with the same ids and
// instance, they give two interface paths of one device.
std::string DevicePath(const std::string& ids, const std::string& instance = "5&1&0&1") {
    return "\\\\?\\usb#" + ids + "#" + instance + "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
}
std::string PrintPath(const std::string& ids, const std::string& instance = "5&1&0&1") {
    return "\\\\?\\usb#" + ids + "#" + instance + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

class UsbDiscoveryTest : public ::testing::Test {
  protected:
    UsbDiscoveryTest()
        : setup_(win32::Setup(), {GetClassDevs, EnumInterfaces, GetDetail, Destroy}),
          device_(win32::Device(), Probes()) {
        setup = &fake;
    }
    ~UsbDiscoveryTest() override { setup = nullptr; }

    // Starts from the system's table, so calls that are not replaced here still have a working
    // function behind them.
    static win32::DeviceCalls Probes() {
        win32::DeviceCalls c = win32::SystemDeviceCalls();
        c.createFile = Probe;
        c.closeHandle = CloseProbe;
        return c;
    }

    // Runs the search; `lines` gets what it wrote for the user.
    std::vector<std::string> Discover(std::string& lines) {
        // A temporary file is opened in binary mode, so line ends come back as the plain "\n" the
        // tests compare with.
        std::FILE* out = std::tmpfile();
        std::vector<std::string> found;
        for (const UsbLink& printer : DiscoverUsbPrinters(out))
            found.push_back(UsbPortText(printer));
        // Writing left the position at the end, and C requires a repositioning between writing and
        // reading the same stream.
        std::rewind(out);
        char buffer[4096];
        const size_t n = std::fread(buffer, 1, sizeof buffer, out);
        std::fclose(out);
        lines.assign(buffer, n);
        return found;
    }

    // Declared before the two swaps and therefore destroyed after them: the system's calls are
    // back in the tables before this data goes.
    FakeSetup fake;
    SwapCalls<win32::SetupCalls> setup_;
    SwapCalls<win32::DeviceCalls> device_;
};

TEST_F(UsbDiscoveryTest, ListsEachSupportedPrinterWithItsModelTagInEnumerationOrder) {
    const std::string k512 = DevicePath("vid_2d37&pid_0512", "5&a&0&1");
    const std::string k510 = DevicePath("vid_2d37&pid_0510", "5&b&0&2");
    // K512 stands before K510 here, and the expected result keeps that order. The first entry has
    // another vendor id and must not be probed.
    fake.usbDevices = {{DevicePath("vid_046d&pid_c52b")}, {k512}, {k510}};
    std::string lines;
    EXPECT_EQ(Discover(lines), (std::vector<std::string>{"K512:" + k512, "K510:" + k510}));
    EXPECT_EQ(lines, "Attempting to open " + k512 + "\nAttempting to open " + k510 + "\n");
    // Only the maker's printers are opened, as a probe that shares them, and closed at once.
    EXPECT_EQ(fake.probed, (std::vector<std::string>{k512, k510}));
    EXPECT_EQ(fake.probeShares,
              (std::vector<DWORD>{FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE}));
    EXPECT_EQ(fake.probesClosed, 2);
    // Two entries, because the search asks for one set per interface class. DIGCF_PRESENT leaves
    // out devices that are known but not plugged in.
    EXPECT_EQ(fake.setFlags, (std::vector<DWORD>{DIGCF_PRESENT | DIGCF_DEVICEINTERFACE,
                                                 DIGCF_PRESENT | DIGCF_DEVICEINTERFACE}));
    EXPECT_EQ(fake.setsDestroyed, fake.setsMade);
}

TEST_F(UsbDiscoveryTest, EveryPrinterIsFoundHoweverManyDevicesComeBeforeIt) {
    // An openable device of another vendor at index 3 and a printer at index 9, behind a device of
    // the maker that is no supported model.
    fake.usbDevices.resize(12);
    // The product digit repeats after ten entries, so indexes 0 and 10 share an id; the instance,
    // "i0" against "i10", keeps the paths distinct.
    for (size_t i = 0; i < fake.usbDevices.size(); ++i)
        fake.usbDevices[i].path =
            DevicePath("vid_1234&pid_000" + std::to_string(i % 10), std::string("i") + std::to_string(i));
    fake.usbDevices[5].path = DevicePath("vid_2d37&pid_0999", "other");
    const std::string printer = DevicePath("vid_2d37&pid_0510", "late");
    fake.usbDevices[9].path = printer;
    fake.usbDevices[10].enumFails = true; // skipped, the search goes on
    const std::string last = DevicePath("vid_2d37&pid_0512", "last");
    fake.usbDevices[11].path = last;
    std::string lines;
    EXPECT_EQ(Discover(lines), (std::vector<std::string>{"K510:" + printer, "K512:" + last}));
    // Index 5 has the maker's vendor id but is absent here: the model is matched from the path
    // before anything is opened.
    EXPECT_EQ(fake.probed, (std::vector<std::string>{printer, last}));
}

TEST_F(UsbDiscoveryTest, APrinterHeldByAnotherProgramIsNamedAndNotListed) {
    const std::string held = DevicePath("vid_2d37&pid_0512");
    fake.usbDevices = {{held, false}};
    std::string lines;
    EXPECT_TRUE(Discover(lines).empty());
    EXPECT_EQ(lines, "Attempting to open " + held + "\nFAILED to open " + held + "\n");
}

TEST_F(UsbDiscoveryTest, APrinterOfTheSystemsPrinterDriverIsFoundOnceByItsPrintingInterface) {
    const std::string asDevice = DevicePath("vid_2d37&pid_0512", "5&c&0&3");
    const std::string asPrinter = PrintPath("vid_2d37&pid_0512", "5&c&0&3");
    const std::string onlyPrinter = PrintPath("vid_2d37&pid_0510", "5&d&0&4");
    // Same ids and instance as `asPrinter`, so both paths mean one device. The result must hold it
    // once, under the printing path.
    fake.usbDevices = {{asDevice}};
    fake.usbPrint = {{asPrinter}, {onlyPrinter}};
    std::string lines;
    EXPECT_EQ(Discover(lines), (std::vector<std::string>{"K512:" + asPrinter, "K510:" + onlyPrinter}));
    EXPECT_EQ(fake.setsMade, 2);
    EXPECT_EQ(fake.setsDestroyed, 2);
}

TEST_F(UsbDiscoveryTest, MatchingIgnoresLetterCaseAndKeepsLongPathsWhole) {
    // The 300 letters make the path longer than MAX_PATH (260), so a buffer of that fixed size
    // could not hold it.
    const std::string upper =
        "\\\\?\\USB#VID_2D37&PID_0510#" + std::string(300, 'A') + "#{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
    fake.usbDevices = {{upper}};
    std::string lines;
    const auto found = Discover(lines);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front(), "K510:" + upper);
    EXPECT_EQ(win32::ModelOfPath("\\\\?\\usb#vid_2d37&pid_0512#x"), &kUsbModels[1]);
    // The vendor is one off here and the product one off in the next check; either mismatch alone
    // must give no model.
    EXPECT_EQ(win32::ModelOfPath("\\\\?\\usb#vid_2d38&pid_0512#x"), nullptr);
    EXPECT_EQ(win32::ModelOfPath("\\\\?\\usb#vid_2d37&pid_0511#x"), nullptr);
    // The two paths differ in class GUID and in letter case, yet must give the same device key.
    // The search needs this to recognise a device listed in both classes.
    EXPECT_EQ(win32::DeviceOfPath(DevicePath("vid_2d37&pid_0512", "5&C")),
              win32::DeviceOfPath(PrintPath("VID_2D37&PID_0512", "5&c")));
}

TEST_F(UsbDiscoveryTest, NoDeviceInformationMeansNothingFound) {
    fake.noSet = true;
    std::string lines;
    EXPECT_TRUE(Discover(lines).empty());
    EXPECT_TRUE(lines.empty());
    // A failed request gives no set, so there is nothing to destroy.
    EXPECT_EQ(fake.setsDestroyed, 0);
}

TEST_F(UsbDiscoveryTest, TheSystemsOwnSearchEndsEmptyUnderWine) {
    SwapCalls<win32::SetupCalls> real(win32::Setup(), win32::SystemSetupCalls());
    SwapCalls<win32::DeviceCalls> realFiles(win32::Device(), win32::SystemDeviceCalls());
    std::string lines;
    EXPECT_TRUE(Discover(lines).empty());
}

} // namespace
} // namespace tarnwell
