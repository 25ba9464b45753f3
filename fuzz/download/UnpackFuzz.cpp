// Input: the bytes of a downloaded question pack. They are stored as the archive and unpacked
// into the question folder, with small caps so that a deflate bomb ends quickly. Afterwards the
// folder that holds the question folder must hold nothing but the archive and the question
// folder itself, and the question folder only plain files: anything else was written outside.
#include "download/ZuQuestionFileDownloader.h"
#include "model/Question.h"
#include "stage/Log.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Folders {
    Folders()
    {
        root = fs::temp_directory_path() / ("bonbrix-unpack-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "questions");
        Question::shareInstance()->setQuestionDir((root / "questions").string() + "/");
        ZuQuestionFileDownloader::setUnpackLimits({ 64, 4 * 1024 * 1024 });
        stage::setLogSink([](const std::string&) {});
    }
    fs::path root;
};

Folders& folders()
{
    static Folders instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path& root = folders().root;
    const fs::path archive = root / "pack.zip";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ZuQuestionFileDownloader::uncompress(archive.string());

    for (const auto& item : fs::directory_iterator(root)) {
        if (item.path() != archive && item.path() != root / "questions")
            std::abort();
    }
    for (const auto& item : fs::directory_iterator(root / "questions")) {
        if (!item.is_regular_file() || !ZuQuestionFileDownloader::isPlainEntryName(item.path().filename().string()))
            std::abort();
    }
    fs::remove_all(root / "questions");
    fs::create_directories(root / "questions");
    return 0;
}
