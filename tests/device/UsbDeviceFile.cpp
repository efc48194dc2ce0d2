/*
 * Emulates a USB device file on which a program can claim an interface and move bulk data through
 * usbdevfs ioctls, with model_ as the far end. UsbDeviceFileText describes the device to the
 * testbed; Attach then hooks the ioctls and starts a thread whose loop brings requests to Handle.
 * Submitted transfers sit in one of two queues, done_ for those ready to return and waitingIn_ for
 * reads still without data, and each reap hands back at most one. Handle works under lock_, which
 * also guards the copies that Requests and Received give the test.
 */
#include "UsbDeviceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

namespace tarnwell::testing {
namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    // Room for two hex digits and the terminator; the padding keeps a value such as 5 as "05", so
    // each byte takes exactly two characters.
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        text += b;
    }
    return text;
}

// TRUE tells umockdev that the request has been dealt with, so it does no handling of its own.
gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<UsbDeviceFile*>(self)->Handle(client) ? TRUE : FALSE;
}

} // namespace

std::string UsbDeviceFileText(const UsbDeviceFileLayout& layout) {
    // The product is parsed as hex and stored low byte first: "1a2b" becomes 0x2b, 0x1a. Text that
    // does not start with a hex number makes stoul throw.
    const unsigned product = std::stoul(layout.product, nullptr, 16);
    // Device descriptor, one configuration with one interface of the given class and two bulk
    // endpoints: 0x01 out and 0x82 in, 64 bytes each.
    const std::vector<uint8_t> descriptors{0x12,
                                           0x01,
                                           0x00,
                                           0x02,
                                           0x00,
                                           0x00,
                                           0x00,
                                           0x40,
                                           0x37,
                                           0x2d,
                                           static_cast<uint8_t>(product & 0xff),
                                           static_cast<uint8_t>(product >> 8),
                                           0x00,
                                           0x01,
                                           0x01,
                                           0x02,
                                           static_cast<uint8_t>(layout.serial.empty() ? 0 : 3),
                                           0x01,
                                           0x09,
                                           0x02,
                                           0x20,
                                           0x00,
                                           0x01,
                                           0x01,
                                           0x00,
                                           0xc0,
                                           0x32,
                                           0x09,
                                           0x04,
                                           0x00,
                                           0x00,
                                           0x02,
                                           static_cast<uint8_t>(layout.interfaceClass),
                                           0x00,
                                           0x00,
                                           0x00,
                                           0x07,
                                           0x05,
                                           0x01,
                                           0x02,
                                           0x40,
                                           0x00,
                                           0x00,
                                           0x07,
                                           0x05,
                                           0x82,
                                           0x02,
                                           0x40,
                                           0x00,
                                           0x00};
    // Node names and the uevent properties use three padded digits, while the sysfs path and
    // attributes use the plain number: bus 1 appears as BUSNUM=001 but busnum=1.
    char busText[8], addressText[8];
    std::snprintf(busText, sizeof busText, "%03d", layout.bus);
    std::snprintf(addressText, sizeof addressText, "%03d", layout.address);
    const std::string base =
        "/devices/pci0000:00/0000:00:14.0/usb" + std::to_string(layout.bus) + "/" + layout.port;
    // The doubled backslash puts a literal \n into the text, which umockdev turns into the newline
    // that ends a sysfs attribute's value; the real newline after it ends the line of the
    // description.
    std::string text = "P: " + base + "\n" + "N: bus/usb/" + busText + "/" + addressText + "\n" +
                       "E: DEVNAME=/dev/bus/usb/" + busText + "/" + addressText + "\n" +
                       "E: DEVTYPE=usb_device\n"
                       "E: DRIVER=usb\n"
                       "E: SUBSYSTEM=usb\n"
                       "E: BUSNUM=" +
                       busText + "\n" + "E: DEVNUM=" + addressText + "\n" +
                       "A: idVendor=2d37\\n\n"
                       "A: idProduct=" +
                       layout.product + "\\n\n" + "A: busnum=" + std::to_string(layout.bus) + "\\n\n" +
                       "A: devnum=" + std::to_string(layout.address) + "\\n\n" +
                       "A: bConfigurationValue=1\\n\n"
                       "A: speed=480\\n\n";
    // Depends on the same test as the serial entry in the descriptors, so the two agree on whether
    // the device has one. It has to precede the blank line written next, which closes this
    // device's block.
    if (!layout.serial.empty()) text += "A: serial=" + layout.serial + "\\n\n";
    text += "H: descriptors=" + Hex(descriptors) + "\n\n";
    char cls[4];
    std::snprintf(cls, sizeof cls, "%02x", layout.interfaceClass);
    text += "P: " + base + "/" + layout.port + ":1.0\n" +
            "E: DEVTYPE=usb_interface\n"
            "E: SUBSYSTEM=usb\n"
            "A: bInterfaceClass=" +
            cls + "\n";
    return text;
}

// The testbed pointer is kept without taking a reference, and Attach uses it, so the testbed must
// still exist at each Attach.
UsbDeviceFile::UsbDeviceFile(UMockdevTestbed* tb) : tb_(tb) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
}

UsbDeviceFile::~UsbDeviceFile() {
    if (thread_.joinable()) {
        // The quit is queued as a source on the loop's own context. If the thread has not yet
        // entered g_main_loop_run, the source waits there and fires on the first pass, so the join
        // cannot hang on a quit that came too early.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        thread_.join();
    }
    // Transfers that were submitted but never reaped still own two references each. With the
    // thread joined, Handle can no longer touch the queues, so they are emptied without the lock.
    auto drop = [](std::deque<Urb>& urbs) {
        for (Urb& u : urbs) {
            umockdev_ioctl_data_unref(u.buffer);
            umockdev_ioctl_data_unref(u.urb);
        }
        urbs.clear();
    };
    drop(done_);
    drop(waitingIn_);
    if (handler_) g_object_unref(handler_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

bool UsbDeviceFile::Attach(const std::string& deviceFile) {
    // Handler and thread are made once, so further device files attached here share the same
    // queues, log and model.
    if (!handler_) {
        handler_ = umockdev_ioctl_base_new();
        g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
    }
    // The handler serves on a context of its own, which only our thread runs.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    const bool ok = umockdev_testbed_attach_ioctl(tb_, deviceFile.c_str(), handler_, &error);
    // Popped before the result is looked at, so the caller's default context is restored on
    // failure as well.
    g_main_context_pop_thread_default(context_);
    if (!ok) {
        std::fprintf(stderr, "testbed: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        return false;
    }
    // Started only after a successful attach; until then the destructor finds nothing to join.
    if (!thread_.joinable())
        thread_ = std::thread([this] {
            // Makes asynchronous GLib work begun in a callback report back to this context rather
            // than the global one.
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
    return true;
}

std::vector<std::string> UsbDeviceFile::Requests() {
    // Returns a copy taken under the lock, because the loop thread may be appending to the log
    // meanwhile.
    std::lock_guard lock(lock_);
    return requests_;
}

std::vector<uint8_t> UsbDeviceFile::Received() {
    std::lock_guard lock(lock_);
    return received_;
}

// Finishes a reap by filling in the urb's result, storing the urb's pointer where the client asked
// for it and completing the ioctl. It consumes the two references in u, so the caller must have
// taken u off its queue first, or the destructor would release them again.
bool UsbDeviceFile::Reap(UMockdevIoctlClient* client, Urb u, int status, int length) {
    auto* urb = reinterpret_cast<usbdevfs_urb*>(u.urb->data);
    // Set before the completion, since the client may read the urb as soon as its call returns.
    urb->status = status;
    urb->actual_length = length;
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    umockdev_ioctl_data_set_ptr(slot, 0, u.urb);
    umockdev_ioctl_client_complete(client, 0, 0);
    umockdev_ioctl_data_unref(slot);
    umockdev_ioctl_data_unref(u.buffer);
    umockdev_ioctl_data_unref(u.urb);
    return true;
}

bool UsbDeviceFile::Handle(UMockdevIoctlClient* client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // Held until the request has been answered, so a test never sees a half-recorded request.
    std::unique_lock lock(lock_);
    auto answer = [&](int result, int error) {
        umockdev_ioctl_client_complete(client, result, error);
        return true;
    };
    // Reads the unsigned value the ioctl argument points to; an argument that cannot be resolved
    // counts as 0.
    auto intArgument = [&] {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
        const unsigned value = d ? *reinterpret_cast<unsigned*>(d->data) : 0u;
        if (d) umockdev_ioctl_data_unref(d);
        return value;
    };
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
        *reinterpret_cast<uint32_t*>(d->data) = USBDEVFS_CAP_BULK_CONTINUATION |
                                                USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                                USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
        umockdev_ioctl_data_unref(d);
        return answer(0, 0);
    }
    case USBDEVFS_GETDRIVER: {
        // Loaded once, so the null test and the copy below see the same string even if the test
        // changes it in between. Null stands for no bound driver and gives ENODATA.
        const char* bound = driver.load();
        if (!bound) return answer(-1, ENODATA);
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr);
        auto* g = reinterpret_cast<usbdevfs_getdriver*>(d->data);
        std::snprintf(g->driver, sizeof g->driver, "%s", bound);
        umockdev_ioctl_data_unref(d);
        return answer(0, 0);
    }
    case USBDEVFS_CLAIMINTERFACE: {
        const unsigned itf = intArgument();
        // Logged before the outcome is chosen, so refused claims appear in Requests too.
        requests_.push_back("claim " + std::to_string(itf));
        return claimBusy ? answer(-1, EBUSY) : answer(0, 0);
    }
    case USBDEVFS_RELEASEINTERFACE:
        requests_.push_back("release " + std::to_string(intArgument()));
        return answer(0, 0);
    case USBDEVFS_CLEAR_HALT: {
        char text[24];
        // Endpoint 0x82 is logged as "clear-halt 0x82". The request is only recorded and changes
        // neither the queues nor stallIn.
        std::snprintf(text, sizeof text, "clear-halt 0x%02x", intArgument());
        requests_.push_back(text);
        return answer(0, 0);
    }
    case USBDEVFS_SUBMITURB: {
        UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
            urbData, G_STRUCT_OFFSET(usbdevfs_urb, buffer), static_cast<gsize>(urb->buffer_length), nullptr);
        // Only bulk transfers with a resolvable buffer are taken. Nothing has been queued at this
        // point, so both references are dropped here.
        if (urb->type != USBDEVFS_URB_TYPE_BULK || !buffer) {
            if (buffer) umockdev_ioctl_data_unref(buffer);
            umockdev_ioctl_data_unref(urbData);
            return answer(-1, EINVAL);
        }
        // From here the queue entry owns both references, which keep the urb and its buffer usable
        // after this ioctl has returned. The client address is kept so that a discard can find the
        // entry.
        const Urb u{urbData, buffer, urbData->client_addr};
        // Output is consumed at once and counts as finished with status 0, though the client
        // learns of it only at its next reap. Transfers for any other endpoint wait for data.
        if (urb->endpoint == 0x01) {
            model_.Feed(buffer->data, static_cast<size_t>(urb->buffer_length));
            received_.insert(received_.end(), buffer->data, buffer->data + urb->buffer_length);
            done_.push_back(u);
            // done_ and doneStatus_ run in parallel: each push or pop on one needs its match on
            // the other, or statuses would go to the wrong transfers.
            doneStatus_.push_back(0);
        } else {
            waitingIn_.push_back(u);
        }
        return answer(0, 0);
    }
    case USBDEVFS_DISCARDURB: {
        // The argument is the urb's address in the client.
        const gulong address = *reinterpret_cast<gulong*>(arg->data);
        for (auto it = waitingIn_.begin(); it != waitingIn_.end(); ++it) {
            if (it->address != address) continue;
            // A discarded read is not dropped but moves to the finished queue, so the client still
            // reaps it, with -ENOENT and length 0. An urb that is no longer waiting, such as a
            // completed write, gets EINVAL.
            done_.push_back(*it);
            doneStatus_.push_back(-ENOENT);
            waitingIn_.erase(it);
            return answer(0, 0);
        }
        return answer(-1, EINVAL);
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        // Finished transfers go first, in the order they finished, and are returned even when
        // goneOnRead is set. Neither reap request blocks here: with nothing to return, both answer
        // EAGAIN.
        if (!done_.empty()) {
            const Urb u = done_.front();
            const int status = doneStatus_.front();
            done_.pop_front();
            doneStatus_.pop_front();
            auto* urb = reinterpret_cast<usbdevfs_urb*>(u.urb->data);
            // Status 0 in this queue comes only from writes, which are always taken whole, so the
            // full buffer length is reported.
            return Reap(client, u, status, status == 0 ? urb->buffer_length : 0);
        }
        if (waitingIn_.empty()) return answer(-1, EAGAIN);
        const Urb u = waitingIn_.front();
        // The flag stays set, so successive reaps end the waiting reads one by one.
        if (goneOnRead) {
            // As the kernel ends the transfers of a device that went away.
            waitingIn_.pop_front();
            return Reap(client, u, -ESHUTDOWN, 0);
        }
        // The exchange makes the stall fire once. It is reached only with a read waiting, so a
        // stall armed early is kept until there is a transfer to fail.
        if (stallIn.exchange(false)) {
            waitingIn_.pop_front();
            return Reap(client, u, -EPIPE, 0);
        }
        // The device sends whole packets of up to 64 bytes: a transfer that asked for less than the
        // printer has to send overflows, as on a real bus, and the rest of the packet is lost.
        const size_t room = static_cast<size_t>(u.buffer->data_len);
        // With room for 16 bytes and 40 taken from the model, 16 are copied and the reap reports
        // -EOVERFLOW with length 16; the other 24 are gone. With room for 64 or more, no more than
        // the room is requested.
        std::vector<uint8_t> sent(std::max<size_t>(room, 64));
        const size_t got = model_.TakeOutput(sent.data(), sent.size());
        // The read is still at the front of waitingIn_ here, so a later reap tries it again.
        if (got == 0) return answer(-1, EAGAIN);
        waitingIn_.pop_front();
        std::copy_n(sent.begin(), std::min(got, room), u.buffer->data);
        if (got > room) return Reap(client, u, -EOVERFLOW, static_cast<int>(room));
        return Reap(client, u, 0, static_cast<int>(got));
    }
    // Unlike the handler in Testbed.cpp, nothing is passed on to the device; requests not listed
    // above fail.
    default:
        return answer(-1, ENOTTY);
    }
}

} // namespace tarnwell::testing
