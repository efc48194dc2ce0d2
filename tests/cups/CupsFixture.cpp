/*
 * Runs a throwaway cupsd whose configuration, spool, logs and socket sit under one root folder, so
 * tests can add and stop queues there. Start must succeed before AddQueue or StateOf is of use: it
 * builds the folder tree, writes both configuration files and launches the daemon. AddQueue names
 * the socket to the CUPS tools itself, while StateOf goes through CupsPrinters, which is handed no
 * socket here.
 */
#include "CupsFixture.h"

#include "system/CupsPrinters.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tarnwell::testing {

namespace fs = std::filesystem;

PrivateScheduler::PrivateScheduler(std::string root, std::string stubBackend)
    : root_(std::move(root)), stub_(std::move(stubBackend)), socket_(root_ + "/run/cups.sock") {}

PrivateScheduler::~PrivateScheduler() = default;

bool PrivateScheduler::Start(std::string& error) {
    // Clearing the root also removes an old socket, so the wait below can only see one made by
    // this run. Filesystem failures here throw; they do not come back through error.
    fs::remove_all(root_);
    for (const char* d : {"run", "spool", "tmp", "cache", "state", "log", "serverbin/backend", "ppd", "sink"})
        fs::create_directories(root_ + "/" + d);
    fs::permissions(root_ + "/sink", fs::perms::all | fs::perms::sticky_bit);
    for (const char* d : {"daemon", "filter", "notifier", "cgi-bin", "driver", "monitor"})
        if (fs::exists(std::string("/usr/lib/cups/") + d))
            fs::create_directory_symlink(std::string("/usr/lib/cups/") + d, root_ + "/serverbin/" + d);
    // One stub is copied under each scheme name, because cupsd picks a backend by the file name
    // matching the URI's scheme.
    for (const char* scheme : {"serial", "parallel", "usb", "socket"}) {
        const std::string to = root_ + "/serverbin/backend/" + scheme;
        fs::copy_file(stub_, to, fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    std::ofstream(root_ + "/cupsd.conf")
        << "Listen " << socket_ << "\n"
        << "Browsing No\nBrowseLocalProtocols none\nWebInterface No\n"
           "DefaultAuthType None\nLogLevel warn\n"
           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
           "</Policy>\n";
    std::ofstream(root_ + "/cups-files.conf")
        << "ServerRoot " << root_ << "\nRequestRoot " << root_ << "/spool\nTempDir " << root_ << "/tmp\n"
        << "CacheDir " << root_ << "/cache\nStateDir " << root_ << "/state\n"
        << "AccessLog " << root_ << "/log/access_log\nErrorLog " << root_ << "/log/error_log\n"
        << "PageLog " << root_ << "/log/page_log\nPrintcap " << root_ << "/printcap\n"
        << "DataDir /usr/share/cups\nSystemGroup root\nServerBin " << root_ << "/serverbin\nFileDevice Yes\n";
    const std::string cupsd = fs::exists("/usr/sbin/cupsd") ? "/usr/sbin/cupsd" : "cupsd";
    // With -f cupsd stays in the foreground, so the child held here is the daemon itself.
    cupsd_ = std::make_unique<testsupport::Process>(
        std::vector<std::string>{cupsd, "-f", "-c", root_ + "/cupsd.conf", "-s", root_ + "/cups-files.conf"},
        root_ + "/log");
    if (!cupsd_->started()) {
        error = "cannot start cupsd";
        return false;
    }
    // Up to 100 waits of 50 ms, about 5 seconds in all.
    for (int i = 0; i < 100 && !fs::exists(socket_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(socket_)) {
        error = "cupsd did not come up; see " + root_ + "/log/error_log";
        return false;
    }
    return true;
}

bool PrivateScheduler::AddQueue(const std::string& name, const std::string& uri, bool stopped) {
    const fs::path dir = root_ + "/log";
    // After -p, -E enables the queue and lets it accept jobs; placed before, it would ask for
    // encryption.
    if (testsupport::Run({"lpadmin", "-h", socket_, "-p", name, "-E", "-v", uri}, dir).rc != 0) return false;
    // If only this step fails, the queue still exists, running.
    if (stopped && testsupport::Run({"cupsdisable", "-h", socket_, name}, dir).rc != 0) return false;
    return true;
}

int PrivateScheduler::StateOf(const std::string& name) {
    for (const auto& q : CupsPrinters().LocalQueues())
        if (q.name == name) return q.state;
    return 0;
}

} // namespace tarnwell::testing
