#pragma once
// A kill -9 of the watch runs none of its own clean-up: a process of its own,
// started first, ends what the watch started once the watch has gone, however
// it went. The watch tells it each process as it starts and ends it.

#include <sys/types.h>

#include <string>

// starts the guard; what it ends must carry MARK in its environment
void startGuard(const std::string& mark);

// a process the guard must end, or no longer (a negative number: a group)
void guardProcess(pid_t pid);
void releaseProcess(pid_t pid);

// ends the guard, once the watch has ended what it started itself
void stopGuard();
