#pragma once

// Programs run by the tests as a user runs them: in a folder of the test's own, with what they print
// kept in files there.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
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
class Process {
  public:
    Process(const std::vector<std::string>& args, const fs::path& dir, bool withStdin = false)
        : out_(dir / ("out-" + std::to_string(++count_))), err_(dir / ("err-" + std::to_string(count_))) {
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
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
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
    // The exit status, once it has ended.
    int Wait() {
        int status = 0;
        if (!exited_ && ::waitpid(pid_, &status, 0) == pid_) {
            exited_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return code_;
    }
    // The exit status once it has ended, or -1 after it was killed for taking longer than `limit`.
    int Wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (!exited_ && ::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                Wait();
                return code_ = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!exited_) {
            exited_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return code_;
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
    static inline int count_ = 0;
    fs::path out_, err_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    bool exited_ = false;
    int code_ = -1;
};

} // namespace testsupport
