/*
 * Drives a USB printer through libusb, from finding the device to bulk transfers in both
 * directions. Configure stores the name, Open locates the device, checks it, claims its interface
 * and registers a cleanup for the program's end, and Write and Read then use the claimed
 * endpoints. The open device is shared with that cleanup, so both sides take the same mutex and
 * treat a null handle as already given back. A device that disappears is closed and remembered as
 * gone, so later transfers can say why they fail until the port is closed or opened again.
 */
#include "link/UsbDirect.h"

#include "link/UsbModels.h"
#include "util/SharedLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <libusb.h>
#include <vector>

namespace tarnwell {
namespace {

// libusb, loaded on first use: a program that never meets such a printer never loads it.
struct UsbCalls {
    // decltype takes each type from libusb's header without referring to the function itself, so
    // the program needs no link to the library.
    decltype(&::libusb_init) libusb_init;
    decltype(&::libusb_exit) libusb_exit;
    decltype(&::libusb_get_device_list) libusb_get_device_list;
    decltype(&::libusb_free_device_list) libusb_free_device_list;
    decltype(&::libusb_get_bus_number) libusb_get_bus_number;
    decltype(&::libusb_get_device_address) libusb_get_device_address;
    decltype(&::libusb_get_device_descriptor) libusb_get_device_descriptor;
    decltype(&::libusb_get_active_config_descriptor) libusb_get_active_config_descriptor;
    decltype(&::libusb_free_config_descriptor) libusb_free_config_descriptor;
    decltype(&::libusb_open) libusb_open;
    decltype(&::libusb_close) libusb_close;
    decltype(&::libusb_kernel_driver_active) libusb_kernel_driver_active;
    decltype(&::libusb_claim_interface) libusb_claim_interface;
    decltype(&::libusb_release_interface) libusb_release_interface;
    decltype(&::libusb_bulk_transfer) libusb_bulk_transfer;
    decltype(&::libusb_clear_halt) libusb_clear_halt;
};
// In the order of the members of UsbCalls: nothing but position ties a name to its member, so
// change both lists together.
constexpr const char* kUsbNames[] = {"libusb_init",
                                     "libusb_exit",
                                     "libusb_get_device_list",
                                     "libusb_free_device_list",
                                     "libusb_get_bus_number",
                                     "libusb_get_device_address",
                                     "libusb_get_device_descriptor",
                                     "libusb_get_active_config_descriptor",
                                     "libusb_free_config_descriptor",
                                     "libusb_open",
                                     "libusb_close",
                                     "libusb_kernel_driver_active",
                                     "libusb_claim_interface",
                                     "libusb_release_interface",
                                     "libusb_bulk_transfer",
                                     "libusb_clear_halt"};

const UsbCalls* LoadUsb(std::string* why = nullptr) {
    return LoadOnce<UsbCalls>("libusb-1.0.so.0", kUsbNames, why);
}

// Only reached once LoadUsb has succeeded.
const UsbCalls& Usb() {
    return *LoadUsb();
}

// Bulk transfers go in pieces no larger than this, so that a printer that takes data slowly but
// steadily is given the time it needs, as on the printer node.
constexpr uint32_t kWritePiece = 4096;
// A read asks for this much, a whole number of packets of any bulk endpoint.
constexpr int kReadPackets = 4096;

// An interface of -1 means none was found. Endpoint address 0 can stand for "not found" because it
// belongs to the control endpoint, never to a bulk one.
struct Endpoints {
    int interface = -1;
    uint8_t out = 0;
    uint8_t in = 0;
};

// The first interface of the active configuration with a bulk-out and a bulk-in endpoint, whatever
// its class (printer class or the maker's own).
Endpoints FindBulkInterface(libusb_device* device) {
    Endpoints found;
    libusb_config_descriptor* config = nullptr;
    if (Usb().libusb_get_active_config_descriptor(device, &config) != 0 || !config) return found;
    for (int i = 0; i < config->bNumInterfaces && found.interface < 0; ++i) {
        const libusb_interface& itf = config->interface[i];
        if (itf.num_altsetting < 1) continue;
        // Only the first alternate setting is looked at; Open selects no other one.
        const libusb_interface_descriptor& alt = itf.altsetting[0];
        Endpoints e;
        for (int k = 0; k < alt.bNumEndpoints; ++k) {
            const libusb_endpoint_descriptor& ep = alt.endpoint[k];
            if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
            // The top bit of the address is the direction: 0x81 is endpoint 1 towards the
            // computer, 0x01 is endpoint 1 towards the printer. The first of each direction wins.
            if ((ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
                if (!e.in) e.in = ep.bEndpointAddress;
            } else if (!e.out) {
                e.out = ep.bEndpointAddress;
            }
        }
        if (e.in && e.out) {
            // Claiming takes the interface's own number, which need not equal its index `i`.
            e.interface = alt.bInterfaceNumber;
            found = e;
        }
    }
    Usb().libusb_free_config_descriptor(config);
    return found;
}

} // namespace

struct UsbDirectPort::Device {
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
    Endpoints endpoints;
    bool claimed = false;
    // What the printer sent beyond what the last read asked for: a bulk-in transfer asks for whole
    // packets, so that a reply longer than the read never overflows it.
    std::vector<uint8_t> pending;

    // The order matters: the interface is released through the handle, and the handle must be
    // closed before its context ends. Each step is skipped if Open did not get that far or the
    // exit cleanup has already done it.
    ~Device() {
        if (claimed) Usb().libusb_release_interface(handle, endpoints.interface);
        if (handle) Usb().libusb_close(handle);
        if (context) Usb().libusb_exit(context);
    }
};

// Defined here and not in the header, because the unique_ptr to Device needs the complete type.
UsbDirectPort::UsbDirectPort() = default;

UsbDirectPort::~UsbDirectPort() {
    Close();
}

// Takes only a USB link whose device is a port name; anything else returns 0 and leaves the
// earlier name. A port that is already open stays on its device.
int UsbDirectPort::Configure(const LinkSettings& settings) {
    const UsbLink* usb = settings.as<UsbLink>();
    const auto* name = usb ? std::get_if<UsbDeviceName>(&usb->device) : nullptr;
    if (!name) return 0;
    name_ = *name;
    return 1;
}

// Does nothing on an open port. Until the claim succeeds everything is held by the local `device`,
// so each early return gives back through its destructor exactly what was acquired.
int UsbDirectPort::Open() {
    if (device_) return 1;
    ClearFailure();
    gone_ = false;
    std::string why;
    const auto where = LocateUsbDevice(name_, &why);
    if (!where) return Fail(FailureKind::Missing, why);
    // Kept after a failure or unplugging too, as later messages take the device file from it.
    location_ = *where;
    const std::string& file = location_.deviceFile;
    if (!location_.printerNode.empty())
        return Fail(FailureKind::Busy, "the kernel's printer driver serves the printer at USB port " +
                                           name_.port + ": use its printer node " + location_.printerNode +
                                           ".");
    if (!LoadUsb(&why)) return Fail(FailureKind::Resources, why);

    auto device = std::make_unique<Device>();
    if (Usb().libusb_init(&device->context) != 0) {
        // Keeps the destructor from ending a context that was never started.
        device->context = nullptr;
        return Fail(FailureKind::Resources, "libusb cannot be started");
    }
    libusb_device** list = nullptr;
    // A negative count is an error: the loop is then skipped, no device matches, and Open reports
    // the printer as missing.
    const ssize_t count = Usb().libusb_get_device_list(device->context, &list);
    libusb_device* match = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        if (Usb().libusb_get_bus_number(list[i]) != location_.bus ||
            Usb().libusb_get_device_address(list[i]) != location_.address)
            continue;
        // The device is what the device manager said it is before a byte goes to it.
        libusb_device_descriptor d{};
        // Bus and address alone are not enough, because an address can pass to another device when
        // something is plugged in again.
        if (Usb().libusb_get_device_descriptor(list[i], &d) == 0 && d.idVendor == kMakerVendorId &&
            d.idProduct == location_.productId)
            match = list[i];
    }
    int result = match ? Usb().libusb_open(match, &device->handle) : LIBUSB_ERROR_NO_DEVICE;
    if (match) device->endpoints = FindBulkInterface(match);
    // Freed only after the match was opened and its descriptors read, since this drops the list's
    // hold on every device. An open handle keeps its own.
    if (count >= 0) Usb().libusb_free_device_list(list, 1);
    if (result != 0) {
        device->handle = nullptr;
        switch (result) {
        case LIBUSB_ERROR_ACCESS:
            return Fail(
                FailureKind::Permission,
                file +
                    ": permission denied. Install the printer's udev rule (it gives the user at the desk "
                    "this device file) and plug the printer in again, or add your user to the group \"lp\" "
                    "and log in again.");
        case LIBUSB_ERROR_BUSY:
            return Fail(FailureKind::Busy, file + " is in use by another program.");
        default:
            return Fail(FailureKind::Missing,
                        file + " does not exist: is the printer plugged in and switched on?");
        }
    }
    const Endpoints& e = device->endpoints;
    if (e.interface < 0)
        return Fail(FailureKind::WrongDevice,
                    file + " has no interface with a bulk-out and a bulk-in endpoint.");
    // Only 1 means that a driver holds the interface. With 0 or an error code Open goes on, and
    // the claim below decides.
    if (Usb().libusb_kernel_driver_active(device->handle, e.interface) == 1)
        return Fail(FailureKind::Busy,
                    file + ": a kernel driver holds the printer's interface " + std::to_string(e.interface) +
                        "; it is not taken from it. Unbind that driver to use the printer here.");
    result = Usb().libusb_claim_interface(device->handle, e.interface);
    if (result == LIBUSB_ERROR_BUSY)
        return Fail(FailureKind::Busy,
                    file + " is in use by another program; a print queue of the system may hold it.");
    if (result == LIBUSB_ERROR_NO_DEVICE)
        return Fail(FailureKind::Missing, file + " is gone: the printer was unplugged.");
    if (result != 0) return Fail(FailureKind::Other, file + ": the printer's interface cannot be claimed.");
    // Set only after success, so the destructor never releases an interface that was not claimed.
    device->claimed = true;

    std::lock_guard lock(*lock_);
    device_ = std::move(device);
    Device* held = device_.get();
    // The cleanup shares ownership of the mutex but has only a plain pointer to the device, so it
    // must be removed before the device is destroyed.
    std::shared_ptr<std::mutex> guard = lock_;
    // On a termination request the interface is released and the device closed, as on Close.
    cleanup_ = ExitCleanup::Add([held, guard] {
        std::lock_guard inner(*guard);
        if (held->claimed) Usb().libusb_release_interface(held->handle, held->endpoints.interface);
        // Clearing the flag and the handle stops the destructor from giving them back twice, and
        // makes a later Write or Read return 0. The context is left to the destructor.
        held->claimed = false;
        if (held->handle) Usb().libusb_close(held->handle);
        held->handle = nullptr;
    });
    return 1;
}

// The cleanup goes first because it points into the device. Takes the mutex, so a caller must not
// hold it. Harmless when nothing is open.
void UsbDirectPort::ReleaseAndClose() {
    if (cleanup_) ExitCleanup::Remove(*cleanup_);
    cleanup_.reset();
    std::lock_guard lock(*lock_);
    device_.reset();
}

void UsbDirectPort::Close() {
    ReleaseAndClose();
    // After a deliberate close a transfer returns 0 without reporting an unplugged printer.
    gone_ = false;
}

void UsbDirectPort::MarkGone() {
    ReleaseAndClose();
    gone_ = true;
}

// Call it without holding the mutex, as the unplugged case closes the device. Returns false, with
// no failure set, for codes it does not know, time-outs among them; Write and Read then report a
// time-out. `what` goes into the message, and its first letter also picks the endpoint to clear.
bool UsbDirectPort::FailTransfer(int error, const char* what) {
    const std::string& file = location_.deviceFile;
    switch (error) {
    case LIBUSB_ERROR_NO_DEVICE:
        // After this device_ is null, and references into it, such as `pending` in Read, must not
        // be used.
        ReleaseAndClose();
        gone_ = true;
        Fail(FailureKind::Missing, file + " is gone: the printer was unplugged.");
        break;
    case LIBUSB_ERROR_PIPE:
        // A stalled endpoint is cleared so that the next transfer can go through.
        Usb().libusb_clear_halt(device_->handle,
                                what[0] == 'w' ? device_->endpoints.out : device_->endpoints.in);
        Fail(FailureKind::Other,
             file + ": the printer refused the " + what + " (a stalled endpoint, now cleared).");
        break;
    case LIBUSB_ERROR_IO:
    case LIBUSB_ERROR_OVERFLOW:
        Fail(FailureKind::Other, file + ": the " + what + " failed on the USB bus.");
        break;
    default:
        return false;
    }
    return true;
}

// Returns the bytes the printer took, which may be fewer than `count`; the failure then tells why.
uint32_t UsbDirectPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!bytes || count == 0) return 0;
    if (!device_) {
        if (gone_) Fail(FailureKind::Missing, location_.deviceFile + " is gone: the printer was unplugged.");
        return 0;
    }
    std::unique_lock lock(*lock_);
    if (!device_->handle) return 0; // given back for the program's end
    uint32_t done = 0;
    while (done < count) {
        // Each piece gets the full time limit of its own: 10000 bytes go as 4096, 4096 and 1808.
        const uint32_t piece = std::min(count - done, kWritePiece);
        int moved = 0;
        const int r = Usb().libusb_bulk_transfer(device_->handle, device_->endpoints.out,
                                                 const_cast<uint8_t*>(bytes + done), static_cast<int>(piece),
                                                 &moved, static_cast<unsigned>(kWriteStallLimit.count()));
        // A transfer that fails can still have moved bytes. If 1000 of 4096 went out before a
        // time-out, they count, and the next piece starts at byte 1000, so nothing is sent twice.
        done += static_cast<uint32_t>(std::max(moved, 0));
        if (r == 0) continue;
        if (r == LIBUSB_ERROR_TIMEOUT && moved > 0) continue; // it took some: the printer is alive
        // FailTransfer may close the device, which takes this mutex again; holding it here would
        // deadlock.
        lock.unlock();
        if (!FailTransfer(r, "write"))
            Fail(FailureKind::Timeout, location_.deviceFile + ": the printer took no data for " +
                                           std::to_string(kWriteStallLimit.count() / 1000) +
                                           " s; is it out of paper?");
        break;
    }
    return done;
}

// Serves leftover bytes first and asks the printer only when there are none. If a 64-byte reply
// meets a read of 10, 10 bytes are returned and 54 wait for the next calls, which need no USB
// transfer.
int32_t UsbDirectPort::Read(uint8_t* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    if (!device_) {
        if (gone_) Fail(FailureKind::Missing, location_.deviceFile + " is gone: the printer was unplugged.");
        return 0;
    }
    std::unique_lock lock(*lock_);
    if (!device_->handle) return 0; // given back for the program's end
    std::vector<uint8_t>& pending = device_->pending;
    int r = 0;
    if (pending.empty()) {
        uint8_t packets[kReadPackets];
        int got = 0;
        r = Usb().libusb_bulk_transfer(device_->handle, device_->endpoints.in, packets, sizeof packets, &got,
                                       static_cast<unsigned>(kReadLimit.count()));
        pending.assign(packets, packets + std::max(got, 0));
    }
    // Bytes that arrived count as success even if the transfer ended in a time-out or another
    // error.
    if (!pending.empty()) {
        const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(pending.size()));
        std::copy_n(pending.begin(), n, buffer);
        pending.erase(pending.begin(), pending.begin() + n);
        ClearFailure();
        return static_cast<int32_t>(n);
    }
    lock.unlock();
    // A transfer that succeeds without any bytes is reported as no answer, like a time-out.
    if (r == 0 || !FailTransfer(r, "read"))
        Fail(FailureKind::Timeout, "no answer within " + std::to_string(kReadLimit.count() / 1000) + " s");
    return 0;
}

} // namespace tarnwell
