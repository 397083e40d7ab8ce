#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A private virtual X server for one test, on a display number it picks
// itself, stopped when this goes out of scope.
class Xvfb {
public:
    explicit Xvfb(const std::vector<std::string>& extraArgs = {});
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", as DISPLAY wants it
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
