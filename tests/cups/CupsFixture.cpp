#include "CupsFixture.h"

#include "system/CupsPrinters.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tarnwell::testing {

namespace fs = std::filesystem;

int RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PrivateScheduler::PrivateScheduler(std::string root, std::string stubBackend)
    : root_(std::move(root)), stub_(std::move(stubBackend)), socket_(root_ + "/run/cups.sock") {}

PrivateScheduler::~PrivateScheduler() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool PrivateScheduler::Start(std::string& error) {
    fs::remove_all(root_);
    for (const char* d : {"run", "spool", "tmp", "cache", "state", "log", "serverbin/backend", "ppd", "sink"})
        fs::create_directories(root_ + "/" + d);
    fs::permissions(root_ + "/sink", fs::perms::all | fs::perms::sticky_bit);
    for (const char* d : {"daemon", "filter", "notifier", "cgi-bin", "driver", "monitor"})
        if (fs::exists(std::string("/usr/lib/cups/") + d))
            fs::create_directory_symlink(std::string("/usr/lib/cups/") + d, root_ + "/serverbin/" + d);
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
    std::vector<std::string> argv{cupsd, "-f", "-c", root_ + "/cupsd.conf", "-s", root_ + "/cups-files.conf"};
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        error = "cannot start cupsd";
        pid_ = -1;
        return false;
    }
    for (int i = 0; i < 100 && !fs::exists(socket_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(socket_)) {
        error = "cupsd did not come up; see " + root_ + "/log/error_log";
        return false;
    }
    return true;
}

bool PrivateScheduler::AddQueue(const std::string& name, const std::string& uri, bool stopped) {
    if (RunProgram({"lpadmin", "-h", socket_, "-p", name, "-E", "-v", uri}) != 0) return false;
    if (stopped && RunProgram({"cupsdisable", "-h", socket_, name}) != 0) return false;
    return true;
}

int PrivateScheduler::StateOf(const std::string& name) {
    for (const auto& q : CupsPrinters().LocalQueues())
        if (q.name == name) return q.state;
    return 0;
}

} // namespace tarnwell::testing
