/*
 * Keeps the player's profile in step with its stored JSON document through one table, kKeys, that
 * pairs each member name with a pointer to the field. Saving and loading both walk that table, and
 * std::visit picks the conversion from the field's type, so a new persisted field of a supported
 * type needs one row. The first shareInstance call creates the player and loads it; later changes
 * reach the store only through saveDataToLocal.
 */
#include "model/Player.h"

#include "model/Question.h"
#include "model/RecordReading.h"
#include "model/UUIDGenerator.h"

#include <memory>
#include <variant>

namespace {

using Field = std::variant<std::string Player::*, int32_t Player::*, float Player::*, bool Player::*>;

// Which alternative `field` holds decides how the value is written and read.
struct Key {
    const char* name;
    Field field;
};

// The stored document's members, in the order they are written and read.
const Key kKeys[] = {
    { "sid", &Player::sid },
    { "uid", &Player::uid },
    { "name", static_cast<std::string Player::*>(&Player::name) },
    { "headpic", static_cast<std::string Player::*>(&Player::headpic) },
    { "facebookToken", &Player::facebookToken },
    { "deviceType", &Player::deviceType },
    { "deviceUUID", &Player::deviceUUID },
    { "deviceToken", &Player::deviceToken },
    { "previousGuideLevel", &Player::previousGuideLevel },
    { "level", static_cast<std::string Player::*>(&Player::level) },
    { "won", &Player::won },
    { "feedbackID", &Player::feedbackID },
    { "coins", &Player::coins },
    { "exceed", &Player::exceed },
    { "freeBiteCount", &Player::freeBiteCount },
    { "chapterOpened", &Player::chapterOpened },
    { "isSoundOn", &Player::isSoundOn },
    { "isLogin", &Player::isLogin },
    { "isNewestVersion", &Player::isNewestVersion },
    { "experienceLevel", &Player::experienceLevel },
    { "gameOverLevel", &Player::gameOverLevel },
    { "isPremiumUser", &Player::isPremiumUser },
    { "hasPromotionActivity", &Player::hasPromotionActivity },
    { "purchaseData", &Player::purchaseData },
    { "signature", &Player::signature },
    { "purchaseItemID", &Player::purchaseItemID },
};

// Returned by reference so that shareInstance can fill the pointer and resetForTests can empty it.
std::unique_ptr<Player>& instance()
{
    static std::unique_ptr<Player> player;
    return player;
}

// Values of the stored document: a member of the wrong type reads as the zero value of the
// field's type, as an absent one does.
std::string textOf(const stage::JsonItem& item)
{
    auto text = item.getString();
    return text ? std::string(*text) : std::string();
}

// A whole number written as a real (250.0) is still that integer.
int32_t intOf(const stage::JsonItem& item)
{
    return record_reading::intValue(item);
}

float floatOf(const stage::JsonItem& item)
{
    auto real = item.getDouble();
    return real ? static_cast<float>(*real) : 0.0f;
}

// A number also counts as a flag: 1 reads as true and 0 as false.
bool flagOf(const stage::JsonItem& item)
{
    if (auto flag = item.getBool())
        return *flag;
    if (auto number = item.getDouble())
        return *number != 0.0;
    return false;
}

} // namespace

// `level` is inherited, so it can't have a default initializer in this class and is set here.
Player::Player()
{
    level = "1";
}

Player* Player::shareInstance()
{
    auto& player = instance();
    if (!player) {
        // Stored before loading, so that a shareInstance call made during the load finds this
        // object instead of starting another.
        player.reset(new Player());
        player->loadDataFromLocal();
    }
    return player.get();
}

void Player::resetForTests()
{
    instance().reset();
}

void Player::saveGameDataToLocal(const std::string& key, const std::string& value)
{
    profile.document().set(key, value);
}

void Player::saveGameDataToLocal(const std::string& key, const char* value)
{
    // The explicit std::string selects the text overload; passing the pointer on would call this
    // same function again. Null is stored as empty text.
    saveGameDataToLocal(key, std::string(value ? value : ""));
}

void Player::saveGameDataToLocal(const std::string& key, int32_t value)
{
    profile.document().set(key, value);
}

void Player::saveGameDataToLocal(const std::string& key, float value)
{
    // Widening to double is exact; floatOf narrows the value again on loading.
    profile.document().set(key, static_cast<double>(value));
}

void Player::saveGameDataToLocal(const std::string& key, bool value)
{
    profile.document().set(key, value);
}

void Player::saveDataToLocal()
{
    // `this->*member` has the field's own type, so overload resolution picks the matching setter
    // for each row.
    for (const Key& key : kKeys)
        std::visit([&](auto member) { saveGameDataToLocal(key.name, this->*member); }, key.field);
    profile.store();
}

void Player::loadDataFromLocal()
{
    stage::JsonTree tree;
    if (profile.load(tree)) {
        stage::JsonItem root = tree.root();
        for (const Key& key : kKeys) {
            stage::JsonItem item = root.get(key.name);
            std::visit(
                [&](auto member) {
                    using Value = std::remove_reference_t<decltype(this->*member)>;
                    // The branches must be `if constexpr`: each is compiled only for its own field
                    // type, and assigning textOf's result to a number would not compile.
                    if constexpr (std::is_same_v<Value, std::string>)
                        this->*member = textOf(item);
                    else if constexpr (std::is_same_v<Value, int32_t>)
                        this->*member = intOf(item);
                    else if constexpr (std::is_same_v<Value, float>)
                        this->*member = floatOf(item);
                    else
                        this->*member = flagOf(item);
                },
                key.field);
        }
    }
    // Outside the branch above, so it covers a first start as well as a stored profile without an
    // identifier. Saving at once lets the next start find the same one.
    if (deviceUUID.empty()) {
        deviceUUID = UUIDGenerator::generateUUID();
        saveDataToLocal();
    }
}

// A coin count of -1 is the default for "not known yet", while 0 passes. The question order must
// have been loaded beforehand, because Question::shareInstance starts empty and loads nothing
// itself.
bool Player::isGameDataAvailable() const
{
    return !sid.empty() && !uid.empty() && coins != -1 && !Question::shareInstance()->questionOrder.empty()
        && isNewestVersion;
}
