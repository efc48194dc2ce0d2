#pragma once

// Programs run by the tests as a user runs them: in a folder of the test's own, with what they print
// kept in files there.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of the test's own, removed with everything in it when the test ends, also when it fails.
struct TempDir {
    explicit TempDir(const char* prefix = "qtx-sim-test") {
        std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// A child process with its standard output and error in files; ended with SIGTERM by its id.
// Its standard input is a pipe the test writes to, or else an empty file.
class Process {
  public:
    Process(const std::vector<std::string>& args, const fs::path& dir, bool withStdin = false)
        : out_(dir / ("out-" + std::to_string(number_))), err_(dir / ("err-" + std::to_string(number_))) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int in[2] = {-1, -1};
        if (withStdin && ::pipe2(in, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
            stdin_ = in[1];
        } else {
            // Nothing to read: an empty file in the test's folder.
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, (dir / "no-input").c_str(),
                                             O_RDONLY | O_CREAT, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // A name without a slash is looked for on PATH.
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (in[0] >= 0) ::close(in[0]);
    }
    ~Process() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            Wait();
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Whether the program could be started at all.
    bool started() const { return pid_ > 0; }
    // The exit status, once it has ended (-1 when it never started).
    int Wait() {
        Reap(0);
        return code_;
    }
    // The exit status once it has ended, or -1 after it was killed for taking longer than `limit`.
    int Wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Running()) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                Wait();
                return code_ = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return code_;
    }
    // Whether a signal ended it (its exit status is then 128 + the signal), once it has ended; a
    // program that ends itself with that status after catching the signal was not.
    bool signalled() const { return signalled_; }
    // Whether it has started and not yet ended; asks without waiting.
    bool Running() { return pid_ > 0 && !Reap(WNOHANG); }
    // The most memory it held at once, once it has ended.
    long MaxRssKb() const { return maxRssKb_; }
    // The first line it printed, without its newline, once it has printed one; empty when it ended,
    // or `limit` passed, before it did.
    std::string FirstLine(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const std::string out = Out();
            if (const auto newline = out.find('\n'); newline != std::string::npos)
                return out.substr(0, newline);
            if (!Running() || std::chrono::steady_clock::now() > end) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }
    pid_t pid() const { return pid_; }
    void Signal(int signal) const {
        if (pid_ > 0 && !exited_) ::kill(pid_, signal);
    }
    void Say(const std::string& line) { Give(line + "\n"); }
    // Writes bytes to its standard input as they are.
    void Give(const std::string& bytes) {
        ASSERT_EQ(::write(stdin_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Ends its standard input.
    void CloseInput() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }

  private:
    // Takes its exit status once it has ended; true then. A process that never started is never
    // waited for: waitpid(-1) would take any child of the test's.
    bool Reap(int options) {
        if (pid_ <= 0 || exited_) return exited_;
        int status = 0;
        rusage usage{};
        if (::wait4(pid_, &status, options, &usage) != pid_) return false;
        exited_ = true;
        signalled_ = WIFSIGNALED(status);
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        maxRssKb_ = usage.ru_maxrss;
        return true;
    }

    // Each process of the test has files of its own, also when tests start them on threads.
    static inline std::atomic<int> count_ = 0;
    int number_ = ++count_;
    fs::path out_, err_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    bool exited_ = false;
    bool signalled_ = false;
    int code_ = -1;
    long maxRssKb_ = 0;
};

// What a program that ran to its end did.
struct Ran {
    int rc = -1; // -1: it did not start, or was killed for taking too long
    std::string out, err;
    std::chrono::milliseconds took{0};
    long maxRssKb = 0;
};

// Runs a program to its end, its output in files in `dir`; one that takes longer than `limit` is
// killed and fails its test.
inline Ran Run(const std::vector<std::string>& args, const fs::path& dir,
               std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto start = std::chrono::steady_clock::now();
    Process p(args, dir);
    EXPECT_TRUE(p.started()) << args.front();
    Ran r;
    r.rc = p.Wait(limit);
    r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_NE(r.rc, -1) << args.front() << " did not end within " << limit.count() << " ms";
    r.out = p.Out();
    r.err = p.Err();
    r.maxRssKb = p.MaxRssKb();
    return r;
}

} // namespace testsupport
