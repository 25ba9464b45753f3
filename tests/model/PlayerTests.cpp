#include "ModelTestSupport.h"

#include "model/Player.h"
#include "model/Question.h"

#include "host/NativeHost.h"
#include "stage/JsonTree.h"

#include <cstdio>
#include <fstream>

namespace {

// The class, name and signature together identify the host method, so offering and withdrawing
// must use the same key.
const host::MethodKey kGetUUID { "com/velorn/pralinko/GameActivity", "getUUID", "()Ljava/lang/String;" };

class PlayerTests : public FreshSettings {
protected:
    void SetUp() override
    {
        FreshSettings::SetUp();
        Player::resetForTests();
        // The handler captures this fixture and counts in its member, so TearDown() must withdraw
        // it before the fixture is destroyed; otherwise a later test could call into a dead
        // object.
        host::NativeHost::shared().offer(kGetUUID, [this](const host::Arguments&) -> host::Result {
            // Numbering the replies makes a repeated request visible: a second one would yield
            // "uuid-2" instead of "uuid-1".
            ++uuidRequests;
            return std::string("uuid-") + std::to_string(uuidRequests);
        });
    }
    void TearDown() override
    {
        host::NativeHost::shared().withdraw(kGetUUID);
        Player::resetForTests();
        FreshSettings::TearDown();
    }
    // Reopens the store before the player is dropped and rebuilt, so the new one loads what is in
    // the file. Changes that were never saved are lost, as they would be when the game is closed.
    Player* restart()
    {
        reopen();
        Player::resetForTests();
        return Player::shareInstance();
    }
    std::string storedProfile() { return stage::SettingsStore::getInstance()->getStringForKey("jsonPlayerData"); }

    int uuidRequests = 0;
};

TEST_F(PlayerTests, FirstStartHasTheDefaultsAndAsksForOneDeviceIdentifier)
{
    Player* player = Player::shareInstance();
    EXPECT_EQ(player->coins, -1);
    EXPECT_EQ(player->level, "1");
    EXPECT_TRUE(player->isSoundOn);
    EXPECT_TRUE(player->isNewestVersion);
    EXPECT_EQ(player->experienceLevel, 1);
    EXPECT_EQ(player->gameOverLevel, 1);
    EXPECT_EQ(player->deviceUUID, "uuid-1");
    EXPECT_EQ(uuidRequests, 1);
    EXPECT_NE(storedProfile().find("\"uuid-1\""), std::string::npos) << "the profile is written at once";

    // No test code has saved anything, so the identifier can only be known here because the first
    // start wrote it.
    Player* again = restart();
    EXPECT_EQ(again->deviceUUID, "uuid-1");
    EXPECT_EQ(again->coins, -1);
    EXPECT_EQ(uuidRequests, 1) << "a known identifier is not asked for again";
}

TEST_F(PlayerTests, HostWithoutIdentifierLeavesItEmptyAndAsksAgainNextStart)
{
    // With no handler the identifier is empty text. The empty value is not taken as a known
    // identifier, so the next start asks again and gets "late".
    host::NativeHost::shared().withdraw(kGetUUID);
    EXPECT_EQ(Player::shareInstance()->deviceUUID, "");
    host::NativeHost::shared().offer(kGetUUID,
                                     [](const host::Arguments&) -> host::Result { return std::string("late"); });
    EXPECT_EQ(restart()->deviceUUID, "late");
}

// The first-start defaults apply only when no profile is stored. Once a document exists, a missing
// key reads as zero, false or empty text: coins become 0 rather than -1, and sound is off rather
// than on.
TEST_F(PlayerTests, AbsentKeysLoadAsZeroValuesNotDefaults)
{
    stage::SettingsStore::getInstance()->setStringForKey("jsonPlayerData", R"({"deviceUUID":"d","sid":"s"})");
    Player* player = Player::shareInstance();
    EXPECT_EQ(player->sid, "s");
    EXPECT_EQ(player->coins, 0);
    EXPECT_FALSE(player->isSoundOn);
    EXPECT_FALSE(player->isNewestVersion);
    EXPECT_EQ(player->level, "");
    EXPECT_EQ(player->experienceLevel, 0);
    // The document already has a deviceUUID, so the host is not asked.
    EXPECT_EQ(uuidRequests, 0);
}

// JSON may write an integer as 250.0; such a value must load as 250 and not be dropped to 0 for
// having a fraction part.
TEST_F(PlayerTests, IntegerKeysWrittenAsRealNumbersLoadAsTheirValues)
{
    stage::SettingsStore::getInstance()->setStringForKey(
        "jsonPlayerData",
        R"({"deviceUUID":"d","coins":250.0,"exceed":12.0,"previousGuideLevel":-1.0,"gameOverLevel":200,"won":1})");
    Player* player = Player::shareInstance();
    EXPECT_EQ(player->coins, 250);
    EXPECT_EQ(player->exceed, 12);
    EXPECT_EQ(player->previousGuideLevel, -1);
    EXPECT_EQ(player->gameOverLevel, 200);
    EXPECT_EQ(player->won, 1.0f) << "a whole number is a valid real";
}

TEST_F(PlayerTests, EveryFieldSurvivesSaveAndLoadExactly)
{
    Player* player = Player::shareInstance();
    player->sid = "sid\"1";
    player->uid = "u";
    player->name = "\xE5\xB0\x8F\xE6\x98\x8E";
    player->headpic = "http://x/p.png";
    player->facebookToken = "tok&en=1";
    player->deviceToken = "push";
    player->previousGuideLevel = -1;
    player->level = "41";
    // 0.75 is exact in binary, so the comparison after the round trip can demand equality instead
    // of a tolerance.
    player->won = 0.75f;
    player->feedbackID = "f";
    player->coins = 1234;
    player->exceed = 77;
    player->freeBiteCount = 3;
    player->chapterOpened = true;
    player->isSoundOn = false;
    player->isLogin = true;
    player->isNewestVersion = false;
    player->experienceLevel = 160;
    player->gameOverLevel = 200;
    player->isPremiumUser = true;
    player->hasPromotionActivity = true;
    // A text that is itself JSON: its quotes must be escaped when stored and come back as the same
    // characters, not as a nested object.
    player->purchaseData = "{\"order\":\"1\"}";
    player->signature = "sig==";
    player->purchaseItemID = "coins_100";
    player->saveDataToLocal();

    Player* again = restart();
    EXPECT_EQ(again->sid, "sid\"1");
    EXPECT_EQ(again->uid, "u");
    EXPECT_EQ(again->name, "\xE5\xB0\x8F\xE6\x98\x8E");
    EXPECT_EQ(again->headpic, "http://x/p.png");
    EXPECT_EQ(again->facebookToken, "tok&en=1");
    // Not set above; this is the identifier the fixture's handler gave when the player was first
    // built.
    EXPECT_EQ(again->deviceUUID, "uuid-1");
    EXPECT_EQ(again->deviceToken, "push");
    EXPECT_EQ(again->previousGuideLevel, -1);
    EXPECT_EQ(again->level, "41");
    EXPECT_EQ(again->won, 0.75f);
    EXPECT_EQ(again->feedbackID, "f");
    EXPECT_EQ(again->coins, 1234);
    EXPECT_EQ(again->exceed, 77);
    EXPECT_EQ(again->freeBiteCount, 3);
    EXPECT_TRUE(again->chapterOpened);
    EXPECT_FALSE(again->isSoundOn);
    EXPECT_TRUE(again->isLogin);
    EXPECT_FALSE(again->isNewestVersion);
    EXPECT_EQ(again->experienceLevel, 160);
    EXPECT_EQ(again->gameOverLevel, 200);
    EXPECT_TRUE(again->isPremiumUser);
    EXPECT_TRUE(again->hasPromotionActivity);
    EXPECT_EQ(again->purchaseData, "{\"order\":\"1\"}");
    EXPECT_EQ(again->signature, "sig==");
    EXPECT_EQ(again->purchaseItemID, "coins_100");
}

TEST_F(PlayerTests, StoredDocumentReadsBackInAnIndependentParserWithTheRightTypes)
{
    Player* player = Player::shareInstance();
    // A value with a fraction keeps the member a real number in the text, which the script
    // requires: Python reads 0.75 as a float but would read a bare 1 as an int.
    player->won = 0.75f;
    player->saveDataToLocal();
    std::string path = (folder / "profile.json").string();
    std::ofstream(path) << storedProfile();
    // Checks the member names in order and the exact type of each. The comparison uses "is"
    // because Python's bool is a kind of int, and a looser test would let a flag pass as a number.
    // Names without an entry in the type tables must be strings.
    std::string script
        = "import json,sys\n"
          "d=json.load(open(sys.argv[1]))\n"
          "keys=['sid','uid','name','headpic','facebookToken','deviceType','deviceUUID','deviceToken',"
          "'previousGuideLevel','level','won','feedbackID','coins','exceed','freeBiteCount','chapterOpened',"
          "'isSoundOn','isLogin','isNewestVersion','experienceLevel','gameOverLevel','isPremiumUser',"
          "'hasPromotionActivity','purchaseData','signature','purchaseItemID']\n"
          "assert list(d.keys())==keys, list(d.keys())\n"
          "types={'previousGuideLevel':int,'coins':int,'exceed':int,'freeBiteCount':int,"
          "'experienceLevel':int,'gameOverLevel':int,'won':float}\n"
          "flags=['chapterOpened','isSoundOn','isLogin','isNewestVersion','isPremiumUser','hasPromotionActivity']\n"
          "for k in keys:\n"
          "  t=bool if k in flags else types.get(k,str)\n"
          "  assert type(d[k]) is t, (k,type(d[k]))\n"
          "assert d['won']==0.75\n";
    std::string scriptPath = (folder / "check.py").string();
    std::ofstream(scriptPath) << script;
    std::string command = "python3 " + scriptPath + " " + path;
    // A failed assert ends Python with a non-zero status, so 0 means that all checks held. python3
    // must be on the path for this test to pass.
    EXPECT_EQ(std::system(command.c_str()), 0) << storedProfile();
}

TEST_F(PlayerTests, DamagedProfileIsKeptAsideBeforeTheDefaultsAreWritten)
{
    const std::string damaged = "{\"sid\":\"abc\",\"coins\":12"; // cut short
    stage::SettingsStore::getInstance()->setStringForKey("jsonPlayerData", damaged);
    Player* player = Player::shareInstance();
    EXPECT_EQ(player->coins, -1);
    EXPECT_EQ(player->deviceUUID, "uuid-1");
    // Reloads the settings from the file, so the copy checked next must have been written to disk
    // and not just held in memory.
    restart();
    EXPECT_EQ(stage::SettingsStore::getInstance()->getStringForKey("jsonPlayerData.damaged"), damaged);
}

TEST_F(PlayerTests, StoredSessionIsCompleteOnlyWithAllItsParts)
{
    Player* player = Player::shareInstance();
    Question* question = Question::shareInstance();
    // Restores every part before each check, so that each failure below is caused by exactly one
    // missing part. Coins of 0 are valid here; only the -1 tried below counts as missing.
    auto complete = [&] {
        player->sid = "s";
        player->uid = "u";
        player->coins = 0;
        player->isNewestVersion = true;
        question->questionOrder = { "3", "1", "2" };
    };
    complete();
    EXPECT_TRUE(player->isGameDataAvailable());
    complete();
    player->sid.clear();
    EXPECT_FALSE(player->isGameDataAvailable());
    complete();
    player->uid.clear();
    EXPECT_FALSE(player->isGameDataAvailable());
    complete();
    player->coins = -1;
    EXPECT_FALSE(player->isGameDataAvailable());
    complete();
    player->isNewestVersion = false;
    EXPECT_FALSE(player->isGameDataAvailable());
    complete();
    // The order lives in the Question singleton, not in the profile, so the answer depends on both
    // objects.
    question->questionOrder.clear();
    EXPECT_FALSE(player->isGameDataAvailable()) << "no question order, even with a valid session";
}

// A string literal is a character pointer, which converts to bool ahead of std::string: without an
// overload of its own it would be stored as the flag true. Any other pointer must not compile.
template <typename Owner>
concept SetsTextFromACharacterPointer = requires
{
    static_cast<void (Owner::*)(const std::string&, const char*)>(&Owner::saveGameDataToLocal);
};
template <typename Value>
concept PlayerMemberFrom = requires(Player& player, Value value)
{
    player.saveGameDataToLocal(std::string(), value);
};
static_assert(SetsTextFromACharacterPointer<Player>);
static_assert(PlayerMemberFrom<const char*> && PlayerMemberFrom<char*>);
// These pointers would convert to bool as well, so the class has to reject them for the calls not
// to compile.
static_assert(!PlayerMemberFrom<const int*> && !PlayerMemberFrom<void*> && !PlayerMemberFrom<Player*>);

TEST_F(PlayerTests, AMemberSetFromAStringLiteralIsStoredAsText)
{
    Player* player = Player::shareInstance();
    player->saveGameDataToLocal("note", "hello");
    // An array decays to char*, not const char*, which checks that writable text also takes the
    // text overload.
    char buffer[] = "from a buffer";
    player->saveGameDataToLocal("buffer", buffer);
    // A real bool must still reach the flag overload, so the text overload does not swallow it.
    player->saveGameDataToLocal("flag", true);
    player->saveDataToLocal();
    stage::JsonTree tree;
    ASSERT_TRUE(tree.parse(storedProfile()));
    EXPECT_EQ(tree.root().get("note").getString().value_or("<not text>"), "hello");
    EXPECT_EQ(tree.root().get("buffer").getString().value_or("<not text>"), "from a buffer");
    EXPECT_TRUE(tree.root().get("flag").isBool());
}

} // namespace
