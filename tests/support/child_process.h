#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

using Environment = std::map<std::string, std::string>;

// The test process's own environment, to adjust for a child.
Environment currentEnvironment();

// A program (a path, or a name looked up on PATH) started with its own
// working directory and environment, its standard output and error
// collected until it ends.
class ChildProcess {
public:
    ChildProcess(const std::string& executable, const std::vector<std::string>& args,
                 const std::string& workingDirectory, const Environment& env);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The exit status once the process has ended by itself within `timeout`;
    // nothing if it is still running or was killed by a signal.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool exited() const { return status_.has_value(); }
    // false once it has ended, by itself or by a signal
    bool running();

    // What it has written so far; all of it once wait() has seen the end.
    std::string out() const;
    std::string err() const;

private:
    void collect();

    pid_t pid_ = -1;
    std::optional<int> rawStatus_;
    std::optional<int> status_;
    std::string out_;
    std::string err_;
    mutable std::mutex outputLock_;
    std::thread outReader_;
    std::thread errReader_;
};
