// Byte 0 picks the persisted singleton (profile, progress or question order); the rest is the
// text stored under its settings key. It is loaded and saved, and then loaded and saved again:
// for the profile and the progress the second save must give the same text (nothing drifts from
// one start of the game to the next). The question order may only lose trailing empty entries,
// one per load, by rule (a trailing "," adds no entry: "a,," is saved as "a," and then as "a"),
// and must settle once they are gone.
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"

#include "stage/Log.h"
#include "stage/SettingsStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct Kind {
    const char* key;
    bool dropsTrailingEmptyEntries;
    void (*loadAndSave)();
};

const Kind kKinds[] = {
    { "jsonPlayerData", false,
      [] {
          Player::resetForTests();
          Player::shareInstance()->saveDataToLocal(); // the first use loads
      } },
    { "jsonGameData", false,
      [] {
          GameData::resetForTests();
          // The first use loads; loading again would append the lists a second time, by rule.
          GameData::shareInstance()->saveGameDataToLocal();
      } },
    { Question::kOrderKey, true,
      [] {
          Question::resetForTests();
          Question* bank = Question::shareInstance();
          bank->loadDataFromLocal();
          bank->saveDataToLocal();
      } },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The store lives in memory only: it is never opened on a file, so flushes fail harmlessly.
    static stage::SettingsStore* store = [] {
        stage::setLogSink([](const std::string&) {}); // every failed flush logs a line
        stage::SettingsStore* shared = stage::SettingsStore::getInstance();
        (void)shared->open("");
        return shared;
    }();
    const Kind& kind = kKinds[data[0] % 3];
    store->setStringForKey(kind.key, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    kind.loadAndSave();
    std::string previous = store->getStringForKey(kind.key);
    const std::size_t rounds = previous.size() + 1;
    for (std::size_t round = 0; round < rounds; ++round) {
        kind.loadAndSave();
        const std::string next = store->getStringForKey(kind.key);
        if (next == previous)
            return 0;
        if (!kind.dropsTrailingEmptyEntries || previous.empty() || previous.back() != ','
            || next != previous.substr(0, previous.size() - 1)) {
            std::fprintf(stderr, "saved:\n%s\nsaved again:\n%s\n", previous.c_str(), next.c_str());
            std::abort();
        }
        previous = next;
    }
    std::abort(); // never settled
}
