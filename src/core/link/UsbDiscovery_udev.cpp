/*
 * Finds supported USB printers on Linux through libudev, watches them come and go, and looks one
 * up again by its port. Discovery, lookup and the watcher first call LoadUdev and give up if it
 * fails; from then on the helpers reach the library through Udev(). A device counts as a printer
 * when the ids on its USB device match the model table. Discovery walks the printer nodes first,
 * then the USB devices that have none, and the syspath of the USB device ties the two views
 * together. Serial devices are read straight from /dev, without libudev.
 */
#include "link/UsbDiscovery.h"

#include "link/UsbDirect.h"

#include "link/PosixIo.h"
#include "link/UsbModels.h"
#include "link/UsbPort_posix.h"
#include "util/SharedLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarnwell {
namespace {

// The device manager's library, loaded on first use; a program that talks only to network
// printers never loads it.
struct UdevCalls {
    // The types come from libudev.h by decltype, so a signature cannot drift from the header, and
    // naming a function here does not link the program against the library.
    decltype(&::udev_new) udev_new;
    decltype(&::udev_unref) udev_unref;
    decltype(&::udev_enumerate_new) udev_enumerate_new;
    decltype(&::udev_enumerate_unref) udev_enumerate_unref;
    decltype(&::udev_enumerate_add_match_subsystem) udev_enumerate_add_match_subsystem;
    decltype(&::udev_enumerate_scan_devices) udev_enumerate_scan_devices;
    decltype(&::udev_enumerate_get_list_entry) udev_enumerate_get_list_entry;
    decltype(&::udev_list_entry_get_next) udev_list_entry_get_next;
    decltype(&::udev_list_entry_get_name) udev_list_entry_get_name;
    decltype(&::udev_device_new_from_syspath) udev_device_new_from_syspath;
    decltype(&::udev_device_unref) udev_device_unref;
    decltype(&::udev_device_get_devnode) udev_device_get_devnode;
    decltype(&::udev_device_get_sysattr_value) udev_device_get_sysattr_value;
    decltype(&::udev_device_get_parent_with_subsystem_devtype) udev_device_get_parent_with_subsystem_devtype;
    decltype(&::udev_device_get_action) udev_device_get_action;
    decltype(&::udev_device_get_subsystem) udev_device_get_subsystem;
    decltype(&::udev_device_get_syspath) udev_device_get_syspath;
    decltype(&::udev_device_get_sysname) udev_device_get_sysname;
    decltype(&::udev_device_get_devtype) udev_device_get_devtype;
    decltype(&::udev_monitor_new_from_netlink) udev_monitor_new_from_netlink;
    decltype(&::udev_monitor_unref) udev_monitor_unref;
    decltype(&::udev_monitor_filter_add_match_subsystem_devtype)
        udev_monitor_filter_add_match_subsystem_devtype;
    decltype(&::udev_monitor_enable_receiving) udev_monitor_enable_receiving;
    decltype(&::udev_monitor_get_fd) udev_monitor_get_fd;
    decltype(&::udev_monitor_receive_device) udev_monitor_receive_device;
};
// Kept in the same order as the members of UdevCalls: nothing here but position ties a name to its
// member. An entry added, removed or moved in one list needs the same change in the other.
constexpr const char* kUdevNames[] = {"udev_new",
                                      "udev_unref",
                                      "udev_enumerate_new",
                                      "udev_enumerate_unref",
                                      "udev_enumerate_add_match_subsystem",
                                      "udev_enumerate_scan_devices",
                                      "udev_enumerate_get_list_entry",
                                      "udev_list_entry_get_next",
                                      "udev_list_entry_get_name",
                                      "udev_device_new_from_syspath",
                                      "udev_device_unref",
                                      "udev_device_get_devnode",
                                      "udev_device_get_sysattr_value",
                                      "udev_device_get_parent_with_subsystem_devtype",
                                      "udev_device_get_action",
                                      "udev_device_get_subsystem",
                                      "udev_device_get_syspath",
                                      "udev_device_get_sysname",
                                      "udev_device_get_devtype",
                                      "udev_monitor_new_from_netlink",
                                      "udev_monitor_unref",
                                      "udev_monitor_filter_add_match_subsystem_devtype",
                                      "udev_monitor_enable_receiving",
                                      "udev_monitor_get_fd",
                                      "udev_monitor_receive_device"};

// The loaded library's calls, or null with the reason in `why`.
const UdevCalls* LoadUdev(std::string* why = nullptr) {
    return LoadOnce<UdevCalls>("libudev.so.1", kUdevNames, why);
}

// Only reached once LoadUdev has succeeded.
const UdevCalls& Udev() {
    // The pointer is not checked, so a new entry point has to test LoadUdev before it uses any
    // helper below.
    return *LoadUdev();
}

// One overload per libudev type lets a single deleter serve every handle. unique_ptr skips the
// deleter for null, so a failed create call needs no cleanup.
struct UdevDeleter {
    void operator()(udev* u) const { Udev().udev_unref(u); }
    void operator()(udev_enumerate* e) const { Udev().udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { Udev().udev_device_unref(d); }
    void operator()(udev_monitor* m) const { Udev().udev_monitor_unref(m); }
};
template <typename T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// Gives -1 when the attribute is missing or does not start with a hex number. Ids are 16-bit and
// unsigned, so -1 matches no vendor or product: "0510" gives 1296, which is 0x0510, while "" gives
// -1.
int HexAttribute(udev_device* d, const char* name) {
    const char* text = Udev().udev_device_get_sysattr_value(d, name);
    if (!text) return -1;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 16);
    return end != text ? static_cast<int>(v) : -1;
}

// Accepts null, because a parent lookup may find nothing. The result points into the constant
// kUsbModels table, so it stays valid after the device is released.
const UsbModel* ModelOfDevice(udev_device* usb) {
    if (!usb) return nullptr;
    if (HexAttribute(usb, "idVendor") != kMakerVendorId) return nullptr;
    const int product = HexAttribute(usb, "idProduct");
    for (const UsbModel& m : kUsbModels)
        if (m.productId == product) return &m;
    return nullptr;
}

// The ids sit on the USB device above the printer node, not on the node itself. The parent belongs
// to `node` and is released with it, so it must not be put in a UdevPtr.
const UsbModel* ModelOf(udev_device* node) {
    return ModelOfDevice(Udev().udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device"));
}

// libudev answers null for a property a device lacks, and building a std::string from null is
// undefined.
std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

// The attribute as the system writes it, without its line end.
std::string Attribute(udev_device* d, const char* name) {
    std::string text = Text(Udev().udev_device_get_sysattr_value(d, name));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Every device of a subsystem, each handed to `visit`.
template <typename Visit> void ForEachDevice(udev* u, const char* subsystem, Visit visit) {
    // The device is borrowed: it is released after `visit` returns, so a visitor must copy what it
    // keeps. Returning from the visitor skips one device but cannot end the walk.
    UdevPtr<udev_enumerate> e(Udev().udev_enumerate_new(u));
    if (!e) return;
    Udev().udev_enumerate_add_match_subsystem(e.get(), subsystem);
    Udev().udev_enumerate_scan_devices(e.get());
    for (udev_list_entry* entry = Udev().udev_enumerate_get_list_entry(e.get()); entry;
         entry = Udev().udev_list_entry_get_next(entry)) {
        UdevPtr<udev_device> d(
            Udev().udev_device_new_from_syspath(u, Udev().udev_list_entry_get_name(entry)));
        // A device unplugged between the scan and this lookup gives null and is passed over.
        if (d) visit(d.get());
    }
}

// The printer nodes of the supported printers, by the syspath of their USB device.
std::map<std::string, std::string> PrinterNodesByDevice(udev* u) {
    std::map<std::string, std::string> nodes;
    ForEachDevice(u, "usbmisc", [&](udev_device* d) {
        const char* node = Udev().udev_device_get_devnode(d);
        udev_device* usb = Udev().udev_device_get_parent_with_subsystem_devtype(d, "usb", "usb_device");
        // emplace keeps the first node if one USB device has several. Nodes are recorded without
        // being opened, so a busy printer is in the map too.
        if (node && usb && ModelOfDevice(usb)) nodes.emplace(Text(Udev().udev_device_get_syspath(usb)), node);
    });
    return nodes;
}

// The "usb" subsystem also lists the interfaces of each device; without this test they would be
// taken for devices.
bool IsUsbDevice(udev_device* d) {
    const char* type = Udev().udev_device_get_devtype(d);
    return type && std::strcmp(type, "usb_device") == 0;
}

// Opens the node as a probe; a node that another program of ours holds counts as not openable.
bool Probe(const char* node) {
    const int fd = ::open(node, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock goes when the descriptor
    // is closed, so true means the node was free at that moment, not that it is reserved.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class UdevWatcher final : public DeviceWatcher {
  public:
    bool Start() {
        udev_.reset(Udev().udev_new());
        if (!udev_) return false;
        // The "udev" source reports a device after the udev daemon has handled it, unlike
        // "kernel", which reports it earlier.
        monitor_.reset(Udev().udev_monitor_new_from_netlink(udev_.get(), "udev"));
        if (!monitor_) return false;
        // An event passes if it matches either filter. Both are added before receiving is enabled,
        // which is when libudev installs them on the socket.
        Udev().udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usbmisc", nullptr);
        Udev().udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", "usb_device");
        return Udev().udev_monitor_enable_receiving(monitor_.get()) == 0;
    }

    // Needs a Start that returned true. It drains what is waiting and never blocks: the zero
    // timeout makes poll return at once, and no event or a poll error ends the loop.
    std::vector<DeviceEvent> TakeEvents() override {
        std::vector<DeviceEvent> events;
        const int fd = Udev().udev_monitor_get_fd(monitor_.get());
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            UdevPtr<udev_device> d(Udev().udev_monitor_receive_device(monitor_.get()));
            if (!d) break;
            // The strings belong to `d`, which is released at the end of this pass, so they are
            // copied; a missing one becomes empty.
            auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
            const UdevCalls& api = Udev();
            events.push_back(
                {text(api.udev_device_get_action(d.get())), text(api.udev_device_get_subsystem(d.get())),
                 text(api.udev_device_get_devnode(d.get())), text(api.udev_device_get_syspath(d.get()))});
        }
        return events;
    }

  private:
    // Declared before the monitor so that it is destroyed after it.
    UdevPtr<udev> udev_;
    UdevPtr<udev_monitor> monitor_;
};

} // namespace

std::string UsbUnavailableReason() {
    std::string why;
    return LoadUdev(&why) ? std::string{} : why;
}

// Null when the library cannot be loaded or the monitor cannot be started, so a watcher that is
// handed out is already receiving.
std::unique_ptr<DeviceWatcher> MakeUsbWatcher() {
    if (!LoadUdev()) return nullptr;
    auto watcher = std::make_unique<UdevWatcher>();
    if (!watcher->Start()) return nullptr;
    return watcher;
}

std::vector<UsbLink> DiscoverUsbPrinters(std::FILE* diagnostics) {
    std::vector<UsbLink> found;
    if (!LoadUdev()) return found;
    UdevPtr<udev> u(Udev().udev_new());
    if (!u) return found;
    UdevPtr<udev_enumerate> e(Udev().udev_enumerate_new(u.get()));
    if (!e) return found;
    auto probe = [&](const char* file) {
        if (diagnostics) std::fprintf(diagnostics, "Attempting to open %s\n", file);
        const bool ok = Probe(file);
        if (!ok && diagnostics) std::fprintf(diagnostics, "FAILED to open %s\n", file);
        return ok;
    };
    Udev().udev_enumerate_add_match_subsystem(e.get(), "usbmisc");
    Udev().udev_enumerate_scan_devices(e.get());
    for (udev_list_entry* entry = Udev().udev_enumerate_get_list_entry(e.get()); entry;
         entry = Udev().udev_list_entry_get_next(entry)) {
        const char* syspath = Udev().udev_list_entry_get_name(entry);
        UdevPtr<udev_device> d(Udev().udev_device_new_from_syspath(u.get(), syspath));
        if (!d) continue;
        const char* node = Udev().udev_device_get_devnode(d.get());
        const UsbModel* model = node ? ModelOf(d.get()) : nullptr;
        // The model is tested before the probe, so devices of other makers are neither opened nor
        // named in the diagnostics.
        if (!model || !probe(node)) continue;
        found.push_back({model, UsbNode{node}});
    }
    // The printers no printer driver serves, whatever their interface class, by their port; one
    // with a printer node is listed by that node above.
    const auto nodes = PrinterNodesByDevice(u.get());
    // A printer whose node failed its probe above is still in `nodes`, so it is not offered here
    // by its USB device instead. For example, a K510 whose node another program has locked appears
    // in neither pass.
    ForEachDevice(u.get(), "usb", [&](udev_device* d) {
        if (!IsUsbDevice(d)) return;
        const UsbModel* model = ModelOfDevice(d);
        const char* file = Udev().udev_device_get_devnode(d);
        if (!model || !file || nodes.contains(Text(Udev().udev_device_get_syspath(d)))) return;
        if (!probe(file)) return;
        // The sysname tells the port: "1-4.2" is bus 1, port 4, then port 2 of the hub there. The
        // serial is empty if the device reports none.
        found.push_back(
            {model, UsbDeviceName{Text(Udev().udev_device_get_sysname(d)), Attribute(d, "serial")}});
    });
    if (diagnostics) std::fflush(diagnostics);
    return found;
}

// Matches by port first, then by serial number if `name` has one; an empty serial accepts
// whichever supported printer is at that port. Nothing is opened here, so a busy printer is
// located too. `why` is written on failure and may be null.
std::optional<UsbDeviceLocation> LocateUsbDevice(const UsbDeviceName& name, std::string* why) {
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    std::string unavailable;
    if (!LoadUdev(&unavailable)) return fail(unavailable);
    UdevPtr<udev> u(Udev().udev_new());
    if (!u) return fail("the device manager cannot be asked for USB devices");
    std::optional<UsbDeviceLocation> found;
    std::string other;
    ForEachDevice(u.get(), "usb", [&](udev_device* d) {
        // `found` is tested because the walk cannot be stopped early; later devices just fall
        // through.
        if (found || !IsUsbDevice(d) || Text(Udev().udev_device_get_sysname(d)) != name.port) return;
        const UsbModel* model = ModelOfDevice(d);
        const char* file = Udev().udev_device_get_devnode(d);
        if (!model || !file) {
            other = "the USB device at port " + name.port + " is not a supported printer";
            return;
        }
        UsbDeviceLocation where;
        where.serial = Attribute(d, "serial");
        // With port "1-2" and serial "A1" asked for, a printer there reporting "B7" is refused,
        // and `other` keeps both numbers for the message.
        if (!name.serial.empty() && where.serial != name.serial) {
            other = "the printer at USB port " + name.port + " has the serial number '" + where.serial +
                    "', not '" + name.serial + "'";
            return;
        }
        where.syspath = Text(Udev().udev_device_get_syspath(d));
        where.deviceFile = file;
        where.bus = std::atoi(Attribute(d, "busnum").c_str());
        where.address = std::atoi(Attribute(d, "devnum").c_str());
        where.productId = model->productId;
        found = where;
    });
    // `other` is set when something was at the port but did not fit; empty means the port had no
    // device.
    if (!found)
        return fail(other.empty()
                        ? "no USB printer is at port " + name.port + ": is it plugged in and switched on?"
                        : other);
    // Both sides take the syspath from the USB device, so the keys compare equal. With no entry,
    // printerNode keeps its initial value.
    const auto nodes = PrinterNodesByDevice(u.get());
    if (auto node = nodes.find(found->syspath); node != nodes.end()) found->printerNode = node->second;
    return found;
}

std::vector<std::string> PresentSerialDevices() {
    std::vector<std::string> devices;
    if (DIR* dir = ::opendir("/dev")) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.starts_with("ttyUSB") || name.starts_with("ttyACM")) devices.push_back("/dev/" + name);
        }
        ::closedir(dir);
    }
    // readdir gives no useful order. The sort is by text, so ttyACM names come before ttyUSB
    // names, and ttyUSB10 before ttyUSB2. If /dev cannot be opened the list is empty.
    std::sort(devices.begin(), devices.end());
    return devices;
}

} // namespace tarnwell
