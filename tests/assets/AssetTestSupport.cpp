/*
 * Supplies the asset tests with the manifest's entries, the sizes found in the built files and a
 * way to run the generator. manifest() reads and parses the list on its first call, and
 * declaredSize searches it, while pngSize looks at the file itself.
 */
#include "AssetTestSupport.h"

#include "Generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace assettest {

const std::vector<assetgen::ManifestEntry>& manifest()
{
    // A local static is initialised once, so a manifest that fails to load is reported in the test
    // that asks first; later callers get the same list without a new failure.
    static const std::vector<assetgen::ManifestEntry> entries = [] {
        std::string text;
        std::vector<assetgen::ManifestEntry> parsed;
        std::vector<std::string> errors;
        EXPECT_TRUE(assetgen::readTextFile(BONBRIX_ASSET_MANIFEST, text));
        EXPECT_TRUE(assetgen::parseManifest(text, parsed, errors)) << (errors.empty() ? "" : errors.front());
        return parsed;
    }();
    return entries;
}

std::string assetPath(const std::string& name)
{
    return std::string(BONBRIX_ASSETS_DIR) + "/" + name;
}

Size pngSize(const std::string& name)
{
    std::ifstream in(assetPath(name), std::ios::binary);
    // These 24 bytes are the signature (8), the length and type of the first chunk (4 each), then
    // width at 16 and height at 20.
    std::array<unsigned char, 24> header {};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size()))
        return {};
    static const unsigned char signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    for (int i = 0; i < 8; ++i)
        if (header[size_t(i)] != signature[i])
            return {};
    // PNG stores numbers with the highest byte first: 00 00 01 40 gives 320.
    auto be32 = [&](size_t at) {
        return (unsigned(header[at]) << 24) | (unsigned(header[at + 1]) << 16) | (unsigned(header[at + 2]) << 8)
            | header[at + 3];
    };
    return { double(be32(16)), double(be32(20)) };
}

Size declaredSize(const std::string& name)
{
    for (const auto& entry : manifest())
        if (entry.name == name)
            return { double(entry.width), double(entry.height) };
    return {};
}

// `arguments` reaches the shell as it is, so callers quote a path that contains spaces.
int runGenerator(const std::string& arguments, std::string* output)
{
    // The time limit is the watchdog: a generator that hangs fails the test instead of the run.
    std::string command = "timeout 120 '" BONBRIX_ASSETGEN "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    int status = pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string makeTempFolder()
{
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
    // Callers get an empty string when no folder could be made.
    char pattern[] = "/tmp/bonbrix-assets-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

} // namespace assettest
