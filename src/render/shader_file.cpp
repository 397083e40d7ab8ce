#include "render/shader_file.h"

#include <cstdint>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

// Raised, like any read failure, for a file that cannot be held in memory.
std::ios_base::failure tooLargeToHold()
{
    return std::ios_base::failure("cannot hold the whole file in memory",
                                  std::make_error_code(std::errc::not_enough_memory));
}

// Raised for a read error that the stream library took for the file's end.
std::ios_base::failure cannotRead(std::errc reason)
{
    return std::ios_base::failure("cannot read the file", std::make_error_code(reason));
}

} // namespace

// All of an open file. The room for it is set aside once from the file's
// size, and it is read in large pieces: copying the stream into a growing
// buffer and that into a string made a large file many times slower to load.
std::string readWhole(std::ifstream& file, const char* path)
{
    std::string text;
    std::error_code sizeUnknown;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeUnknown);
    char piece[1 << 16];
    try {
        // a file size is 64-bit even where size_t is 32
        if (!sizeUnknown && size > text.max_size())
            throw tooLargeToHold();
        if (!sizeUnknown)
            text.reserve(static_cast<std::string::size_type>(size));
        while (const std::streamsize got = file.rdbuf()->sgetn(piece, sizeof piece))
            text.append(piece, static_cast<std::string::size_type>(got));
    } catch (const std::bad_alloc&) {
        throw tooLargeToHold();
    } catch (const std::length_error&) {
        throw tooLargeToHold();
    }
    // a read error (a directory, a failing disk) ends the loop as the end of
    // the file would; one more look raises it instead of passing on a cut
    // source as if it were whole
    file.peek();
    // LLVM's libc++ raises nothing for one: a directory read as empty, or
    // fewer bytes than the file holds, is the same error. (Where text mode
    // turns CR LF into LF, fewer bytes are read than stored: not there.)
    std::error_code notADirectory;
    if (std::filesystem::is_directory(path, notADirectory))
        throw cannotRead(std::errc::is_a_directory);
#ifndef _WIN32
    if (!sizeUnknown && text.size() < size)
        throw cannotRead(std::errc::io_error);
#endif
    return text;
}
