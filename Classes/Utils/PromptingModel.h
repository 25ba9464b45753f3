#pragma once

#include "model/PersistedDocument.h"

#include "stage/Node.h"

#include <cstdint>
#include <string>
#include <vector>

// The rationing of the tip prompt: how often it has been shown today (at most four times across
// the scenes, counted per scene too), today's shuffled order of the four pictures, and whether the
// player still wants it. Kept as one JSON document under "prompting_model_data", plus one integer
// key per scene that has shown it ("game_scene", "map_scene"). Every change of a member writes the
// whole document and flushes the store. Main thread only.
class PromptingModel : public stage::Node {
public:
    static constexpr int kTotalPromptingCount = 4;
    static constexpr const char* kPictures[kTotalPromptingCount]
        = { "view_getfreegold.png", "view_getfreebites.png", "view_buygold.png", "view_askafriend.png" };

    // Created and loaded on first use; kept for the life of the process.
    static PromptingModel* shareInstance();

    // Reads the stored document; nothing stored or unreadable: `initialize` and the prompt wanted.
    void loadDataFromLocal();
    // A new day: count 0, the pictures in a new random order (lrand48), every scene's count 0.
    void initialize();

    void setShowPrompting(bool wanted);
    bool userWantsPrompt() const { return wantsPrompt; }
    void setShowCount(int32_t count);
    int32_t getShowCount() const { return showCount; }
    // The count, then one more showing for `scene`, which is recorded as a registered scene.
    void setShowCount(const std::string& scene, int32_t count);
    int32_t getShowCountByScene(const std::string& scene) const;
    void setLastUpateTime(int32_t seconds);
    int32_t getLastUpdateTime() const { return lastUpdateTime; }
    // Today's picture for the next showing: pics[show_count mod 4]. A stored order shorter than
    // four is taken round by its own length; an empty one gives the fixed order.
    std::string getPromptingPicName() const;
    int getTotalPromptingCount() const { return kTotalPromptingCount; }
    void recordRegisteredScene(const std::string& scene);

    const std::vector<std::string>& getPictures() const { return pics; }
    const std::vector<std::string>& getRegisteredScenes() const { return registeredScenes; }

    // Tests start from a model not yet loaded, as a new process would.
    static void resetForTests();

protected:
    PromptingModel() = default;

private:
    void saveMember(const char* key, stage::JsonValue value);
    static stage::JsonValue textList(const std::vector<std::string>& texts);

    int32_t showCount = 0;
    int32_t lastUpdateTime = 0;
    bool wantsPrompt = true;
    std::vector<std::string> pics;
    std::vector<std::string> registeredScenes;
    PersistedDocument document { "prompting_model_data" };
};
