#include "xvfb.h"

#include <expected.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

Xvfb::Xvfb(const std::vector<std::string>& extraArgs)
{
    int ready[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe failed");

    // the program's window with room beside it (a helper window, a larger size)
    const std::string screen = std::to_string(expected::screenWidth) + "x" +
                               std::to_string(expected::screenHeight) + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                     screen, "-nolisten", "tcp",
                                     // no reset when its last client goes: a
                                     // client connecting then would be dropped
                                     "-noreset"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // goes with the test even when a timeout kills it outright
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(ready[0]);
        // it reports every display number it finds taken
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(ready[1]);

    // Xvfb writes its display number once it accepts connections
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string number;
    std::string failure;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            failure = "Xvfb gave no display number within 30 s";
            break;
        }
        pollfd fd = {ready[0], POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char c;
        if (read(ready[0], &c, 1) != 1) {
            failure = "Xvfb ended before it gave a display number "
                      "(is the xvfb package installed?)";
            break;
        }
        if (c == '\n')
            break;
        number += c;
    }
    close(ready[0]);
    if (number.empty() || !failure.empty()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error(failure.empty() ? "Xvfb gave an empty display number" : failure);
    }
    display_ = ":" + number;
}

Xvfb::~Xvfb()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}
