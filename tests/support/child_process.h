#pragma once

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

using Environment = std::map<std::string, std::string>;

// The test process's own environment, to adjust for a child.
Environment currentEnvironment();

// How a child ended, or that it has not: compares equal to an exit status
// only when it exited with it, and prints which of the three it was.
struct Ending {
    enum Kind { StillRunning, Exited, Signalled };
    Kind kind = StillRunning;
    int value = 0;                      // the exit status, or the signal
    std::chrono::milliseconds waited{}; // how long the last wait lasted

    bool exited() const { return kind == Exited; }
    std::string describe() const;
};
bool operator==(const Ending& ending, int status);
bool operator!=(const Ending& ending, int status);
std::ostream& operator<<(std::ostream& os, const Ending& ending);

// A program (a path, or a name looked up on PATH) started with its own
// working directory and environment. Its standard output and error go to
// files of its own, readable at any time, also while it runs. Its standard
// input is empty, or with `typed` a pipe that stays open for type().
class ChildProcess {
public:
    ChildProcess(const std::string& executable, const std::vector<std::string>& args,
                 const std::string& workingDirectory, const Environment& env, bool typed = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Waits up to `timeout` for the end.
    Ending wait(std::chrono::milliseconds timeout);
    // true once it has ended, by itself or by a signal
    bool ended() const { return ending_.kind != Ending::StillRunning; }
    bool running();

    // What it has written so far.
    std::string out() const;
    std::string err() const;

    // Writes to its standard input, as a key typed at a console.
    void type(const std::string& text);

private:
    pid_t pid_ = -1;
    Ending ending_;
    int outFile_ = -1;
    int errFile_ = -1;
    int input_ = -1;
};
