// Unpacks arbitrary bytes as a downloaded question pack. Whatever the archive holds, unpacking
// may only create plain files directly in the question folder, within the entry and size caps,
// and may leave no temporary file behind; the archive itself stays as it was.
#include "download/MultiTransfer.h"
#include "download/ZuQuestionFileDownloader.h"
#include "model/Question.h"

#include "stage/Log.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxEntries = 64;
constexpr std::uint64_t kMaxUnpackedBytes = 256 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fs::path root = [] {
        stage::setLogSink([](const std::string&) {}); // every refusal logs a line
        ZuQuestionFileDownloader::setUnpackLimits({ kMaxEntries, kMaxUnpackedBytes });
        return fs::temp_directory_path() / ("bonbrix-pack-fuzz-" + std::to_string(::getpid()));
    }();
    fs::remove_all(root);
    fs::create_directories(root / "archives");
    fs::create_directories(root / "questions");
    Question::shareInstance()->setQuestionDir((root / "questions").string() + "/");
    const fs::path archive = root / "archives" / "q1.zip";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    ZuQuestionFileDownloader::uncompress(archive.string());

    std::uint64_t files = 0;
    std::uint64_t unpacked = 0;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const fs::path relative = fs::relative(item.path(), root);
        if (relative == "archives" || relative == "questions" || relative == "archives/q1.zip")
            continue;
        const std::string name = item.path().filename().string();
        if (relative.parent_path() != "questions" || !item.is_regular_file()
            || !ZuQuestionFileDownloader::isPlainEntryName(name) || name.rfind(MultiTransfer::kTemporaryPrefix, 0) == 0)
            std::abort(); // written outside the question folder, not a plain file, or a leftover
        ++files;
        unpacked += item.file_size();
    }
    if (files > kMaxEntries || unpacked > kMaxUnpackedBytes)
        std::abort();
    std::ifstream in(archive, std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(in), {}) != bytes)
        std::abort(); // the archive was changed
    return 0;
}
