#pragma once

#include <fstream>
#include <string>

// The whole text of `file`, opened from `path` with failure exceptions on.
// Every way the read can fail raises std::ios_base::failure, as a failed
// open does: a read error, a directory, a file too large to hold.
std::string readWhole(std::ifstream& file, const char* path);
