/*
 * Keeps the game's progress in one shared object and mirrors it in a JSON document. The first
 * shareInstance call creates the object and loads what was saved; after that, changed fields reach
 * storage through saveGameDataToLocal, which sets each one under its key and then stores the
 * document. Loading and saving must spell the keys alike, odd spellings included, or saved
 * progress is not found again.
 */
#include "model/GameData.h"

#include "model/RecordReading.h"

#include <memory>

namespace {

std::unique_ptr<GameData>& instance()
{
    static std::unique_ptr<GameData> data;
    return data;
}

void appendTexts(const stage::JsonItem& array, std::vector<std::string>& list)
{
    std::size_t count = array.isArray() ? array.size() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto text = array.at(i).getString();
        // An entry that is not text becomes an empty string instead of being skipped, so the
        // entries after it keep their index.
        list.push_back(text ? std::string(*text) : std::string());
    }
}

void appendIntegers(const stage::JsonItem& array, std::vector<int32_t>& list)
{
    std::size_t count = array.isArray() ? array.size() : 0;
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(record_reading::intValue(array.at(i)));
}

bool flagOf(const stage::JsonItem& item)
{
    auto flag = item.getBool();
    return flag && *flag;
}

} // namespace

GameData* GameData::shareInstance()
{
    auto& data = instance();
    if (!data) {
        data.reset(new GameData());
        data->loadGameDataFromLocal();
    }
    return data.get();
}

void GameData::resetForTests()
{
    // Destroys the object, so pointers kept from shareInstance dangle; the next shareInstance call
    // loads from storage again.
    instance().reset();
}

void GameData::saveListDataToLocal(const std::string& key, const std::vector<std::string>& list)
{
    stage::JsonValue array = stage::JsonValue::makeArray();
    for (const std::string& text : list)
        array.append(text);
    // Sets the key in the document but does not call store; saveGameDataToLocal does that once,
    // after all its fields are set.
    progress.document().set(key, std::move(array));
}

void GameData::saveListDataToLocal(const std::string& key, const std::vector<int32_t>& list)
{
    stage::JsonValue array = stage::JsonValue::makeArray();
    for (int32_t number : list)
        array.append(number);
    progress.document().set(key, std::move(array));
}

void GameData::savaGameDataToLocal(const std::string& key, bool value)
{
    progress.document().set(key, value);
}

void GameData::savaGameDataToLocal(const std::string& key, const std::string& value)
{
    progress.document().set(key, value);
}

// Without this overload a string literal would pick the bool version, since a pointer converts to
// bool ahead of std::string, and would be saved as true.
void GameData::savaGameDataToLocal(const std::string& key, const char* value)
{
    savaGameDataToLocal(key, std::string(value ? value : ""));
}

void GameData::saveGameDataToLocal()
{
    saveListDataToLocal("chapterFilesUrlList", chapterFilesUrlList);
    saveListDataToLocal("answerButtontTagList", answerButtontTagList);
    saveListDataToLocal("biteByItemIndexList", biteByItemIndexList);
    saveListDataToLocal("biteByFreeIndexList", biteByFreeIndexList);
    saveListDataToLocal("inCorrectWordIndexList", inCorrectWordIndexList);
    saveListDataToLocal("totalHelperUrlList", totalHelperUrlList);
    saveListDataToLocal("candidate", candidate);
    savaGameDataToLocal("isAnswerCorrect", isAnswerCorrect);
    savaGameDataToLocal("hasOpenChapterByCoinOrFBHelp", hasOpenChapterByCoinOrFBHelp);
    savaGameDataToLocal("answer", answer);
    progress.store();
}

void GameData::loadGameDataFromLocal()
{
    stage::JsonTree tree;
    // With nothing loaded, the members keep the values they were created with.
    if (!progress.load(tree))
        return;
    stage::JsonItem root = tree.root();
    appendTexts(root.get("chapterFilesUrlList"), chapterFilesUrlList);
    appendIntegers(root.get("answerButtontTagList"), answerButtontTagList);
    appendIntegers(root.get("biteByItemIndexList"), biteByItemIndexList);
    appendIntegers(root.get("biteByFreeIndexList"), biteByFreeIndexList);
    appendIntegers(root.get("inCorrectWordIndexList"), inCorrectWordIndexList);
    appendTexts(root.get("totalHelperUrlList"), totalHelperUrlList);
    appendTexts(root.get("candidate"), candidate);
    isAnswerCorrect = flagOf(root.get("isAnswerCorrect"));
    hasOpenChapterByCoinOrFBHelp = flagOf(root.get("hasOpenChapterByCoinOrFBHelp"));
    auto text = root.get("answer").getString();
    answer = text ? std::string(*text) : std::string();
}

// Clears the answer state and saves at once. chapterFilesUrlList and hasOpenChapterByCoinOrFBHelp
// are left as they are and saved again unchanged.
void GameData::ResetGameData()
{
    answerButtontTagList.clear();
    biteByItemIndexList.clear();
    biteByFreeIndexList.clear();
    inCorrectWordIndexList.clear();
    totalHelperUrlList.clear();
    candidate.clear();
    isAnswerCorrect = false;
    answer.clear();
    saveGameDataToLocal();
}

bool GameData::hasGameData() const
{
    // Zero tags do not count: {0, 0, 0} alone is no progress, {0, 7, 0} is. The two bite lists
    // count as soon as they hold an entry, even a 0.
    for (int32_t tag : answerButtontTagList) {
        if (tag != 0)
            return true;
    }
    return !biteByItemIndexList.empty() || !biteByFreeIndexList.empty();
}
