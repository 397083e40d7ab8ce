#include "child_process.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// a file with no name, gone once closed
int anonymousFile()
{
    char name[] = "/tmp/child-output-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("cannot make a file for a child's output");
    unlink(name);
    return fd;
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[65536];
    off_t at = 0;
    ssize_t n;
    while ((n = pread(fd, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

} // namespace

std::string Ending::describe() const
{
    switch (kind) {
    case Exited:
        return "exited with " + std::to_string(value);
    case Signalled:
        return "ended by signal " + std::to_string(value) + " (SIG" + sigabbrev_np(value) + ")";
    case StillRunning:
        break;
    }
    return "still running after " + std::to_string(waited.count() / 1000.0).substr(0, 4) + " s";
}

bool operator==(const Ending& ending, int status)
{
    return ending.exited() && ending.value == status;
}

bool operator!=(const Ending& ending, int status)
{
    return !(ending == status);
}

std::ostream& operator<<(std::ostream& os, const Ending& ending)
{
    return os << ending.describe();
}

Environment currentEnvironment()
{
    Environment env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        auto eq = text.find('=');
        if (eq != std::string::npos)
            env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    return env;
}

ChildProcess::ChildProcess(const std::string& executable, const std::vector<std::string>& args,
                           const std::string& workingDirectory, const Environment& env, bool typed)
    : outFile_(anonymousFile()), errFile_(anonymousFile())
{
    int pipeEnds[2] = {-1, -1};
    if (typed && pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argStrings = {executable};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env)
        envStrings.push_back(name + "=" + value);

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // goes with the test even when a timeout kills it outright
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(outFile_, STDOUT_FILENO);
        dup2(errFile_, STDERR_FILENO);
        int input = typed ? pipeEnds[0] : open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        if (chdir(workingDirectory.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv;
        for (auto& arg : argStrings)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : envStrings)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        execvpe(executable.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (typed) {
        close(pipeEnds[0]);
        input_ = pipeEnds[1];
    }
}

void ChildProcess::type(const std::string& text)
{
    if (input_ < 0)
        throw std::logic_error("the child was started without typed input");
    // a child that has ended fails the write instead of ending the test
    std::signal(SIGPIPE, SIG_IGN);
    for (size_t written = 0; written < text.size();) {
        const ssize_t n = write(input_, text.data() + written, text.size() - written);
        if (n <= 0)
            throw std::runtime_error("cannot type into the child");
        written += static_cast<size_t>(n);
    }
}

ChildProcess::~ChildProcess()
{
    if (!ended()) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
    close(outFile_);
    close(errFile_);
    if (input_ >= 0)
        close(input_);
}

std::string ChildProcess::out() const
{
    return readAll(outFile_);
}

std::string ChildProcess::err() const
{
    return readAll(errFile_);
}

bool ChildProcess::running()
{
    wait(std::chrono::milliseconds(0));
    return !ended();
}

Ending ChildProcess::wait(std::chrono::milliseconds timeout)
{
    const auto start = std::chrono::steady_clock::now();
    while (!ended()) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ending_.kind = WIFEXITED(status) ? Ending::Exited : Ending::Signalled;
            ending_.value = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() - start >= timeout)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ending_.waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return ending_;
}
