#include "guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace {

int toGuard = -1;
pid_t guardPid = 0;

// whether the process still carries the mark: a number passes on to another
// process once its own has been reaped
bool marked(pid_t pid, const std::string& mark)
{
    std::ifstream environment("/proc/" + std::to_string(pid < 0 ? -pid : pid) + "/environ",
                              std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(environment)),
                           std::istreambuf_iterator<char>());
    return text.find("BRIMVALE_WATCH=" + mark + '\0') != std::string::npos;
}

void guard(int fromWatch, const std::string& mark)
{
    // a Ctrl-C or a hang-up of the terminal is the watch's to handle
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    std::set<pid_t> started;
    FILE* lines = fdopen(fromWatch, "r");
    char sign = 0;
    long pid = 0;
    while (std::fscanf(lines, " %c%ld", &sign, &pid) == 2) {
        if (sign == '+')
            started.insert(static_cast<pid_t>(pid));
        else
            started.erase(static_cast<pid_t>(pid));
    }
    // the watch has gone
    for (pid_t each : started) {
        if (!marked(each, mark))
            continue;
        kill(each, SIGCONT);
        kill(each, SIGKILL);
    }
    _exit(0);
}

void tell(char sign, pid_t pid)
{
    if (toGuard < 0)
        return;
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%c%ld\n", sign, static_cast<long>(pid));
    if (write(toGuard, line, static_cast<size_t>(length)) < 0)
        toGuard = -1;
}

} // namespace

void startGuard(const std::string& mark)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[1]);
        guard(ends[0], mark);
    }
    close(ends[0]);
    if (pid > 0) {
        toGuard = ends[1];
        guardPid = pid;
    } else {
        close(ends[1]);
    }
}

void stopGuard()
{
    if (toGuard >= 0)
        close(toGuard);
    toGuard = -1;
    // reaped here: a machine's first process may leave it a zombie for long
    if (guardPid > 0)
        waitpid(guardPid, nullptr, 0);
    guardPid = 0;
}

void guardProcess(pid_t pid)
{
    tell('+', pid);
}

void releaseProcess(pid_t pid)
{
    tell('-', pid);
}
