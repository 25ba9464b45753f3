/*
 * Makes a fresh folder under the system's temporary path with a unique name; the caller owns it
 * and removes it.
 */
#include "Scratch.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace screenkit {

std::filesystem::path makeScratchFolder(const std::string& purpose)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("bonbrix-" + purpose + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy.
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("cannot make a folder like " + pattern);
    return std::filesystem::path(buffer.data());
}

} // namespace screenkit
