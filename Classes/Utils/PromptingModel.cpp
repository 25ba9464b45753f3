/*
 * Holds the tip prompt's ration in memory and mirrors it to storage. The shared instance loads the
 * stored document when first asked for; after that a setter changes its field and passes the same
 * value to saveMember, which stores the document at once. Counts per scene live outside the
 * document as integer keys in the settings store, so the registered scene list is what lets
 * initialize find and zero them.
 */
#include "Utils/PromptingModel.h"

#include "model/RecordReading.h"

#include "stage/JsonTree.h"
#include "stage/SettingsStore.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

stage::RefPtr<PromptingModel>& instance()
{
    static stage::RefPtr<PromptingModel> model;
    return model;
}

std::vector<std::string> textsOf(const stage::JsonItem& array)
{
    std::vector<std::string> texts;
    for (std::size_t index = 0; index < array.size(); ++index) {
        // An element that is not a string is skipped, so the result can be shorter than the array.
        if (auto text = array.at(index).getString())
            texts.emplace_back(*text);
    }
    return texts;
}

} // namespace

PromptingModel* PromptingModel::shareInstance()
{
    auto& model = instance();
    if (!model) {
        model = stage::RefPtr<PromptingModel>::adopt(new PromptingModel());
        model->init();
        model->loadDataFromLocal();
    }
    return model.get();
}

void PromptingModel::resetForTests()
{
    instance() = nullptr;
}

void PromptingModel::loadDataFromLocal()
{
    stage::JsonTree tree;
    if (!document.load(tree)) {
        // initialize leaves the player's wish alone, which is why it is set separately here.
        initialize();
        setShowPrompting(true);
        return;
    }
    stage::JsonItem root = tree.root();
    // The writable document takes over everything that was read, so a later saveMember of one
    // member keeps the others.
    document.document() = stage::JsonValue::fromItem(root);
    pics = textsOf(root.get("prompting_pics_list"));
    registeredScenes = textsOf(root.get("registered_scene_list"));
    showCount = record_reading::intValue(root.get("show_count"));
    auto wanted = root.get("show_prompting").getBool();
    // A stored value that does not read as a boolean counts as not wanted, while a document that
    // fails to load counts as wanted.
    wantsPrompt = wanted.value_or(false);
    lastUpdateTime = record_reading::intValue(root.get("time_stamp"));
}

void PromptingModel::initialize()
{
    setShowCount(0);
    pics.assign(std::begin(kPictures), std::end(kPictures));
    // Shuffles from the back: with four pictures, index 4 swaps the last with one of positions 0
    // to 3, then index 3 and 2 do the same for the shorter rest. Index 1 could only swap with
    // itself.
    for (std::size_t index = pics.size(); index > 1; --index)
        std::swap(pics[index - 1], pics[static_cast<std::size_t>(lrand48()) % index]);
    saveMember("prompting_pics_list", textList(pics));
    auto* settings = stage::SettingsStore::getInstance();
    for (const std::string& scene : registeredScenes) {
        settings->setIntegerForKey(scene, 0);
        settings->flush();
    }
}

void PromptingModel::setShowPrompting(bool wanted)
{
    wantsPrompt = wanted;
    saveMember("show_prompting", wanted);
}

void PromptingModel::setShowCount(int32_t count)
{
    showCount = count;
    saveMember("show_count", count);
}

void PromptingModel::setShowCount(const std::string& scene, int32_t count)
{
    setShowCount(count);
    auto* settings = stage::SettingsStore::getInstance();
    // The scene's own count grows by one whatever total is passed: a total of 3 for a scene at 1
    // stores 3 and 2.
    settings->setIntegerForKey(scene, settings->getIntegerForKey(scene, 0) + 1);
    settings->flush();
    recordRegisteredScene(scene);
}

int32_t PromptingModel::getShowCountByScene(const std::string& scene) const
{
    return stage::SettingsStore::getInstance()->getIntegerForKey(scene, 0);
}

void PromptingModel::setLastUpateTime(int32_t seconds)
{
    lastUpdateTime = seconds;
    saveMember("time_stamp", seconds);
}

std::string PromptingModel::getPromptingPicName() const
{
    // A negative count would give a negative remainder and so an index outside the array.
    const int32_t count = std::max<int32_t>(showCount, 0);
    if (pics.empty())
        return kPictures[count % kTotalPromptingCount];
    std::size_t length = std::min<std::size_t>(pics.size(), kTotalPromptingCount);
    // With three stored pictures, count 6 gives 2 and then picture 2; count 7 gives 3, which wraps
    // to picture 0.
    return pics[static_cast<std::size_t>(count % kTotalPromptingCount) % length];
}

void PromptingModel::recordRegisteredScene(const std::string& scene)
{
    if (std::find(registeredScenes.begin(), registeredScenes.end(), scene) != registeredScenes.end())
        return;
    registeredScenes.push_back(scene);
    saveMember("registered_scene_list", textList(registeredScenes));
}

stage::JsonValue PromptingModel::textList(const std::vector<std::string>& texts)
{
    stage::JsonValue list = stage::JsonValue::makeArray();
    for (const std::string& text : texts)
        list.append(text);
    return list;
}

void PromptingModel::saveMember(const char* key, stage::JsonValue value)
{
    stage::JsonValue& root = document.document();
    // Members can only be set on an object, so anything else is replaced by an empty one first.
    if (!root.isObject())
        root = stage::JsonValue::makeObject();
    root.set(key, std::move(value));
    document.store();
}
