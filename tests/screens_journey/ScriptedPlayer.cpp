/*
 * Plays the whole game, from a new device's first launch to the second game over, by feeding a
 * table of steps to a runner process line by line. A caller first puts the server into the state
 * of a stop with prepareServer, then makes a ScriptedPlayer with that same stop and calls play.
 * Each line goes through give, which carries out the words that begin with @ itself and hands
 * other lines to the runner. The question counter ties the parts together: it picks the answer to
 * spell, the map button to tap and the names of pictures, and it moves on when a reward is
 * confirmed. At the stops on the way the account is read back from the server and compared with
 * the hand-computed figures. The functions at the end read the logs and requests a run leaves
 * behind.
 */
#include "ScriptedPlayer.h"

#include "JourneySupport.h"
#include "PlayTestSupport.h"
#include "StoredState.h"

#include "model/Question.h"
#include "scenes/game/QuestionBoard.h"

#include "stage/FileUtils.h"
#include "stage/JsonTree.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace journey {

using screenkit::RunnerProcess;
using screenkit::Seed;
using screenkit::TestServer;

namespace {

// What the server sees of the player's time on a question (the level allowance believes one
// question per 3 seconds at most): its clock moves on this much at each reward's confirm.
constexpr int kThinkingSeconds = 10;

// The account at each stop, before its step. The coins, by hand from the prices and rewards
// (the server's start of 200; 3 a question; bite 100, clip 60, a chapter 200, the last chapter
// 360; the smallest coin-shop product 100 for 99 cents; the daily bonus 30; the gift 30 from
// the game when friends open a chapter):
const Stop kFirstLaunch { "the first launch of a new device", 1, 200, 1, 0, false };
// 200 - 100 (bite, question 2) - 60 (clip, question 3) + 100 (purchase, question 7)
//     + 30 (daily bonus, question 12) + 12 * 3 (questions 1 to 12) = 206
const Stop kFriendsMet {
    "question 13: after the friends' help, the mailbox and the daily bonus", 13, 206, 1, 99, true
};
// 206 + 28 * 3 (questions 13 to 40) - 200 (chapter 2) = 90
const Stop kChapterTwoOpen { "question 41: chapter 2 opened by coins", 41, 90, 2, 99, true };
// 90 + 40 * 3 (questions 41 to 80) - 200 (chapter 3) + 39 * 3 (questions 81 to 119) = 127
const Stop kBeforeTheFriendsChapter { "question 120: the end of chapter 3", 120, 127, 3, 99, true };
// 127 + 3 (question 120) + 0 (chapter 4, opened by friends) + 30 (the game's gift) = 160
const Stop kAfterTheFriendsChapter { "question 121: chapter 4 opened by friends", 121, 160, 4, 99, true };
// 160 + 39 * 3 (questions 121 to 159) = 277
const Stop kBeforeTheGameOver { "question 160: the last question before the game over", 160, 277, 4, 99, true };
// 277 + 3 (question 160) + 100 (purchase at the game over) - 360 (the last chapter)
//     + 40 * 3 (questions 161 to 200) = 140; two purchases of 99 cents
const Stop kTheEnd { "the second game over", 201, 140, 5, 198, true };

// The plain shape of a question: a prompt dismissed if there is one, the answer spelled, the
// reward confirmed and the next board awaited. No stop is given here, so a step that needs one
// gets it through table.back() after it is pushed.
Step question(const char* what)
{
    return { what, { "@prompt", "@answer", "@next" } };
}

// The order of the table is the order of play, and one step may rely on what an earlier one bought
// or was given. Each question has exactly one @next or @confirm, because that is what moves the
// counter: 200 of them take it from 1 to the 201 of the last stop. Adding or removing a purchase,
// bonus or paid item also changes the coins of the stops after it.
std::vector<Step> makeSteps()
{
    // Questions 1 to 12 each have something of their own to show, so they are written out. The
    // bites and clips used up, the purchase and the daily bonus in them are what brings the
    // account to 206 coins at question 13.
    std::vector<Step> table = {
        { "first launch: the title with its guide; the help box and its fan page link",
          { "until-shown name:loginGuidePlayButton", "@shot journey-title", "tap name:loginSettingButton",
            "until-shown name:fanPageButton", "tap name:fanPageButton", "step 2", "tap name:dialogOkButton",
            "until-gone name:aboutDialog" },
          &kFirstLaunch },
        { "play signs in and opens the map",
          { "tap name:loginGuidePlayButton", "until-shown name:mapQuestion1", "step 5", "@prompt", "@shot journey-map",
            "tap name:mapQuestion1" } },
        { "question 1: the play tutorial's walk, with its free bite, a wrong letter and its free clip",
          { "@walk", "@shot journey-reward", "@next" } },
        { "question 2: a wrong answer, then a bite, then the right one",
          { "@prompt", "@wrong", "tap name:biteButton", "until-gone name:loadingLayer", "step 2", "@shot journey-bite",
            "@answer", "@next" } },
        { "question 3: a clip first", { "@prompt", "tap name:clipButton", "step 400", "@answer", "@next" } },
        { "question 4: the reward's free coins open the offer wall",
          { "@prompt", "@answer", "tap name:rewardFreeCoinButton", "step 2", "@next" } },
        { "question 5: the tutorial's share copy opens the sheet, whose social network asks for a sign-in; "
          "signed in, the map again",
          { "@prompt", "until-shown name:guideShareButton", "@shot journey-tutorial-share", "tap name:guideShareButton",
            "until-shown name:shareByFbButton", "step 10", "@shot journey-share-sheet", "tap name:shareByFbButton",
            "until-shown name:fbLoginOkButton", "@shot journey-social-sign-in", "tap name:fbLoginOkButton", "@map" } },
        { "question 5 again: a post to the feed and a chat link through the sheet; the reward shared; "
          "the achievement scene shared",
          { "tap name:shareButton", "until-shown name:shareByFbButton", "tap name:shareByFbButton",
            "until-shown name:dialogTextField", "tap name:dialogTextField", "type Which animal is this?",
            "@shot journey-share-message", "tap name:dialogOkButton", "until-gone name:editDialog", "step 5",
            "tap name:shareByLineButton", "step 5", "tap name:shareCancelButton", "until-gone name:shareSheet",
            "@answer", "tap name:rewardShareButton", "step 5", "@share-next-achievement", "@next" } },
        { "question 6: the app goes to the background and comes back",
          { "@prompt", "background", "foreground", "step 5", "@answer", "@next" } },
        { "question 7: the coin shop, a purchase, left by the back key",
          { "@prompt", "tap name:coinButton", "until-shown name:purchaseLayer", "@shot journey-shop",
            "tap name:purchaseItemButton0", "until-gone name:processingLayer", "step 2", "back",
            "until-gone name:purchaseLayer", "@answer", "@next" } },
        { "question 8: killed on the board and started again",
          { "@prompt", "@restart", "until-shown name:loginPlayButton", "tap name:loginPlayButton", "@map", "@prompt",
            "@answer", "@next" } },
        { "question 9: a help request sent to the friends (the game adds a free bite the first time), and one "
          "cancelled in the social network's dialog; a friend answers",
          { "@prompt", "tap name:helpButton", "until-shown name:alertDialog", "@shot journey-help-request-sent",
            "tap name:dialogOkButton", "until-gone name:alertDialog", "social cancel", "tap name:helpButton", "step 5",
            "social send", "@friends-approve bite journey_ann", "@answer", "@next" } },
        { "question 10: the tutorial's mailbox copy opens the friend list; its requests approved, a free bite",
          { "@prompt", "until-shown name:guideMailButton", "@shot journey-tutorial-help", "tap name:guideMailButton",
            "until-shown name:friendListView", "step 30", "@shot journey-friend-list", "tap name:friendListConfirm",
            "until-gone name:friendListView", "step 10", "@shot journey-free-bites-waiting", "tap name:biteButton",
            "until-gone name:loadingLayer", "step 30", "@shot journey-free-bite-of-the-game", "@answer", "@next" } },
        { "question 11: the friend's free bite",
          { "@prompt", "tap name:biteButton", "until-gone name:loadingLayer", "step 30",
            "@shot journey-free-bite-of-a-friend", "@answer", "@next" } },
        { "question 12: the daily bonus, shared, then confirmed",
          { "@prompt", "tap name:bonusButton", "until-shown name:bonusConfirmButton", "step 10",
            "@shot journey-daily-bonus", "tap name:bonusShareButton", "step 5", "tap name:bonusConfirmButton",
            "until-gone name:bonusLayer", "step 2", "@answer", "@next" } },
    };
    // The stop must be set straight after the push, while this step is still the last one. It is
    // checked before the step's lines run, so its figures are those of a player who has not yet
    // answered question 13.
    table.push_back(question("question 13"));
    table.back().stop = &kFriendsMet;
    // Questions 14 to 38. The number is used for counting only, since the steps do not carry it; a
    // failure message takes the question from the player's own counter.
    for (int n = 14; n < 39; ++n)
        table.push_back(question("a question of chapter 1"));
    // The tutorial page has to be ended before the answer, as it lies over the board whose pieces
    // are tapped next.
    table.push_back({ "question 39: the tutorial's coin copy opens the coin shop",
                      { "@prompt", "@tutorial", "@answer", "@next" } });
    // This step uses @confirm, not @next: what follows the reward is the new chapter scene, while
    // @next would wait for a board or the achievement scene and fail. The step ends with question
    // 41 on the board, where the next step expects to start.
    table.push_back({ "question 40: the new chapter scene with its tutorial; chapter 2 opened by coins",
                      { "@prompt", "@answer", "@confirm", "until-shown name:guideChapterLayer", "step 30",
                        "@shot journey-chapter-tutorial", "tap name:guideHelpByCoinButton",
                        "until-shown name:playButton", "step 240", "@shot journey-new-chapter", "tap name:playButton",
                        "until-shown name:clipButton", "@shot journey-question-41" } });
    // The stop here checks that chapter 2 was paid for: 206 coins, 84 for questions 13 to 40, less
    // 200, leaves 90.
    table.push_back(question("question 41: the first of chapter 2"));
    table.back().stop = &kChapterTwoOpen;
    // Questions 42 to 79; with 41 before and 80 after them they make the chapter's forty.
    for (int n = 42; n < 80; ++n)
        table.push_back(question("a question of chapter 2"));
    // Here the chapter scene is shown without its tutorial, so the scene's own coin button is
    // tapped in place of the tutorial's copy of it.
    table.push_back({ "question 80: chapter 3 opened by coins",
                      { "@prompt", "@answer", "@confirm", "until-shown name:helpByCoinButton", "step 10",
                        "tap name:helpByCoinButton", "until-shown name:playButton", "step 240", "tap name:playButton",
                        "until-shown name:clipButton" } });
    // Questions 81 to 119, the 39 questions that earn 117 coins between the purchase of chapter 3
    // and the next stop.
    for (int n = 81; n < 120; ++n)
        table.push_back(question("a question of chapter 3"));
    // The chapter needs three helpers. After two approvals a refresh is made and pictured with the
    // chapter still closed; the third approval and another refresh bring the play button. The
    // mailbox is then opened on question 121's board, within this step, so that the gift of 30
    // coins is in the account when the next stop is checked.
    table.push_back(
        { "question 120: the new chapter scene; the friends asked to open chapter 4; two help, then the third",
          { "@prompt",
            "@answer",
            "@confirm",
            "until-shown name:helpByFbButton",
            "step 10",
            "@shot journey-new-chapter-closed",
            "tap name:helpByFbButton",
            "until-shown name:alertDialog",
            "@shot journey-new-chapter-help-asked",
            "tap name:dialogOkButton",
            "until-gone name:alertDialog",
            "@friends-approve open journey_ann journey_bob",
            "tap name:refreshButton",
            "until-gone name:loadingLayer",
            "step 30",
            "@shot journey-new-chapter-two-helpers",
            "@friends-approve open journey_cai",
            "tap name:refreshButton",
            "until-shown name:playButton",
            "step 240",
            "@shot journey-new-chapter-opened-by-friends",
            "tap name:playButton",
            "until-shown name:clipButton",
            "step 5",
            "@prompt",
            "tap name:mailButton",
            "until-shown name:friendListView",
            "step 30",
            "@shot journey-friend-list-gift",
            "tap name:friendListConfirm",
            "until-gone name:friendListView",
            "step 10" },
          &kBeforeTheFriendsChapter });
    // The stop checks that opening the chapter through friends cost nothing: 127 coins, 3 for
    // question 120 and 30 from the gift make 160.
    table.push_back(question("question 121: the first of chapter 4"));
    table.back().stop = &kAfterTheFriendsChapter;
    // Questions 122 to 159, plain ones again, up to the game over scene.
    for (int n = 122; n < 160; ++n)
        table.push_back(question("a question of chapter 4"));
    // The first tap on the last chapter is meant to be refused: the player has 277 + 3 = 280 coins
    // and it costs 360. The purchase brings 380, the second tap succeeds and 20 are left. If an
    // earlier step left 80 coins more, the refusal dialog would not come and the wait for it would
    // fail.
    table.push_back(
        { "question 160: the game over scene; the last chapter short of coins, coins bought, the chapter bought",
          { "@prompt",
            "@answer",
            "@confirm",
            "until-shown name:gameOverExperienceButton",
            "step 10",
            "@shot journey-game-over-last-chapter-for-sale",
            "tap name:gameOverExperienceButton",
            "until-shown name:itemAlertDialog",
            "@shot journey-game-over-not-enough-gold",
            "tap name:dialogOkButton",
            "until-gone name:itemAlertDialog",
            "tap name:coinButton",
            "until-shown name:purchaseLayer",
            "tap name:purchaseItemButton0",
            "until-gone name:processingLayer",
            "step 2",
            "back",
            "until-gone name:purchaseLayer",
            "step 2",
            "tap name:gameOverExperienceButton",
            "until-shown name:clipButton",
            "@shot journey-question-161" },
          &kBeforeTheGameOver });
    // Questions 161 to 199; question 200 follows with its own step, as it leads to a scene and not
    // to a board.
    for (int n = 161; n < 200; ++n)
        table.push_back(question("a question of the last chapter"));
    // The last step of the table. The stop of the end is attached to no step, so stepAt gives the
    // table's size for it and play runs through this one.
    table.push_back({ "question 200: the second game over, everything played; the fan page, a post, the store page; "
                      "back to the map",
                      { "@prompt", "@answer", "@confirm", "until-shown name:gameOverFanPageButton", "step 10",
                        "@shot journey-game-over-everything-played", "tap name:gameOverExperienceButton", "step 2",
                        "tap name:gameOverFanPageButton", "step 2", "tap name:gameOverShareButton", "step 5",
                        "tap name:gameOverAppGradeButton", "step 2", "tap name:backButton", "until-shown name:mapScene",
                        "step 10", "@shot journey-map-at-the-end" } });
    return table;
}

// A member as text, whether the JSON holds a string or an integer: both "12" and 12 give 12. The
// server's ids and actions can then be compared and joined in one way. A value of another kind
// gives an empty string.
std::string member(const stage::JsonItem& item, const char* key)
{
    if (auto text = item.get(key).getString())
        return std::string(*text);
    if (auto number = item.get(key).getInt64())
        return std::to_string(*number);
    return {};
}

// The chapters of the sample question set, unpacked once: their stored answers in file order.
const std::vector<std::vector<std::string>>& sampleAnswers()
{
    // Unpacked on the first call and kept for the process, so the cost is paid once. A failed or
    // partial result is kept as well and is not tried again.
    static const std::vector<std::vector<std::string>> answers = [] {
        std::vector<std::vector<std::string>> chapters;
        // Without the sample set the list stays empty; answerOf then finds no answer and the step
        // fails with a message that gives the number of chapters read, here 0.
        const auto content = playtest::sampleContent();
        if (!content)
            return chapters;
        // The process id in the name keeps test programs running side by side from unpacking into,
        // or removing, each other's folder.
        const auto folder
            = std::filesystem::temp_directory_path() / ("bonbrix-journey-answers-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // The question reader is handed a bare name such as q1, so the search path has to point at
        // the unpacked files before the loop reads them.
        stage::FileUtils::getInstance()->setSearchPaths({ folder.string() + "/" });
        // The first chapter that cannot be unpacked or read ends the loop. No chapter is skipped,
        // so entry k of the list is chapter k + 1, which answerOf relies on.
        for (int chapter = 1; chapter <= 5; ++chapter) {
            const std::string pack = (*content / "packs" / ("q" + std::to_string(chapter) + ".zip")).string();
            // The unzip program must be available to the shell. With -o it overwrites files
            // already there instead of stopping to ask, which would hang the test.
            if (std::system(("unzip -q -o '" + pack + "' -d '" + folder.string() + "'").c_str()) != 0)
                break;
            stage::JsonTree tree;
            if (!Question::readQuestionFile("q" + std::to_string(chapter), tree) || !tree.isValid())
                break;
            // The chapter's list is added only once its file has been read, so a failure does not
            // leave an empty chapter in the count.
            std::vector<std::string>& list = chapters.emplace_back();
            stage::JsonItem questions = tree.root().get("questions");
            // File order matters: the server's question order refers to questions by their
            // position in this list, counted from zero. The answers are stripped to the letters
            // that are tapped on the board.
            for (std::size_t k = 0; k < questions.size(); ++k)
                list.push_back(QuestionBoard::stripAnswer(QuestionBoard::questionMember(questions.at(k), 1)));
        }
        // With an error code the removal does not throw, so leftover temporary files cannot fail a
        // test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return chapters;
    }();
    return answers;
}

} // namespace

// The device a friend logs in with. prepareServer registers the friends under this name and
// friendsApprove asks for their sessions with it, so both must go through this function.
std::string phoneOf(const std::string& socialId)
{
    return socialId + "-phone";
}

// The stops are handed out by reference because stepAt recognises them by address. A caller must
// pass on the reference: a copy with the same figures would match no step.
const Stop& firstLaunch()
{
    return kFirstLaunch;
}
const Stop& friendsMet()
{
    return kFriendsMet;
}
const Stop& chapterTwoOpen()
{
    return kChapterTwoOpen;
}
const Stop& beforeTheFriendsChapter()
{
    return kBeforeTheFriendsChapter;
}
const Stop& afterTheFriendsChapter()
{
    return kAfterTheFriendsChapter;
}
const Stop& beforeTheGameOver()
{
    return kBeforeTheGameOver;
}
const Stop& theEnd()
{
    return kTheEnd;
}

const std::vector<Step>& steps()
{
    // Built once and kept, so the indexes given by stepAt hold for the table that play walks
    // through.
    static const std::vector<Step> table = makeSteps();
    return table;
}

// The index of the step that carries the stop. A stop on no step gives the table's size: as the
// end of a stretch that means everything to the last step, as its start it leaves nothing to play
// and play refuses.
std::size_t stepAt(const Stop& stop)
{
    const auto& table = steps();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].stop == &stop)
            return i;
    }
    return table.size();
}

::testing::AssertionResult prepareServer(TestServer& server, const Stop& stop)
{
    if (!server.running())
        return ::testing::AssertionFailure() << server.problem();
    // The friends are seeded on their own, before the player, so that a failure message tells
    // which of the two went wrong.
    Seed seed;
    // Friends behind the player, in the middle and far ahead for most of the game.
    const char* names[] = { "Ann", "Bob", "Cai" };
    // One level for each friend, in the order of friendIds, which must not hold more than these
    // three. The chapters follow from 40 questions each: level 30 gives 29 / 40 + 1 = 1, level 90
    // gives 3 and level 150 gives 4.
    const int levels[] = { 30, 90, 150 };
    for (std::size_t i = 0; i < friendIds().size(); ++i) {
        seed.social(friendIds()[i])
            .name(names[i])
            .device(phoneOf(friendIds()[i]))
            .level(levels[i])
            .chapters((levels[i] - 1) / 40 + 1);
    }
    if (!server.seed(seed))
        return ::testing::AssertionFailure() << "the friends: " << server.problem();
    Seed me;
    if (stop.socialLinked) {
        // The player as the whole run has it here: the device linked to the social user, the
        // chapters bought, the day's bonus taken, the friends' help with chapter 4.
        Seed::Player& player = me.social(kMe).name("Me").device(kDevice).friends(friendIds());
        // These figures come from the stop itself, so a run that starts here has the same account
        // as a run that has played up to here.
        player.level(stop.level).coins(stop.coins).chapters(stop.chapters).spentCents(stop.spentCents);
        player.bonusTakenToday();
        // Chapter 1 needs no payment and chapter 4 was opened by friends, so only 2 and 3 can be
        // marked as paid. A stop with 2 chapters marks chapter 2, one with 4 marks both, and its
        // helpers are added below.
        for (int chapter = 2; chapter <= std::min(stop.chapters, 3); ++chapter)
            player.paidChapter(chapter);
        if (stop.chapters >= 4)
            player.helpers(4, friendIds());
        if (!server.seed(me))
            return ::testing::AssertionFailure() << "the player: " << server.problem();
        return ::testing::AssertionSuccess();
    }
    // A new device: its account comes with its first login. The social user exists on the social
    // network only, a friend of the three, and gets its game account when the device signs in.
    if (server.post("/social/users", { { "id", kMe }, { "name", "Me" } }).find(kMe) == std::string::npos)
        return ::testing::AssertionFailure() << "the social user " << kMe << " was not made";
    // The friendships must exist before the game signs in to the social network, since the help
    // requests later in the script go to these three.
    for (const std::string& id : friendIds()) {
        if (server.post("/social/friends", { { "user_id", kMe }, { "friend_id", id } }).find("\"status\":1")
            == std::string::npos)
            return ::testing::AssertionFailure() << kMe << " and " << id << " were not made friends";
    }
    return ::testing::AssertionSuccess();
}

ScriptedPlayer::ScriptedPlayer(TestServer& server, std::filesystem::path dataFolder, const Stop& stop)
    : server(server)
    , folder(std::move(dataFolder))
    , question(stop.level)
{
    // The runner is started right here, but a failed start is not reported: play checks it before
    // the first step. The question begins at the stop's level, so the stop must be the one
    // prepareServer was given.
    start();
}

ScriptedPlayer::~ScriptedPlayer() = default;

// Each start uses the same device and data folder, so a restarted runner finds the profile the
// last one stored. The new process is made before the old runner object is released; @restart
// therefore kills the old one first, or two would share the folder for a moment.
void ScriptedPlayer::start()
{
    RunnerProcess::Options options;
    options.deviceUuid = kDevice;
    options.socialUser = kMe;
    // A fixed start time keeps the game's clock from depending on the day the test is run.
    options.extraArguments = { "--clock-start", std::to_string(screenkit::kStartTime) };
    runner = std::make_unique<RunnerProcess>(server, folder, options);
}

::testing::AssertionResult ScriptedPlayer::play(const Stop& from, const Stop& to)
{
    if (!runner->running())
        return ::testing::AssertionFailure() << "the runner did not start";
    // The stretch runs from the step of one stop up to, but not including, the step of the other.
    // The figures of the closing stop are not checked here. Equal or reversed stops have no steps
    // between them and are an error.
    const std::size_t first = stepAt(from);
    const std::size_t last = stepAt(to);
    if (first >= last)
        return ::testing::AssertionFailure() << "no steps from \"" << from.name << "\" to \"" << to.name << "\"";
    // A linked stop starts at the title of a phone new to this player, so they sign in first. The
    // first launch needs no such entry: its own steps begin at the title.
    if (from.socialLinked) {
        if (auto entered = enter(); !entered)
            return entered << " (entering at \"" << from.name << "\")";
    }
    const auto& table = steps();
    for (std::size_t i = first; i < last; ++i) {
        // The starting stop is passed over. Its figures were just put there by prepareServer, and
        // at the first launch the device has no account to compare yet.
        if (table[i].stop && i != first) {
            if (auto checked = checkStop(*table[i].stop); !checked)
                return checked;
        }
        if (auto done = run(table[i]); !done)
            return done;
    }
    return ::testing::AssertionSuccess();
}

// A player who has played on another phone up to the stop picks up this one: the title's social
// network button signs in, and the map opens the current question.
::testing::AssertionResult ScriptedPlayer::enter()
{
    // The map line comes last and taps the button of the current question; for a start at level 41
    // that is mapQuestion41.
    for (const std::string& line :
         { std::string("until-shown name:loginGuideFacebookButton"), std::string("tap name:loginGuideFacebookButton"),
           std::string("until-shown name:fbLoginOkButton"), std::string("tap name:fbLoginOkButton"),
           std::string("@map") }) {
        if (auto done = give(line); !done)
            return done << " (at \"" << line << "\")";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScriptedPlayer::run(const Step& step)
{
    // The first line that fails ends the step, since later lines count on the scene it should have
    // brought. The message adds the step, the question and the line, because a runner command
    // alone would not tell where in 200 questions it was given.
    for (const std::string& line : step.lines) {
        if (auto done = give(line); !done)
            return done << " (in \"" << step.what << "\" at question " << question << ", at \"" << line << "\")";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScriptedPlayer::checkStop(const Stop& stop)
{
    // The account is found through the session the runner has stored, so this needs a player who
    // has logged in.
    auto now = account();
    if (!now)
        return ::testing::AssertionFailure() << "no account at \"" << stop.name << "\"";
    // Level and coins must match exactly, and the chapter the player stands in must be open. The
    // stop's chapter count and money spent are not compared here.
    if (now->level != stop.level || now->coins != stop.coins || !now->chapterOpened)
        return ::testing::AssertionFailure()
            << "at \"" << stop.name << "\" the server has level " << now->level << ", " << now->coins
            << " coins, chapter " << now->chapter << (now->chapterOpened ? " open" : " closed")
            << "; the stop says level " << stop.level << ", " << stop.coins << " coins";
    return ::testing::AssertionSuccess();
}

// A runner that does not answer counts as not shown.
bool ScriptedPlayer::shown(const std::string& name)
{
    return journey::shown(*runner, name);
}

// Looks for the names before each five frames, so a node already there is found without moving the
// game on. If several are shown, the earlier name wins. The limit is rounded up: 12 frames give
// looks at 0, 5 and 10, and 15 frames pass before the empty result.
std::string ScriptedPlayer::untilOneOf(const std::vector<std::string>& names, int frames)
{
    for (int waited = 0; waited < frames; waited += 5) {
        for (const std::string& name : names) {
            if (shown(name))
                return name;
        }
        if (!runner->ok("step 5"))
            return {};
    }
    return {};
}

::testing::AssertionResult ScriptedPlayer::spell(const std::string& text)
{
    // One byte is one piece, found by its title, so the text must consist of single-byte letters.
    // The frame after each tap lets the board take the piece before the next is looked for, which
    // matters when a letter comes twice.
    for (char c : text) {
        if (auto done = runner->ok(std::string("tap title:") + c); !done)
            return done;
        runner->ok("step 1");
    }
    return ::testing::AssertionSuccess();
}

std::string ScriptedPlayer::answerOf(int n)
{
    // Forty questions to a chapter: question 120 is (119 / 40) + 1 = chapter 3 at position 119 %
    // 40 = 39, and question 121 is chapter 4 at position 0.
    const int chapter = (n - 1) / 40 + 1;
    std::vector<int>& order = orders[chapter];
    // The order is asked for once per chapter and kept. The server gives the order of the chapter
    // the player is in, so the first request for a chapter must come while they play it. After a
    // failure the list is still empty and the next call asks again.
    if (order.empty()) {
        // The server's order of the chapter the player stands in, as the game's sign-in reads it.
        stage::JsonTree status;
        const std::string sid = sessionId();
        if (sid.empty() || !status.parse(server.post("/api/game/status?ranking_infov2=1", { { "sid", sid } })))
            return {};
        // A comma-separated list of indexes into the chapter's file. With "3,0,7" the second
        // question of the chapter, position 1, is the file's first, index 0.
        std::stringstream list(member(status.root().get("info"), "question_order"));
        for (std::string item; std::getline(list, item, ',');)
            order.push_back(std::atoi(item.c_str()));
    }
    const auto& chapters = sampleAnswers();
    const auto position = static_cast<std::size_t>((n - 1) % 40);
    // Both limits are checked because either source can fall short: a chapter may not have been
    // unpacked, and the server's order may have fewer entries than the position needs.
    if (static_cast<std::size_t>(chapter) > chapters.size() || position >= order.size())
        return {};
    const auto& answers = chapters[static_cast<std::size_t>(chapter - 1)];
    // A negative index becomes a very large one in this cast and is turned away by the size check
    // below.
    const auto index = static_cast<std::size_t>(order[position]);
    return index < answers.size() ? answers[index] : std::string();
}

::testing::AssertionResult ScriptedPlayer::answer()
{
    const std::string right = answerOf(question);
    if (right.empty())
        return ::testing::AssertionFailure() << "no answer known for question " << question << " ("
                                             << sampleAnswers().size() << " chapters of the sample set read)";
    // Only the slots still empty: a clip may have filled one.
    std::string missing;
    for (std::size_t i = 0; i < right.size(); ++i) {
        if (shown("answerSlot" + std::to_string(i)) || !shown("clippedLetter" + std::to_string(i)))
            missing += right[i];
    }
    if (auto done = spell(missing); !done)
        return done;
    // The reward is the proof that the answer was accepted. It is left open, for @confirm or @next
    // to close.
    return runner->ok("until-shown name:rewardConfirmButton");
}

::testing::AssertionResult ScriptedPlayer::wrong()
{
    // Spells a wrong answer and takes it back, so that the question can go on as if it were
    // untouched. The answer needs two letters at least, as one letter has no other order.
    const std::string right = answerOf(question);
    if (right.size() < 2)
        return ::testing::AssertionFailure() << "no answer to misspell for question " << question << " ("
                                             << sampleAnswers().size() << " chapters of the sample set read)";
    // The first letter moves to the end: LION becomes IONL. The letters are those of the right
    // answer, so their pieces are sure to be on the board.
    std::string misspelt = right.substr(1) + right.front();
    if (misspelt == right)
        std::swap(misspelt.front(), misspelt.back());
    if (auto done = spell(misspelt); !done)
        return done;
    runner->ok("step 30");
    // Each filled slot is tapped to take its letter back. Without this the bite and the right
    // answer that follow in the script would meet a full row.
    for (std::size_t i = 0; i < right.size(); ++i) {
        if (auto done = runner->ok("tap name:answerSlot" + std::to_string(i)); !done)
            return done;
        runner->ok("step 1");
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScriptedPlayer::next()
{
    // Called after the counter has moved on, so the question is already the one about to be shown.
    const std::string board = untilOneOf({ "clipButton", "achievementContinueButton" });
    if (board.empty())
        return ::testing::AssertionFailure() << "neither a board nor the achievement scene";
    if (board == "achievementContinueButton") {
        ++achievements;
        runner->ok("step 30");
        // The scene belongs to the question just answered, one less than the counter: after
        // question 5 the counter is 6 and the picture is journey-achievement-5.
        picture("journey-achievement-" + std::to_string(question - 1));
        // The wish to share holds for one achievement scene. It is cleared before the tap, so
        // later scenes are just continued.
        if (shareAchievement) {
            shareAchievement = false;
            if (auto done = runner->ok("tap name:achievementShareButton"); !done)
                return done;
            runner->ok("step 5");
        }
        if (auto done = runner->ok("tap name:achievementContinueButton"); !done)
            return done;
        if (untilOneOf({ "clipButton" }).empty())
            return ::testing::AssertionFailure() << "no board after the achievement scene";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScriptedPlayer::endTutorialPage()
{
    // The shared helper names its pictures without a prefix; with it they become, for instance,
    // journey-tutorial-guideCoinButton. A picture that fails does not stop the tutorial, as its
    // result is dropped here.
    return journey::endTutorialPage(*runner, [this](const std::string& name) { picture("journey-" + name); });
}

::testing::AssertionResult ScriptedPlayer::friendsApprove(const std::string& line)
{
    // In "@friends-approve open journey_ann journey_bob" the first word is read and dropped, the
    // second is the action and the rest are friends. Each approves through their own session with
    // the server, without a runner of their own.
    std::istringstream words(line);
    std::string command;
    std::string action;
    words >> command >> action;
    for (std::string id; words >> id;) {
        const std::string sid = server.sessionOf(phoneOf(id));
        if (sid.empty())
            return ::testing::AssertionFailure() << id << " could not log in";
        stage::JsonTree list;
        if (!list.parse(server.post("/api/game/request_list", { { "sid", sid }, { "ver", "1" } })))
            return ::testing::AssertionFailure() << id << " has no request list";
        std::string ids;
        stage::JsonItem requests = list.root().get("requests");
        for (std::size_t i = 0; i < requests.size(); ++i) {
            // Requests of another action stay waiting. If a friend has several of the wanted kind,
            // their ids are joined with commas and approved in one call.
            if (member(requests.at(i), "action") == action)
                ids += (ids.empty() ? "" : ",") + member(requests.at(i), "id");
        }
        // An empty list is a failure, not a case to pass over: it means the request the game
        // should have sent did not arrive, and the help awaited later could not come.
        if (ids.empty())
            return ::testing::AssertionFailure() << id << " has no \"" << action << "\" request waiting";
        if (server.post("/api/game/approve_request", { { "sid", sid }, { "list", ids }, { "accept", ids } })
                .find("\"status\":1")
            == std::string::npos)
            return ::testing::AssertionFailure() << id << " could not approve " << ids;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScriptedPlayer::picture(const std::string& name)
{
    // Pictures are taken only when the gallery folder is named. Otherwise this succeeds without a
    // frame passing, so a step must not count on the 20 frames below to let something finish.
    const char* gallery = std::getenv("BONBRIX_GALLERY_DIR");
    if (!gallery || !*gallery)
        return ::testing::AssertionSuccess();
    runner->ok("step 20");
    return runner->ok("shot " + (std::filesystem::path(gallery) / (name + ".png")).string());
}

::testing::AssertionResult ScriptedPlayer::give(const std::string& line)
{
    // Words beginning with @ are handled here because they need the server, the question counter
    // or a choice between scenes. What matches none of them goes to the runner as it stands, so a
    // misspelt word is sent there too.
    if (line == "@prompt") {
        runner->ok("step 2");
        // The prompt does not come with each board, so its absence is a success. The two frames
        // before give it time to appear.
        if (shown("promptingConfirmButton"))
            return runner->ok("tap name:promptingConfirmButton");
        return ::testing::AssertionSuccess();
    }
    if (line == "@answer")
        return answer();
    if (line == "@wrong")
        return wrong();
    if (line == "@confirm" || line == "@next") {
        // Noted before the counter moves, so the line carries the number of the question just
        // answered.
        noteFigures();
        // The player's time on the question, as the server's clock sees it.
        if (!server.advanceClock(kThinkingSeconds))
            return ::testing::AssertionFailure() << "the server's clock did not move";
        // The server's clock has to be ahead before this tap, since confirming is what sends the
        // new level; sent too early, it could exceed the level allowance.
        if (auto done = runner->ok("tap name:rewardConfirmButton"); !done)
            return done;
        if (auto done = runner->ok("until-gone name:rewardLayer"); !done)
            return done;
        runner->ok("step 2");
        // Counted only once the reward has gone. If the confirm fails, the counter still names
        // this question in the message.
        ++question;
        return line == "@next" ? next() : ::testing::AssertionSuccess();
    }
    if (line == "@share-next-achievement") {
        // Only remembered here; next acts on it. The word must therefore stand before the @next
        // that leads to the scene.
        shareAchievement = true;
        return ::testing::AssertionSuccess();
    }
    if (line == "@tutorial")
        return endTutorialPage();
    if (line == "@walk") {
        // The lines go through give, not straight to the runner, as some of them are pictures. The
        // walk ends with the reward showing and leaves the counter alone, so its step still needs
        // its own @next.
        for (const char* walk : { "until-shown name:guideContinueButton",
                                  "step 10",
                                  "@shot journey-walk-question",
                                  "tap name:guideContinueButton",
                                  "step 2",
                                  "@shot journey-walk-first-letter",
                                  "tap name:guidePiece",
                                  "until-shown name:guidePiece",
                                  "tap name:guidePiece",
                                  "until-shown name:guideBiteButton",
                                  "@shot journey-walk-bite",
                                  "tap name:guideBiteButton",
                                  "until-shown name:guidePiece",
                                  "@shot journey-walk-wrong-letter",
                                  "tap name:guidePiece",
                                  "until-shown name:guideAnswerSlot",
                                  "@shot journey-walk-take-back",
                                  "tap name:guideAnswerSlot",
                                  "until-shown name:guideClipButton",
                                  "@shot journey-walk-clip",
                                  "tap name:guideClipButton",
                                  "until-shown name:rewardConfirmButton" }) {
            if (auto done = give(walk); !done)
                return done << " (in the walk, at \"" << walk << "\")";
        }
        return ::testing::AssertionSuccess();
    }
    if (line == "@restart") {
        // Killed, not asked to quit, so the game has no chance to save on its way out: what the
        // restart finds is what was stored during play. The question counter lives in this object
        // and survives, so @map can find the right button afterwards.
        runner->kill();
        start();
        return runner->running() ? ::testing::AssertionSuccess()
                                 : ::testing::AssertionFailure() << "the runner did not start again";
    }
    if (line == "@map") {
        const std::string button = "mapQuestion" + std::to_string(question);
        if (auto done = runner->ok("until-shown name:" + button); !done)
            return done;
        runner->ok("step 5");
        // A prompt may lie over the map and take the tap meant for the question, so it is
        // dismissed first.
        give("@prompt");
        if (auto done = runner->ok("tap name:" + button); !done)
            return done;
        return runner->ok("until-shown name:clipButton");
    }
    // The space is part of the match, so that a longer word with the same beginning is not taken
    // for this one.
    if (line.rfind("@friends-approve ", 0) == 0)
        return friendsApprove(line);
    // "@shot " is six characters long; what remains is the picture's name.
    if (line.rfind("@shot ", 0) == 0)
        return picture(line.substr(6));
    return runner->ok(line);
}

// Read from the stored profile on each call and not kept, because the game may renew its session
// while it plays. It is empty as long as no valid profile is stored.
std::string ScriptedPlayer::sessionId() const
{
    screenkit::StoredProfile profile(folder);
    return profile.valid() ? profile.text("sid") : std::string();
}

std::optional<playtest::Account> ScriptedPlayer::account()
{
    return playtest::accountOfSession(server, sessionId());
}

// With BONBRIX_JOURNEY_FIGURES naming a file (bench/journey/run), one line per question
// answered: the question, the runner's frame figures since the last line (frames, frames over
// the budget, their milliseconds, the longest), its memory in KiB (resident, peak, anonymous,
// the heap in use), the wall-clock milliseconds since the last line, and the engine objects alive
// in the runner (objects, nodes, textures, their pixels in KiB, the textures cached).
void ScriptedPlayer::noteFigures()
{
    // Without the variable no command is sent, so an ordinary run is not slowed by the measuring.
    const char* path = std::getenv("BONBRIX_JOURNEY_FIGURES");
    if (!path || !*path)
        return;
    std::string frames;
    std::string memory;
    std::string live;
    runner->ok("frame-stats", &frames);
    runner->ok("memory", &memory);
    runner->ok("live", &live);
    const auto now = std::chrono::steady_clock::now();
    const double wallMs = std::chrono::duration<double, std::milli>(now - lastNote).count();
    lastNote = now;
    // Opened for appending and closed again at each line, so the lines of a run that ends early
    // are kept. Runs that name the same file add to it one after the other.
    std::ofstream(path, std::ios::app) << question << ' ' << frames << ' ' << memory << ' ' << wallMs << ' ' << live
                                       << '\n';
}

// The log has one JSON value per line, in the order the events happened. A file that cannot be
// opened gives an empty record, as if nothing had been logged.
Recorded readAnalytics(const std::filesystem::path& file)
{
    Recorded recorded;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        stage::JsonTree tree;
        // A line that does not parse, such as one cut short when the game was killed, is passed
        // over and the rest still counts.
        if (!tree.parse(line))
            continue;
        const std::string type(tree.root().get("type").getString().value_or(""));
        const std::string name(tree.root().get("name").getString().value_or(""));
        if (type == "session_start")
            ++recorded.sessionStarts;
        else if (type == "timed_event_end")
            recorded.timedEnded.insert(name);
        else if (type == "event") {
            std::map<std::string, std::string> parameters;
            stage::JsonItem params = tree.root().get("params");
            for (std::size_t i = 0; i < params.size(); ++i) {
                // Integers are stored as decimal text, so a parameter of 7 and one of "7" compare
                // alike. A value that is neither text nor an integer becomes 0.
                stage::JsonItem value = params.memberValue(i);
                parameters[std::string(params.memberName(i))] = value.getString()
                    ? std::string(*value.getString())
                    : std::to_string(value.getInt64().value_or(0));
            }
            // Each occurrence keeps its own set of parameters, so loggedWithParameters can ask
            // whether one of them was complete.
            recorded.events[name].push_back(parameters);
            // The start of a timed event is an ordinary event with a flag, while its end has a
            // line type of its own. Keeping the names in two sets lets a test compare what was
            // started with what was ended.
            if (tree.root().get("timed").getBool().value_or(false))
                recorded.timedStarted.insert(name);
        }
    }
    return recorded;
}

// The parameters each event must carry, by the exact names written to the log. An empty set means
// that having been logged is enough.
const std::map<std::string, std::set<std::string>>& analyticsEvents()
{
    static const std::map<std::string, std::set<std::string>> events = {
        { "enterMainPageEvent", {} },
        { "startTeachEvent", {} },
        { "enterMapPageEvent", {} },
        { "enterGuessPageEvent", { "question" } },
        { "guessErrorAnswerEvent", { "question", "player_answer" } },
        { "useItemEvent", { "propName", "question" } },
        { "sendBiteInviteEvent", { "player_level", "question" } },
        { "sendBiteInviteCancelEvent", { "player_level" } },
        { "postFeedEvent", { "question" } },
        { "successLevel2Event", { "player_level" } },
        { "getDailyLoginReward", { "player_coins" } },
        { "enterBeatPageEvent", {} },
        { "enterBoxPageEvent", { "player_level" } },
        { "openBoxEvent", { "player_level" } },
        { "clickShopEvent", {} },
        { "productPurchasedEvent", { "productID", "question", "level" } },
        { "clickFreeGoldPurchasedEvent", { "player_coins" } },
        { "teachTakeABiteEvent", {} },
        { "teachUsePickerEvent", {} },
        { "bindFacebook", { "position" } },
        { "clickFanpageEvent", {} },
        { "clickAskButtonEvent", { "player_level" } },
        { "clickAskFBButtonEvent", { "player_level" } },
        { "clickAskLineButtonEvent", { "player_level" } },
    };
    return events;
}

::testing::AssertionResult loggedWithParameters(const Recorded& recorded, const std::set<std::string>& names)
{
    // Problems are gathered and reported together, so one run tells about every missing event.
    std::string missing;
    for (const std::string& name : names) {
        // A name that is not in the table counts as missing, so a typing mistake in a test cannot
        // pass unnoticed.
        auto expected = analyticsEvents().find(name);
        if (expected == analyticsEvents().end()) {
            missing += " " + name + " (not an event of the game)";
            continue;
        }
        auto found = recorded.events.find(name);
        if (found == recorded.events.end()) {
            missing += " " + name + " (never logged)";
            continue;
        }
        // One occurrence must carry all the parameters, each not empty. A useItemEvent with only
        // propName and another with only question do not make up for each other. For an event
        // without parameters the first occurrence is enough.
        bool carried = false;
        for (const auto& parameters : found->second) {
            bool all = true;
            for (const std::string& key : expected->second)
                all = all && parameters.count(key) && !parameters.at(key).empty();
            carried = carried || all;
        }
        if (!carried)
            missing += " " + name + " (without its parameters)";
    }
    if (!missing.empty())
        return ::testing::AssertionFailure() << "analytics events missing:" << missing;
    return ::testing::AssertionSuccess();
}

// Counts the tracker's lines of kind event by category. A line without a category is counted under
// the empty name, and a missing file gives an empty map.
std::map<std::string, int> trackerCategories(const std::filesystem::path& dataFolder)
{
    std::map<std::string, int> categories;
    std::ifstream tracker(dataFolder / "tracker.jsonl");
    for (std::string line; std::getline(tracker, line);) {
        stage::JsonTree tree;
        // The comparison is between optionals, so a line without a kind does not match and is left
        // out.
        if (tree.parse(line) && tree.root().get("kind").getString() == std::optional<std::string_view>("event"))
            ++categories[std::string(tree.root().get("category").getString().value_or(""))];
    }
    return categories;
}

// The requests waiting for the owner of the session, counted by action: two bites and a gift give
// bite 2 and gift 1. An unreadable reply gives the same empty map as an empty mailbox, so a test
// that expects no requests cannot tell the two apart by this alone.
std::map<std::string, int> waitingRequests(TestServer& server, const std::string& sid)
{
    std::map<std::string, int> counts;
    stage::JsonTree list;
    if (!list.parse(server.post("/api/game/request_list", { { "sid", sid }, { "ver", "1" } })))
        return counts;
    stage::JsonItem requests = list.root().get("requests");
    for (std::size_t i = 0; i < requests.size(); ++i)
        ++counts[member(requests.at(i), "action")];
    return counts;
}

} // namespace journey
