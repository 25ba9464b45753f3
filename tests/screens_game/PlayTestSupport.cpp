/*
 * Brings a game from a seeded account to an open question board, then lets tests act on that board
 * and read back what the board, the server and the analytics recorder hold. player() seeds the
 * server and names the device; playQuestion() starts the game with it, signs in, loads the first
 * question pack, marks the tutorial as seen and opens the question. The board is not stored but
 * looked up from the running scene by each helper that needs it. The session id and level live in
 * the shared Player, so signing in has to come before the helpers that read them.
 */
#include "PlayTestSupport.h"

#include "TopBarScene.h"

#include "../e2e/TestPacks.h"

#include "api/LoginAPI.h"
#include "api/UserStatusAPI.h"
#include "download/ZuQuestionFileDownloader.h"
#include "frame/NotificationNames.h"
#include "host/AnalyticsRecorder.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameScene.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/JsonTree.h"
#include "stage/Label.h"
#include "stage/Layer.h"

#include <cstdlib>

using namespace screenkit;

namespace playtest {

namespace {

// The account in a status reply's "info".
Account accountFrom(const stage::JsonItem& info)
{
    Account account;
    // Level and coins arrive as text while the chapter id is a number, hence the different reads.
    // A field that is absent or not numeric becomes 0, and an absent opened flag becomes false.
    account.level = std::atoi(std::string(info.get("level").getString().value_or("0")).c_str());
    account.coins = std::atoi(std::string(info.get("coins").getString().value_or("0")).c_str());
    account.chapter = info.get("chapter_info").get("chapter_id").getInt().value_or(0);
    account.chapterOpened = info.get("chapter_info").get("opened").getBool().value_or(false);
    return account;
}

} // namespace

// Stands in for the reward: it counts the call and hands back an empty layer under a name that a
// test can look for.
stage::Layer* RewardSeam::open()
{
    ++opened;
    stage::Layer* layer = stage::Layer::create();
    layer->setName("rewardSeam");
    return layer;
}

// The presence of packs.json decides whether the content counts as built; without it the result is
// empty, not a path that leads nowhere.
std::optional<std::filesystem::path> sampleContent()
{
    std::filesystem::path folder = std::filesystem::path(BONBRIX_SOURCE_DIR) / "content" / "build";
    if (!std::filesystem::exists(folder / "packs.json"))
        return std::nullopt;
    return folder;
}

// The content flag is passed only when the folder was found; otherwise the options come back with
// the chapter count alone.
TestServer::Options sampleContentServer()
{
    TestServer::Options options;
    options.chapters = 1;
    if (auto folder = sampleContent())
        options.flags["--content"] = folder->string();
    return options;
}

TestServer::Options testContentServer(int chapters)
{
    TestServer::Options options;
    options.chapters = chapters;
    return options;
}

namespace {

// An unreadable reply and one without info both give no account, which keeps them apart from an
// account whose values are all 0.
std::optional<Account> accountOfStatus(const std::string& reply)
{
    stage::JsonTree status;
    if (!status.parse(reply))
        return std::nullopt;
    stage::JsonItem info = status.root().get("info");
    if (!info)
        return std::nullopt;
    return accountFrom(info);
}

} // namespace

std::optional<Account> accountOfDevice(TestServer& server, const std::string& device)
{
    return accountOfStatus(server.statusOf(device));
}

std::optional<Account> accountOfSession(TestServer& server, const std::string& sid)
{
    // Without a session there is nobody to ask about, so no request is sent.
    if (sid.empty())
        return std::nullopt;
    return accountOfStatus(server.post("/api/game/status?ranking_infov2=1", { { "sid", sid } }));
}

// The answers follow the account's own question order and not the question numbers: an order of
// "3,1,2" gives the answers of questions 3, 1 and 2.
std::vector<std::string> testContentAnswers(TestServer& server, const std::string& device, int chapter)
{
    stage::JsonTree status;
    if (!status.parse(server.statusOf(device)))
        return {};
    std::string order(status.root().get("info").get("question_order").getString().value_or(""));
    std::vector<std::string> answers;
    // Each pass takes the text up to the next comma, or to the end when none is left. Moving on by
    // one past the end stops the loop, and a trailing comma adds no extra answer.
    for (std::size_t start = 0; start < order.size();) {
        std::size_t comma = order.find(',', start);
        if (comma == std::string::npos)
            comma = order.size();
        answers.push_back(testAnswer(chapter, std::atoi(order.substr(start, comma - start).c_str())));
        start = comma + 1;
    }
    return answers;
}

// The options carry only the device id; that id is what leads the game to the account seeded here,
// so both must use the same one.
GameRun::Options player(TestServer& server, const std::string& device, int level, int coins)
{
    Seed seed;
    // Chapters hold 40 levels, and the account gets every chapter up to its level's own: level 5
    // and level 40 give 1, level 41 gives 2.
    seed.device(device).level(level).coins(coins).chapters((level - 1) / 40 + 1);
    EXPECT_TRUE(server.seed(seed)) << server.problem();
    GameRun::Options options;
    options.deviceUuid = device;
    return options;
}

::testing::AssertionResult signIn(GameRun& game, int chapters, const std::string& facebookToken)
{
    // The device sign-in comes first because the status call after it needs the session. Any
    // failed step ends the whole sequence and returns its own message.
    if (auto signedIn = signInWithTheDevice(game, facebookToken); !signedIn)
        return signedIn;
    Player* profile = Player::shareInstance();

    UserStatusAPI::create()->start();
    if (auto waited = game.untilNotification(USER_STATUS_API_NAME); !waited)
        return waited;
    auto* status = game.lastPosted<UserStatusAPI>(USER_STATUS_API_NAME);
    // The status reply is copied into the shared player by hand. The level stays text here, while
    // the coins are turned into a number.
    profile->level = status->getLevel();
    profile->coins = std::atoi(status->getCoins().c_str());
    profile->chapterOpened = status->getChapterInfo().opened;
    // The last 40 levels below the maximum lie above this mark: a maximum of 80 gives 40.
    profile->experienceLevel = status->getMaxLevel() - 40;
    profile->gameOverLevel = status->getMaxLevel();
    profile->isLogin = true;
    profile->saveDataToLocal();
    Question::shareInstance()->questionOrder = status->getQuestionOrder();
    Question::shareInstance()->saveDataToLocal();

    // The packs are fetched one after another because all of them report under the same
    // notification name; started together, one pack's arrival could be taken for another's.
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        ZuQuestionFileDownloader::downloadFile("packs/q" + std::to_string(chapter) + ".zip", QUESTION_FILE_EVENT_NAME);
        if (auto waited = game.untilNotification(QUESTION_FILE_EVENT_NAME, 1200); !waited)
            return waited << " (pack of chapter " << chapter << ")";
    }
    return ::testing::AssertionSuccess();
}

// Sets the last guided level to the player's present one. It copies that level, so it has to run
// after signIn() has filled it in.
void tutorialSeen()
{
    Player* profile = Player::shareInstance();
    profile->previousGuideLevel = std::atoi(profile->level.c_str());
    profile->saveDataToLocal();
}

// Gives null when the running scene is not a game scene, so callers need to check before using it.
// The pointer belongs to the scene and should be fetched again after a question is reopened.
GameButtonLayer* board()
{
    stage::Scene* scene = stage::Director::getInstance().getRunningScene();
    auto* game = dynamic_cast<GameScene*>(scene);
    return game ? game->getButtonLayer() : nullptr;
}

::testing::AssertionResult playQuestion(std::unique_ptr<GameRun>& game, TestServer& server, GameRun::Options options,
                                        int question, const std::string& facebookToken)
{
    game = std::make_unique<GameRun>(server, std::move(options));
    // Only the pack of chapter 1 is loaded here.
    if (auto signedIn = signIn(*game, 1, facebookToken); !signedIn)
        return signedIn;
    tutorialSeen();
    if (!openQuestion(*game, question))
        return ::testing::AssertionFailure() << "no board for question " << question;
    return ::testing::AssertionSuccess();
}

// Null means the scene could not be created. The waits below record a failure but do not stop, so
// a scene can be returned even when one of them ran out.
GameScene* openQuestion(GameRun& game, int n)
{
    GameScene* scene = GameScene::create(n);
    if (!scene) {
        ADD_FAILURE() << "no game scene for question " << n;
        return nullptr;
    }
    game.show(scene);
    // Waiting until the scene is the running one matters because board() finds the buttons through
    // it.
    EXPECT_TRUE(game.runUntil([scene] { return stage::Director::getInstance().getRunningScene() == scene; },
                              "the game scene of question " + std::to_string(n)));
    EXPECT_TRUE(game.untilShown(by::name("clipButton")));
    // The board's own calls at its start (the top bar's request list) are answered before the
    // test goes on: frames wait for replies in flight.
    game.step(2);
    // The bite button takes taps once it knows its mode (with network, when the server's count of
    // friends' bites has come).
    EXPECT_TRUE(game.runUntil(
        [] {
            GameButtonLayer* layer = board();
            return layer && layer->getBiteButton()->handlerCount(stage::ControlEvent::TouchUpInside) > 0;
        },
        "the bite button's mode"));
    return scene;
}

// Asks the server directly with the session of the signed-in player and leaves the local player
// untouched, so a test can compare the two balances.
std::optional<Account> serverAccount(TestServer& server)
{
    const std::string reply
        = server.post("/api/game/status?ranking_infov2=1", { { "sid", Player::shareInstance()->sid } });
    stage::JsonTree tree;
    if (!tree.parse(reply))
        return std::nullopt;
    stage::JsonItem info = tree.root().get("info");
    if (!info)
        return std::nullopt;
    return accountFrom(info);
}

namespace {

// Takes the first piece in tag order that bears the letter and is neither in a slot nor eaten. For
// a letter needed twice, the first tap puts one piece in a slot and the next search finds the
// other.
std::string nameOfPieceWith(const std::string& letter)
{
    GameButtonLayer* layer = board();
    for (int tag = QuestionBoard::kFirstPieceTag; tag <= QuestionBoard::kLastPieceTag; ++tag) {
        const QuestionBoard& state = layer->getBoard();
        if (!state.isInSlot(tag) && !state.isEaten(tag) && state.pieceCharacter(tag) == letter)
            return "piece" + std::to_string(tag);
    }
    return {};
}

} // namespace

::testing::AssertionResult tapLetters(GameRun& game, const std::string& text)
{
    // Each byte is taken as one letter, so the text has to be made of single-byte characters.
    for (char c : text) {
        if (!board())
            return ::testing::AssertionFailure() << "no board on screen";
        const std::string piece = nameOfPieceWith(std::string(1, c));
        if (piece.empty())
            return ::testing::AssertionFailure() << "no piece left with " << c;
        if (auto tapped = game.tap(by::name(piece)); !tapped)
            return tapped;
        // The step lets the tap take effect before the next letter is searched for; otherwise the
        // same piece could be picked twice.
        game.step();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult tapAnswer(GameRun& game)
{
    GameButtonLayer* layer = board();
    if (!layer)
        return ::testing::AssertionFailure() << "no board on screen";
    // The missing letters are collected before any tap, since tapping changes the slots being
    // read. A tag of 0 is an empty slot; tapped and clipped letters are skipped, so a wrong letter
    // already in a slot stays there.
    std::string missing;
    for (std::size_t slot = 0; slot < layer->getBoard().slotCount(); ++slot) {
        if (layer->getBoard().getSlotTags()[slot] == 0)
            missing += layer->getBoard().answerCharacters()[slot];
    }
    return tapLetters(game, missing);
}

void emptySlots(GameRun& game)
{
    GameButtonLayer* layer = board();
    for (std::size_t slot = 0; layer && slot < layer->getAnswerSlots().size(); ++slot) {
        // Only a positive tag stands for a tapped piece that can be sent back; empty slots are 0
        // and clipped ones negative, and both are passed over.
        if (layer->getBoard().getSlotTags()[slot] > 0) {
            EXPECT_TRUE(game.tap(by::name("answerSlot" + std::to_string(slot))));
            game.step();
        }
    }
}

// Gives one entry for each slot: the button's title while it is visible, or the clipped letter
// with a "clip:" prefix when a label has taken its place. A hidden slot without such a label reads
// "?", which makes a comparison fail visibly.
std::vector<std::string> slotLetters()
{
    std::vector<std::string> letters;
    GameButtonLayer* layer = board();
    if (!layer)
        return letters;
    for (std::size_t slot = 0; slot < layer->getAnswerSlots().size(); ++slot) {
        ZuControlButton* button = layer->getAnswerSlots()[slot];
        if (button->isVisible()) {
            letters.push_back(button->getTitleString());
        } else {
            auto* clipped
                = dynamic_cast<stage::Label*>(stage::InputDriver::findByName("clippedLetter" + std::to_string(slot)));
            letters.push_back(clipped ? "clip:" + clipped->getString() : "?");
        }
    }
    return letters;
}

// Builds the list to compare with slotLetters() by filling up with empty texts: "C" on a board of
// five slots becomes "C" and four empty ones. A list longer than the slots is cut to their number.
std::vector<std::string> slotsHolding(std::vector<std::string> first)
{
    GameButtonLayer* layer = board();
    first.resize(layer ? layer->getAnswerSlots().size() : first.size());
    return first;
}

// An index past the end, or no board, gives an empty text, and tapLetters() then taps nothing.
std::string answerLetter(std::size_t index)
{
    GameButtonLayer* layer = board();
    return layer && index < layer->getAnswer().size() ? layer->getAnswer().substr(index, 1) : std::string();
}

// Searches in ascending tag order; 0 means that there is no board or no wrong piece.
int firstWrongPiece()
{
    GameButtonLayer* layer = board();
    for (int tag = QuestionBoard::kFirstPieceTag; layer && tag <= QuestionBoard::kLastPieceTag; ++tag) {
        if (layer->getBoard().isWrongPiece(tag))
            return tag;
    }
    return 0;
}

// Goes by the disabled buttons and not by the board's own record, so it sees what the player would
// meet. The tags come out in ascending order, which comparisons with sorted lists rely on.
std::vector<int> eatenPieces()
{
    std::vector<int> eaten;
    GameButtonLayer* layer = board();
    for (int tag = QuestionBoard::kFirstPieceTag; layer && tag <= QuestionBoard::kLastPieceTag; ++tag) {
        ZuControlButton* piece = layer->getPiece(tag);
        if (piece && !piece->isEnabled())
            eaten.push_back(tag);
    }
    return eaten;
}

// Each match replaces the one before, so the latest remains; no match at all gives an empty
// optional, which differs from an event without parameters.
std::optional<std::vector<std::pair<std::string, std::string>>> lastEvent(const std::string& name)
{
    std::optional<std::vector<std::pair<std::string, std::string>>> found;
    for (const auto& record : host::AnalyticsRecorder::shared().records()) {
        if (record.kind != host::AnalyticsRecorder::Kind::Event || record.name != name)
            continue;
        std::vector<std::pair<std::string, std::string>> parameters;
        for (const auto& [key, value] : record.parameters) {
            // Text is kept as it is and whole numbers are written out as text, so that tests can
            // compare all parameters as pairs of strings in their recorded order.
            if (const auto* text = std::get_if<std::string>(&value))
                parameters.emplace_back(key, *text);
            else
                parameters.emplace_back(key, std::to_string(std::get<std::int64_t>(value)));
        }
        found = parameters;
    }
    return found;
}

int eventCount(const std::string& name)
{
    int count = 0;
    for (const auto& record : host::AnalyticsRecorder::shared().records()) {
        // The kind is checked along with the name, so a record of another kind under the same name
        // is not counted.
        if (record.kind == host::AnalyticsRecorder::Kind::Event && record.name == name)
            ++count;
    }
    return count;
}

} // namespace playtest
