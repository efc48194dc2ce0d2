// A link opens only the kind of device it is for: nothing is written to a file, a folder or a
// device of another kind, whatever the user names.

#include "link/DeviceUri.h"
#include "link/PrinterLink.h"
#include "protocol/Conversations.h"
#include "util/FileIo.h"

#include "DeviceStandIn.h"
#include "Recorders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

struct Snapshot {
    std::string bytes;
    timespec modified{};
    bool operator==(const Snapshot& o) const {
        return bytes == o.bytes && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

Snapshot Take(const std::string& path) {
    Snapshot s;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) s.modified = st.st_mtim;
    if (fs::is_regular_file(path)) {
        std::ifstream in(path, std::ios::binary);
        s.bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    return s;
}

class DeviceKinds : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarnwell-kinds-" + std::to_string(::getpid()));
        fs::create_directories(dir / "folder");
        std::ofstream(dir / "passwd") << "root:x:0:0:root:/root:/bin/bash\n";
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        tty = ::ptsname(master);
    }
    void TearDown() override {
        ::close(master);
        fs::remove_all(dir);
    }
    // Bytes that reached the far end of the terminal.
    size_t Arrived() {
        uint8_t buf[256];
        size_t n = 0;
        ssize_t r;
        while ((r = ::read(master, buf, sizeof buf)) > 0)
            n += static_cast<size_t>(r);
        return n;
    }
    fs::path dir;
    int master = -1;
    std::string tty;
};

TEST_F(DeviceKinds, NothingIsWrittenToAPathThatIsNotTheRightKindOfDevice) {
    struct Case {
        std::string uri;
        std::string path;
        FailureKind expected;
    };
    const std::string file = (dir / "passwd").string(), folder = (dir / "folder").string();
    std::vector<std::string> paths{file, folder};
    // A character device that is no printer: a null device of the test's own.
    if (MakeCharacterDevice(dir / "null", kNullDevice)) paths.push_back((dir / "null").string());
    std::vector<Case> cases;
    for (const std::string& path : paths) {
        cases.push_back({"serial:" + path, path, FailureKind::WrongDevice});
        cases.push_back({"parallel:" + path, path, FailureKind::WrongDevice});
        cases.push_back({"usb:K512:" + path, path, FailureKind::WrongDevice});
    }
    // A terminal is a serial line, but neither a parallel port nor a USB printer; as a serial line
    // a pseudo-terminal has no modem lines to show that a printer is there.
    cases.push_back({"serial:" + tty, tty, FailureKind::NotReady});
    // A stable name that links to a terminal is that terminal.
    const std::string byId = (dir / "usb-X-if00-port0").string();
    fs::create_symlink(tty, byId);
    cases.push_back({"serial:" + byId, byId, FailureKind::NotReady});
    cases.push_back({"parallel:" + tty, tty, FailureKind::WrongDevice});
    cases.push_back({"usb:K512:" + tty, tty, FailureKind::WrongDevice});

    for (const Case& c : cases) {
        const Snapshot before = Take(c.path);
        RecordingPauser pauser;
        RecordingView view;
        PrinterLink link(LinkContext{&pauser});
        const auto uri = ParseDeviceUri(c.uri);
        ASSERT_TRUE(uri) << c.uri;
        EXPECT_FALSE(CheckCommunication(link, uri->link, pauser, view)) << c.uri;
        EXPECT_EQ(link.failure().kind, c.expected) << c.uri << ": " << link.failure().detail;
        ASSERT_EQ(view.messages.size(), 1u) << c.uri;
        EXPECT_EQ(view.messages[0].text, "Can't open port and Printer is disconnected");
        EXPECT_NE(view.messages[0].detail.find(c.path), std::string::npos)
            << c.uri << ": " << view.messages[0].detail;
        link.Close();
        EXPECT_TRUE(Take(c.path) == before) << c.uri << " was written";
        EXPECT_EQ(Arrived(), 0u) << c.uri;
    }
}

// Watches a path for being opened: a device that was refused by its kind was never opened.
class OpenWatch {
  public:
    explicit OpenWatch(const fs::path& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool watching() const { return fd_ >= 0; }
    bool Opened() const {
        alignas(inotify_event) char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

  private:
    int fd_;
};

// Device nodes of the test's own that are no printer, each refused by what it is, before it is
// opened: a memory device (the numbers of the machine's zero device) as a serial line, and a USB
// device that is no printer (a HID device: minor 96 on the USB character major) as a USB printer.
TEST_F(DeviceKinds, ANodeOfAnotherKindIsRefusedByItsKindAndNeverOpened) {
    struct Case {
        const char* name;
        unsigned numbers[2];
        std::string uri;
        std::string says;
    };
    const std::string zero = (dir / "zero").string(), hid = (dir / "hiddev0").string();
    // What the system says of the zero device's numbers, if anything (pseudo file systems may be missing).
    const bool memKnown = fs::exists("/sys/dev/char/1:5/subsystem");
    const std::vector<Case> cases{
        {"zero",
         {1, 5},
         "serial:" + zero,
         zero + " is a character device" + (memKnown ? " of the kind \"mem\"" : "") + ", not a serial line."},
        {"hiddev0", {180, 96}, "usb:K512:" + hid, hid + " is a character device"},
    };
    for (const Case& c : cases) {
        if (c.name == std::string("zero") && !memKnown) continue; // nothing says it is no terminal
        if (!MakeCharacterDevice(dir / c.name, c.numbers)) GTEST_SKIP() << "device nodes take root to make";
        OpenWatch watch(dir / c.name);
        ASSERT_TRUE(watch.watching());
        RecordingPauser pauser;
        RecordingView view;
        PrinterLink link(LinkContext{&pauser});
        const auto uri = ParseDeviceUri(c.uri);
        ASSERT_TRUE(uri) << c.uri;
        EXPECT_FALSE(CheckCommunication(link, uri->link, pauser, view));
        EXPECT_EQ(link.failure().kind, FailureKind::WrongDevice) << c.uri << ": " << link.failure().detail;
        ASSERT_EQ(view.messages.size(), 1u) << c.uri;
        EXPECT_EQ(view.messages[0].detail.substr(0, c.says.size()), c.says) << view.messages[0].detail;
        EXPECT_NE(view.messages[0].detail.find("not a "), std::string::npos) << view.messages[0].detail;
        EXPECT_FALSE(watch.Opened()) << c.uri << " was opened";
        link.Close();
    }
}

TEST_F(DeviceKinds, TheDetailSaysWhatThePathIs) {
    RecordingPauser pauser;
    RecordingView view;
    PrinterLink link(LinkContext{&pauser});
    const std::string file = (dir / "passwd").string();
    EXPECT_FALSE(CheckCommunication(link, ParseDeviceUri("usb:K512:" + file)->link, pauser, view));
    EXPECT_EQ(view.messages.at(0).detail, file + " is a regular file, not a USB printer.");
    link.Close();
    view.messages.clear();
    // A port name that names no port is refused where the link is described, before any link.
    std::string why;
    EXPECT_FALSE(ParseDeviceUri("serial:COM0", &why));
    EXPECT_EQ(why, "\"COM0\" names no serial port (COM1 to COM14, or the path of a serial device).");
}

} // namespace
} // namespace tarnwell::testing
