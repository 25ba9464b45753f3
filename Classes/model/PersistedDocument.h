#pragma once

#include "stage/JsonTree.h"
#include "stage/JsonValue.h"

#include <string>

// A JSON object kept as one text under one key of the settings store. The persisted singletons
// (profile, game progress) are built on it: they set every member, then store and flush.
class PersistedDocument {
public:
    explicit PersistedDocument(std::string storeKey);

    // Reads and parses the stored text into `tree`. False when nothing is stored or the text is not
    // a JSON object. A text that is stored but unreadable is first copied, unchanged, under the
    // side key "<storeKey>.damaged" (flushed with the next save) and logged, so that a save of
    // defaults over it destroys nothing that could still be recovered.
    [[nodiscard]] bool load(stage::JsonTree& tree);

    stage::JsonValue& document() { return value; }
    // Writes the document's styled text under the store key and flushes the settings store.
    void store();

    const std::string& key() const { return storeKey; }

private:
    std::string storeKey;
    stage::JsonValue value = stage::JsonValue::makeObject();
};
