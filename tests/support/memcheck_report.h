#pragma once

#include <string>
#include <vector>

// One problem from valgrind's XML report, reduced to what attribution needs.
struct MemcheckError {
    std::string kind;                 // "InvalidRead", "Leak_DefinitelyLost", ...
    std::vector<std::string> objects; // the object of each frame, innermost first
};

std::vector<MemcheckError> parseMemcheckXml(const std::string& xml);

// True when the innermost frame outside the C and C++ runtimes (and
// valgrind's own allocator) lies in `executable`: the problem arose in our
// code, not in a library it called.
bool raisedIn(const MemcheckError& error, const std::string& executable);
