// Opens the settings store on a file holding arbitrary bytes. A file it refuses must be moved
// aside (never lost) and leave an empty store; a file it accepts, once flushed, must load back
// to a store that flushes the very same file (nothing the loader keeps drifts or is dropped on
// the next start).
#include "stage/Log.h"
#include "stage/SettingsStore.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("bonbrix-settings-fuzz-" + std::to_string(::getpid()));
    static const bool quiet = (stage::setLogSink([](const std::string&) {}), true); // refusals log a line
    (void)quiet;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "settings.json";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    stage::SettingsStore store;
    if (!store.open(file.string())) {
        if (readWhole(folder / "settings.json.damaged") != bytes)
            std::abort(); // the refused file was not kept aside as it was
        if (store.hasKey("") || store.getStringForKey("jsonPlayerData") != "")
            std::abort();
        return 0;
    }
    (void)store.getStringForKey("jsonPlayerData");
    (void)store.getIntegerForKey("have_purchase");
    (void)store.getFloatForKey("game_scene");
    (void)store.getBoolForKey("map_scene");
    if (!store.flush())
        std::abort();
    const std::string first = readWhole(file);

    stage::SettingsStore again;
    if (!again.open(file.string()) || !again.flush())
        std::abort();
    if (readWhole(file) != first)
        std::abort(); // a value changed between a flush and the next load
    return 0;
}
