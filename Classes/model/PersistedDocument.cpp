/*
 * Moves one JSON object between memory and the settings store. Loading fills the caller's tree and
 * leaves the document being built untouched, so the owner must set its members before store, which
 * writes only what was set.
 */
#include "model/PersistedDocument.h"

#include "stage/Log.h"
#include "stage/SettingsStore.h"

PersistedDocument::PersistedDocument(std::string key)
    : storeKey(std::move(key))
{
}

bool PersistedDocument::load(stage::JsonTree& tree)
{
    auto* settings = stage::SettingsStore::getInstance();
    std::string text = settings->getStringForKey(storeKey.c_str(), "");
    if (text.empty())
        return false;
    if (tree.parse(text) && tree.root().isObject())
        return true;
    // The side key is fixed, so a later unreadable text replaces an earlier copy.
    std::string sideKey = storeKey + ".damaged";
    settings->setStringForKey(sideKey.c_str(), text);
    stage::log("stored %s is unreadable (%s); kept under %s", storeKey.c_str(),
               tree.isValid() ? "not an object" : tree.errorMessage().c_str(), sideKey.c_str());
    return false;
}

void PersistedDocument::store()
{
    auto* settings = stage::SettingsStore::getInstance();
    settings->setStringForKey(storeKey.c_str(), value.toStyledString());
    settings->flush();
}
