/*
 * Creates a uniquely named folder under the system's temporary directory, writes files into it as
 * raw bytes, and deletes the whole tree on destruction.
 */
#include "work_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

WorkDir::WorkDir()
{
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and the final name
    // is read back from it.
    std::string pattern = (std::filesystem::temp_directory_path() / "brimvale-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

WorkDir::~WorkDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WorkDir::write(const std::string& name, const std::string& content) const
{
    std::ofstream out(file(name), std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + name);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
