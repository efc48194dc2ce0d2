#include "link/UsbDiscovery.h"

#include "link/PosixIo.h"
#include "link/UsbModels.h"
#include "link/UsbPort.h"
#include "util/SharedLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarnwell {
namespace {

// The device manager's library, loaded on first use; a program that talks only to network
// printers never loads it.
struct UdevCalls {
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
    decltype(&::udev_monitor_new_from_netlink) udev_monitor_new_from_netlink;
    decltype(&::udev_monitor_unref) udev_monitor_unref;
    decltype(&::udev_monitor_filter_add_match_subsystem_devtype)
        udev_monitor_filter_add_match_subsystem_devtype;
    decltype(&::udev_monitor_enable_receiving) udev_monitor_enable_receiving;
    decltype(&::udev_monitor_get_fd) udev_monitor_get_fd;
    decltype(&::udev_monitor_receive_device) udev_monitor_receive_device;
};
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
    return *LoadUdev();
}

struct UdevDeleter {
    void operator()(udev* u) const { Udev().udev_unref(u); }
    void operator()(udev_enumerate* e) const { Udev().udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { Udev().udev_device_unref(d); }
    void operator()(udev_monitor* m) const { Udev().udev_monitor_unref(m); }
};
template <typename T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

int HexAttribute(udev_device* d, const char* name) {
    const char* text = Udev().udev_device_get_sysattr_value(d, name);
    if (!text) return -1;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 16);
    return end != text ? static_cast<int>(v) : -1;
}

const UsbModel* ModelOf(udev_device* node) {
    udev_device* usb = Udev().udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device");
    if (!usb) return nullptr;
    if (HexAttribute(usb, "idVendor") != kMakerVendorId) return nullptr;
    const int product = HexAttribute(usb, "idProduct");
    for (const UsbModel& m : kUsbModels)
        if (m.productId == product) return &m;
    return nullptr;
}

// Opens the node as a probe; a node that another program of ours holds counts as not openable.
bool Probe(const char* node) {
    const int fd = ::open(node, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class UdevWatcher final : public DeviceWatcher {
  public:
    bool Start() {
        udev_.reset(Udev().udev_new());
        if (!udev_) return false;
        monitor_.reset(Udev().udev_monitor_new_from_netlink(udev_.get(), "udev"));
        if (!monitor_) return false;
        Udev().udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usbmisc", nullptr);
        Udev().udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", "usb_device");
        return Udev().udev_monitor_enable_receiving(monitor_.get()) == 0;
    }

    std::vector<DeviceEvent> TakeEvents() override {
        std::vector<DeviceEvent> events;
        const int fd = Udev().udev_monitor_get_fd(monitor_.get());
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            UdevPtr<udev_device> d(Udev().udev_monitor_receive_device(monitor_.get()));
            if (!d) break;
            auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
            const UdevCalls& api = Udev();
            events.push_back(
                {text(api.udev_device_get_action(d.get())), text(api.udev_device_get_subsystem(d.get())),
                 text(api.udev_device_get_devnode(d.get())), text(api.udev_device_get_syspath(d.get()))});
        }
        return events;
    }

  private:
    UdevPtr<udev> udev_;
    UdevPtr<udev_monitor> monitor_;
};

} // namespace

std::string UsbUnavailableReason() {
    std::string why;
    return LoadUdev(&why) ? std::string{} : why;
}

std::unique_ptr<DeviceWatcher> MakeUsbWatcher() {
    if (!LoadUdev()) return nullptr;
    auto watcher = std::make_unique<UdevWatcher>();
    if (!watcher->Start()) return nullptr;
    return watcher;
}

std::vector<std::string> DiscoverUsbPrinters(std::FILE* diagnostics) {
    std::vector<std::string> found;
    if (!LoadUdev()) return found;
    UdevPtr<udev> u(Udev().udev_new());
    if (!u) return found;
    UdevPtr<udev_enumerate> e(Udev().udev_enumerate_new(u.get()));
    if (!e) return found;
    Udev().udev_enumerate_add_match_subsystem(e.get(), "usbmisc");
    Udev().udev_enumerate_scan_devices(e.get());
    for (udev_list_entry* entry = Udev().udev_enumerate_get_list_entry(e.get()); entry;
         entry = Udev().udev_list_entry_get_next(entry)) {
        const char* syspath = Udev().udev_list_entry_get_name(entry);
        UdevPtr<udev_device> d(Udev().udev_device_new_from_syspath(u.get(), syspath));
        if (!d) continue;
        const char* node = Udev().udev_device_get_devnode(d.get());
        const UsbModel* model = node ? ModelOf(d.get()) : nullptr;
        if (!model) continue;
        if (diagnostics) std::fprintf(diagnostics, "Attempting to open %s\n", node);
        if (!Probe(node)) {
            if (diagnostics) std::fprintf(diagnostics, "FAILED to open %s\n", node);
            continue;
        }
        found.push_back(std::string(model->tag) + node);
    }
    if (diagnostics) std::fflush(diagnostics);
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
    std::sort(devices.begin(), devices.end());
    return devices;
}

} // namespace tarnwell
