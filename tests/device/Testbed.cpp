/*
 * Simulates printers and ports through umockdev, so that code under test sees device nodes, udev
 * properties and status ioctls without hardware. The text builders at the end produce device
 * descriptions that Add() loads into the testbed, after which the other calls can refer to those
 * devices. FakeStatusIoctls() routes a device's ioctls to one handler, run by a background thread,
 * which answers from values the test can change meanwhile.
 */
#include "Testbed.h"

#include <cstdio>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace tarnwell::testing {
namespace {

// Runs on the loop thread. Each path completes the request before returning TRUE, which tells
// umockdev that it has been handled; the client stays blocked in its ioctl until then.
gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* tb = static_cast<Testbed*>(self);
    const gulong request = umockdev_ioctl_client_get_request(client);
    // A negative queuedOutput leaves TIOCOUTQ to the real descriptor, while 0 is a faked answer
    // meaning an empty queue.
    const bool queued = request == TIOCOUTQ && tb->queuedOutput.load() >= 0;
    if (request == TIOCMGET || request == LPGETSTATUS || queued) {
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        GError* error = nullptr;
        // The argument is a pointer in the client's address space, so the int behind it has to be
        // fetched as a local copy. What is written there goes back to the client on completion.
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), &error);
        if (!data) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        const int value = queued                ? tb->queuedOutput.load()
                          : request == TIOCMGET ? tb->modemLines.load()
                                                : tb->lpStatus.load();
        *reinterpret_cast<int*>(data->data) = value;
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    // Other requests, such as reading terminal settings, are run for real in the client, and their
    // result and errno are passed on unchanged.
    int error = 0;
    const int result = umockdev_ioctl_client_execute(client, &error, nullptr);
    umockdev_ioctl_client_complete(client, result, error);
    return TRUE;
}

} // namespace

Testbed::Testbed() {
    // The ioctl handler serves on the global default context, which only our thread runs.
    tb_ = umockdev_testbed_new();
    loop_ = g_main_loop_new(nullptr, FALSE);
}

// The join must come first, since the thread uses loop_ and the handler reads this object's
// fields.
Testbed::~Testbed() {
    if (thread_.joinable()) {
        stopping_ = true; // seen by a timer of the loop's own, which may not be running yet
        thread_.join();
    }
    if (handler_) g_object_unref(handler_);
    g_object_unref(tb_);
    g_main_loop_unref(loop_);
}

bool Testbed::Add(const std::string& text) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(tb_, text.c_str(), &error)) {
        std::fprintf(stderr, "testbed: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        return false;
    }
    return true;
}

// May be called for several devices: they share one handler and one thread. If attaching fails,
// the handler is kept for the next call and no thread is started.
bool Testbed::FakeStatusIoctls(const std::string& dev) {
    if (!handler_) {
        handler_ = umockdev_ioctl_base_new();
        g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(HandleIoctl), this);
    }
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(tb_, dev.c_str(), handler_, &error)) {
        std::fprintf(stderr, "testbed: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        return false;
    }
    if (!thread_.joinable()) {
        // Polling every 10 ms also covers a stop requested before the loop runs; a direct
        // g_main_loop_quit() at that point would be lost, and the join would hang.
        GSource* watch = g_timeout_source_new(10);
        g_source_set_callback(
            watch,
            [](gpointer self) -> gboolean {
                auto* tb = static_cast<Testbed*>(self);
                if (!tb->stopping_) return G_SOURCE_CONTINUE;
                g_main_loop_quit(tb->loop_);
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(watch, nullptr);
        // The context holds its own reference, which keeps the timer alive until the callback
        // returns G_SOURCE_REMOVE.
        g_source_unref(watch);
        thread_ = std::thread([this] { g_main_loop_run(loop_); });
    }
    return true;
}

// Returns the test's end of the device, negative if there is none. A terminal is switched to raw
// mode, so bytes arrive without echo or newline translation; for anything else tcgetattr() fails
// and the descriptor is left as it is.
int Testbed::TestEnd(const std::string& dev) {
    const int fd = umockdev_testbed_get_dev_fd(tb_, dev.c_str());
    termios t{};
    if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

void Testbed::Uevent(const std::string& syspath, const char* action) {
    umockdev_testbed_uevent(tb_, syspath.c_str(), action);
}

void Testbed::Remove(const std::string& syspath) {
    umockdev_testbed_remove_device(tb_, syspath.c_str());
}

// Describes three nested devices, separated by blank lines: the lp node, its USB interface and the
// USB device carrying the ids. Index 1 gives port 1-2, node usb/lp1 and device number 180:1. The
// ids are inserted as given.
std::string UsbPrinterText(int index, const char* vendor, const char* product) {
    const std::string port = "1-" + std::to_string(index + 1);
    const std::string base = "/devices/pci0000:00/0000:00:14.0/usb1/" + port;
    const std::string lp = "lp" + std::to_string(index);
    return "P: " + base + "/" + port + ":1.0/usbmisc/" + lp + "\n" + "N: usb/" + lp +
           "\n"
           "E: DEVNAME=/dev/usb/" +
           lp +
           "\n"
           "E: MAJOR=180\n"
           "E: MINOR=" +
           std::to_string(index) +
           "\n"
           "E: SUBSYSTEM=usbmisc\n"
           "A: dev=180:" +
           std::to_string(index) +
           "\n\n"
           "P: " +
           base + "/" + port +
           ":1.0\n"
           "E: DEVTYPE=usb_interface\n"
           "E: DRIVER=usblp\n"
           "E: SUBSYSTEM=usb\n"
           "A: bInterfaceClass=07\n\n"
           "P: " +
           base +
           "\n"
           "E: DEVTYPE=usb_device\n"
           "E: SUBSYSTEM=usb\n"
           "A: idVendor=" +
           vendor +
           "\n"
           "A: idProduct=" +
           product + "\n";
}

// Serial minors start at 64, after the virtual consoles on the same major, so n = 2 gives ttyS2
// with 4:66.
std::string SerialPortText(int n) {
    const std::string name = "ttyS" + std::to_string(n);
    return "P: /devices/platform/serial8250/tty/" + name + "\n" + "N: " + name + "\n" + "E: DEVNAME=/dev/" +
           name + "\n" + "E: SUBSYSTEM=tty\nE: MAJOR=4\n" + "E: MINOR=" + std::to_string(64 + n) +
           "\nA: dev=4:" + std::to_string(64 + n) + "\n";
}

// The minor is n itself, so n = 1 gives lp1 with 6:1. The parent is parport0 whatever n is.
std::string ParallelPortText(int n) {
    const std::string name = "lp" + std::to_string(n);
    return "P: /devices/platform/parport_pc/parport0/" + name + "\n" + "N: " + name + "\n" +
           "E: DEVNAME=/dev/" + name + "\n" + "E: SUBSYSTEM=printer\nE: MAJOR=6\n" +
           "E: MINOR=" + std::to_string(n) + "\nA: dev=6:" + std::to_string(n) + "\n";
}

} // namespace tarnwell::testing
