#include "child_process.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::thread drain(int fd, std::string& into, std::mutex& lock)
{
    return std::thread([fd, &into, &lock] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            std::lock_guard<std::mutex> hold(lock);
            into.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
    });
}

} // namespace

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
                           const std::string& workingDirectory, const Environment& env)
{
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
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
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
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
    close(outPipe[1]);
    close(errPipe[1]);
    outReader_ = drain(outPipe[0], out_, outputLock_);
    errReader_ = drain(errPipe[0], err_, outputLock_);
}

ChildProcess::~ChildProcess()
{
    if (!rawStatus_) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        rawStatus_ = status;
    }
    collect();
}

void ChildProcess::collect()
{
    if (outReader_.joinable())
        outReader_.join();
    if (errReader_.joinable())
        errReader_.join();
}

std::string ChildProcess::out() const
{
    std::lock_guard<std::mutex> hold(outputLock_);
    return out_;
}

std::string ChildProcess::err() const
{
    std::lock_guard<std::mutex> hold(outputLock_);
    return err_;
}

bool ChildProcess::running()
{
    wait(std::chrono::milliseconds(0));
    return !rawStatus_;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!rawStatus_) {
        int status;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            rawStatus_ = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    collect();
    if (WIFEXITED(*rawStatus_))
        status_ = WEXITSTATUS(*rawStatus_);
    return status_;
}
