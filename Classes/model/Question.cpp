#include "model/Question.h"

#include "model/QuestionFileKey.h"
#include "model/Rc4.h"
#include "stage/FileUtils.h"
#include "stage/SettingsStore.h"

#include <climits>
#include <cstring>

namespace {

Question*& instance()
{
    static Question* shared = nullptr;
    return shared;
}

// Leading blanks, an optional sign and decimal digits, as a C integer read does; anything else
// reads as 0, and values beyond the int range are clamped (there is no such array element).
int decimalOf(const std::string& text)
{
    std::size_t k = 0;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\n' || text[k] == '\r'))
        ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == '+' || text[k] == '-'))
        negative = text[k++] == '-';
    long long value = 0;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
        value = value * 10 + (text[k] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

} // namespace

Question* Question::shareInstance()
{
    Question*& shared = instance();
    if (!shared)
        shared = new Question();
    return shared;
}

void Question::resetForTests()
{
    Question*& shared = instance();
    if (shared)
        shared->release();
    shared = nullptr;
}

void Question::loadDataFromLocal()
{
    const std::string text = stage::SettingsStore::getInstance()->getStringForKey(kOrderKey);
    if (text.empty())
        return;
    questionOrder.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            if (start < text.size())
                questionOrder.push_back(text.substr(start));
            break;
        }
        questionOrder.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

void Question::saveDataToLocal()
{
    std::string joined;
    for (std::size_t k = 0; k < questionOrder.size(); ++k) {
        if (k > 0)
            joined += ',';
        joined += questionOrder[k];
    }
    auto* settings = stage::SettingsStore::getInstance();
    settings->setStringForKey(kOrderKey, joined);
    (void)settings->flush();
}

std::string Question::questionFileName(int n)
{
    return "q" + std::to_string((n - 1) / kQuestionsPerChapter + 1);
}

bool Question::readQuestionFile(std::string_view name, stage::JsonTree& tree)
{
    std::string bytes = stage::FileUtils::getInstance()->getStringFromFile(name);
    if (bytes.empty())
        return false;
    CRc4 cipher(reinterpret_cast<const unsigned char*>(kQuestionFileKey), kQuestionFileKeyLength);
    cipher.Crypt(bytes.data(), 0, bytes.data(), 0, bytes.size());
    // The plain text ends at its first zero byte, as a terminated text would. Text that is not
    // JSON leaves the tree empty.
    const std::size_t length = ::strnlen(bytes.data(), bytes.size());
    (void)tree.parse(std::string_view(bytes.data(), length));
    return true;
}

stage::JsonItem Question::getQuestion(int n)
{
    if (n < 1)
        return {};
    // A file that decrypts to something other than JSON still replaces the current tree (which
    // is then empty); only a missing or empty file leaves it alone.
    auto tree = std::make_unique<stage::JsonTree>();
    if (!readQuestionFile(questionFileName(n), *tree))
        return {};
    currentTree = std::move(tree);

    const std::size_t position = static_cast<std::size_t>((n - 1) % kQuestionsPerChapter);
    if (position >= questionOrder.size())
        return {};
    const int index = decimalOf(questionOrder[position]);
    if (index < 0)
        return {};
    return currentTree->root().get("questions").at(static_cast<std::size_t>(index));
}
