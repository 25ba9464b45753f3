// Input: a question order (comma-separated, up to the first newline), then the plain text of a
// chapter file. The text is encrypted with the question-file key and stored as chapter file
// "q1", so that the reader decrypts and parses it as it would a downloaded one (encryption is a
// one-to-one map, so every ciphertext is reachable). Then every question of the chapter is
// looked up through the order.
#include "model/Question.h"
#include "model/QuestionFileKey.h"
#include "model/Rc4.h"

#include "stage/FileUtils.h"
#include "stage/JsonTree.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::filesystem::path folder()
{
    static const std::filesystem::path path = [] {
        auto made = std::filesystem::temp_directory_path() / ("bonbrix-question-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        stage::FileUtils::getInstance()->setSearchPaths({ made.string() });
        return made;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view order = newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
    const std::string_view plain = newline == std::string_view::npos ? input : input.substr(newline + 1);

    std::string cipherText(plain.size(), '\0');
    CRc4 cipher(reinterpret_cast<const unsigned char*>(kQuestionFileKey), kQuestionFileKeyLength);
    cipher.Crypt(plain.data(), 0, cipherText.data(), 0, plain.size());
    {
        std::ofstream out(folder() / "q1", std::ios::binary | std::ios::trunc);
        out.write(cipherText.data(), static_cast<std::streamsize>(cipherText.size()));
    }

    stage::JsonTree tree;
    const bool found = Question::readQuestionFile("q1", tree);
    if (found != !plain.empty())
        std::abort(); // only a missing or empty file counts as not found

    Question* bank = Question::shareInstance();
    bank->questionOrder.clear();
    std::size_t start = 0;
    while (start <= order.size() && !order.empty()) {
        std::size_t comma = order.find(',', start);
        if (comma == std::string_view::npos)
            comma = order.size();
        bank->questionOrder.emplace_back(order.substr(start, comma - start));
        start = comma + 1;
    }
    for (int n = 0; n <= Question::kQuestionsPerChapter + 1; ++n) {
        stage::JsonItem question = bank->getQuestion(n);
        for (std::size_t i = 0; i < question.size(); ++i)
            (void)question.memberValue(i).getString();
    }
    Question::resetForTests();
    return 0;
}
