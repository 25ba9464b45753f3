/*
 * Deals letter boards from fixed answers, letter pools, question numbers and seeds, plays them
 * with taps, clips and bites, and checks the state left behind. The fourteen pieces have tags 50
 * to 63, the piece index plus 50. A slot stores 0 when empty, the tag XOR 128 when the player
 * placed a piece, and the negative of that once a clip fixed it, so tag 50 shows as 178 or -178. A
 * clip takes two calls, planClip and then applyClip with its plan. The last tests pass a board
 * through GameData and rebuild it with fromProgress, which must refuse state that does not fit.
 */
#include "BoardPlay.h"
#include "model/ModelTestSupport.h"

#include "model/GameData.h"
#include "scenes/game/QuestionBoard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using boardplay::spellAnswer;

using Board = QuestionBoard;

constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The tag of the first piece on the board (in a slot or not) that carries `character`, skipping
// `skip` of them.
int pieceWith(const Board& board, const std::string& character, int skip = 0)
{
    // The && short-circuits, so `skip` goes down only on a piece that carries the letter. With
    // ANNA dealt in order, "N" with skip 1 passes tag 51 and returns 52.
    for (int tag = Board::kFirstPieceTag; tag <= Board::kLastPieceTag; ++tag) {
        if (board.pieceCharacter(tag) == character && skip-- == 0)
            return tag;
    }
    // Zero is no piece's tag, so it can stand for "not found".
    return 0;
}

TEST(QuestionBoardAnswer, StrippedAnswerAndSlotLayout)
{
    struct Row {
        const char* stored;
        const char* stripped;
        std::vector<std::pair<std::size_t, std::size_t>> places; // (line, column) per slot
    };
    const std::vector<Row> rows = {
        { "CAT", "CAT", { { 0, 0 }, { 0, 1 }, { 0, 2 } } },
        { "AB_CD", "ABCD", { { 0, 0 }, { 0, 1 }, { 0, 3 }, { 0, 4 } } },
        { "AB=CD", "ABCD", { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } } },
        { "HOT_DOG=STAND",
          "HOTDOGSTAND",
          { { 0, 0 },
            { 0, 1 },
            { 0, 2 },
            { 0, 4 },
            { 0, 5 },
            { 0, 6 },
            { 1, 0 },
            { 1, 1 },
            { 1, 2 },
            { 1, 3 },
            { 1, 4 } } },
        { "A=B=C", "ABC", { { 0, 0 }, { 1, 0 }, { 1, 2 } } }, // only the first "=" breaks the line
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(Board::stripAnswer(row.stored), row.stripped);
        Board::SlotLayout layout = Board::slotLayout(row.stored);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // `i`.
        ASSERT_EQ(layout.slots.size(), row.places.size());
        for (std::size_t i = 0; i < row.places.size(); ++i) {
            EXPECT_EQ(layout.slots[i].line, row.places[i].first) << "slot " << i;
            EXPECT_EQ(layout.slots[i].column, row.places[i].second) << "slot " << i;
        }
    }
    Board::SlotLayout twoLines = Board::slotLayout("AB=CD");
    EXPECT_TRUE(twoLines.twoLines());
    EXPECT_EQ(twoLines.firstLine, "AB");
    EXPECT_EQ(twoLines.secondLine, "CD");
    EXPECT_FALSE(Board::slotLayout("AB_CD").twoLines());
}

TEST(QuestionBoardNew, PiecesHoldTheAnswerAndDistinctWrongLettersForEveryShapeOfAnswer)
{
    // The lengths and repeats cover the extremes: one letter leaves thirteen wrong pieces, while
    // the two fourteen-letter answers leave none. ANNA, BALLOON and the row of A's need the same
    // letter on several pieces.
    const std::vector<std::string> answers = { "CAT", "ANNA", "A", "ABCDEFGHIJKLMN", "BALLOON", "AAAAAAAAAAAAAA" };
    for (const std::string& answer : answers) {
        for (int question : { 1, 2, 77 }) {
            for (long seed = 1; seed <= 40; ++seed) {
                SCOPED_TRACE(answer + " question " + std::to_string(question) + " seed " + std::to_string(seed));
                Board board = Board::makeNew(answer, kAlphabet, question, seed);
                ASSERT_EQ(board.getCandidate().size(), 14u);
                // One piece per answer letter and the rest wrong: CAT gives 14 - 3 = 11, a
                // fourteen-letter answer gives 0.
                ASSERT_EQ(board.getIncorrectIndexes().size(), 14 - answer.size());
                std::vector<std::string> rightLetters;
                std::vector<std::string> wrongLetters;
                // Walks the pieces in tag order, so `rightLetters` keeps their order on the board.
                // The question 1 check below depends on that.
                for (int k = 0; k < 14; ++k) {
                    const std::string& letter = board.getCandidate()[static_cast<std::size_t>(k)];
                    if (board.isWrongPiece(Board::pieceTag(k)))
                        wrongLetters.push_back(letter);
                    else
                        rightLetters.push_back(letter);
                }
                // A wrong piece that carried an answer letter would look the same to the player as
                // a right one, so the two groups may not share letters. Repeats are allowed among
                // right pieces but not among wrong ones.
                for (const std::string& wrong : wrongLetters) {
                    EXPECT_EQ(answer.find(wrong), std::string::npos) << wrong << " is in the answer";
                    EXPECT_EQ(std::count(wrongLetters.begin(), wrongLetters.end(), wrong), 1) << wrong << " twice";
                }
                std::string right;
                for (const std::string& letter : rightLetters)
                    right += letter;
                // Sorting copies compares the letters with their counts, whatever the shuffle did:
                // BALLOON must bring two L's and two O's. `right` itself stays unsorted for the
                // order check that follows.
                std::string sortedRight = right;
                std::string sortedAnswer = answer;
                std::sort(sortedRight.begin(), sortedRight.end());
                std::sort(sortedAnswer.begin(), sortedAnswer.end());
                EXPECT_EQ(sortedRight, sortedAnswer);
                if (question == 1) {
                    EXPECT_EQ(right, answer) << "question 1 keeps the answer in order on the first pieces";
                }
                EXPECT_EQ(board.filledCount(), 0u);
                // Comes last because spelling the answer moves pieces into the slots, and the
                // checks above need the board as dealt.
                EXPECT_TRUE(spellAnswer(board));
            }
        }
    }
}

TEST(QuestionBoardNew, QuestionOneIsInOrderOthersAreShuffledAndTheSeedDecides)
{
    Board first = Board::makeNew("CAT", kAlphabet, 1, 7);
    EXPECT_EQ(first.getCandidate()[0], "C");
    EXPECT_EQ(first.getCandidate()[1], "A");
    EXPECT_EQ(first.getCandidate()[2], "T");
    // These are piece indexes, not tags: 3 to 13 stand for tags 53 to 63. CAT takes indexes 0 to
    // 2.
    EXPECT_EQ(first.getIncorrectIndexes(), (std::vector<int32_t> { 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 }));

    Board again = Board::makeNew("CAT", kAlphabet, 1, 7);
    EXPECT_EQ(again.getCandidate(), first.getCandidate());

    // A shuffle may leave C, A, T in front by chance, so single seeds are not judged. At least 15
    // of the 20 boards must differ from the answer's order.
    int shuffled = 0;
    for (long seed = 1; seed <= 20; ++seed) {
        Board other = Board::makeNew("CAT", kAlphabet, 2, seed);
        if (other.getCandidate()[0] != "C" || other.getCandidate()[1] != "A" || other.getCandidate()[2] != "T")
            ++shuffled;
    }
    EXPECT_GE(shuffled, 15) << "the pieces of other questions are shuffled";
}

TEST(QuestionBoardNew, APoolTooSmallStillFillsTheBoardWithDistinctLetters)
{
    struct Row {
        const char* name;
        const char* pool;
    };
    // CAT needs eleven wrong letters, and these pools cannot supply them. The first two rows offer
    // none once the answer's letters are ruled out; "CATXY" offers X and Y, so nine more must come
    // from outside the pool.
    for (const Row& row : { Row { "pool of the answer's letters only", "CAT" }, Row { "empty pool", "" },
                            Row { "two usable letters", "CATXY" } }) {
        SCOPED_TRACE(row.name);
        Board board = Board::makeNew("CAT", row.pool, 3, 11);
        ASSERT_EQ(board.getCandidate().size(), 14u);
        // A copy is sorted so that equal letters end up side by side for adjacent_find. Checking
        // the whole board for repeats works here because CAT itself has no letter twice; ANNA
        // would fail it.
        std::vector<std::string> letters = board.getCandidate();
        std::sort(letters.begin(), letters.end());
        EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end()) << "a letter twice";
        EXPECT_TRUE(spellAnswer(board));
    }
}

TEST(QuestionBoardTaps, PiecesFillTheFirstEmptySlotAndSlotsGiveThemBack)
{
    Board board = Board::makeNew("CAT", kAlphabet, 1, 3);
    // These tags hold only because question 1 deals the answer in order: C, A, T on 50 to 52 and
    // wrong letters from 53 on. On another question the same numbers could carry other letters.
    const int c = 50;
    const int a = 51;
    const int t = 52;
    const int wrong = 60;

    // placePiece returns the slot it filled, and nullopt when the tap is refused. A goes to slot 0
    // although it belongs in slot 1, since a tap never looks at whether the letter fits.
    EXPECT_EQ(board.placePiece(a), 0u);
    EXPECT_EQ(board.getSlotTags()[0], a ^ 128);
    EXPECT_TRUE(board.isInSlot(a));
    EXPECT_EQ(board.placePiece(a), std::nullopt) << "a piece already in a slot";
    EXPECT_EQ(board.placePiece(c), 1u);
    EXPECT_EQ(board.takeBack(0), a);
    EXPECT_EQ(board.getSlotTags()[0], 0);
    EXPECT_EQ(board.takeBack(0), std::nullopt) << "an empty slot does nothing";
    // Taking A back left a gap in front of C, which stayed in slot 1. T therefore lands in slot 0,
    // not behind C.
    EXPECT_EQ(board.placePiece(t), 0u) << "the first empty slot, before the filled one";
    EXPECT_EQ(board.placePiece(wrong), 2u);
    EXPECT_TRUE(board.isFull());
    EXPECT_EQ(board.playerAnswer(), "TC" + board.pieceCharacter(wrong));
    EXPECT_FALSE(board.isRight());
    // A was taken back earlier and lies free on the board, so only the lack of an empty slot can
    // refuse it.
    EXPECT_EQ(board.placePiece(a), std::nullopt) << "every slot filled";
    EXPECT_EQ(board.placePiece(40), std::nullopt) << "no such piece";
}

TEST(QuestionBoardClip, ClipTakesTheLetterFromTheBoardOrFromASlotWhereItDoesNotBelong)
{
    // ANNA on question 1: A 50, N 51, N 52, A 53, wrong letters from 54.
    struct Row {
        const char* name;
        std::vector<int> placed; // pieces tapped in order (0 leaves a slot empty and fills it later)
        std::size_t target;
        int piece;
        // The slot the clip pulls its piece out of, or nullopt when the piece comes from the
        // board.
        std::optional<std::size_t> sourceSlot;
        // Set to the target slot when a piece that does not belong there has to go back to the
        // board first; nullopt when the target was already empty.
        std::optional<std::size_t> emptiedTarget;
        // Positive for a piece the player placed, negative for a clipped one, 0 for an empty slot.
        std::vector<int32_t> tagsAfter;
    };
    // The target is the first slot without its right letter. In the first row N 51 already stands
    // right in slot 2, so the clip leaves it and takes 52 from the board. In the second row 51
    // stands in slot 3, where an A belongs; the clip moves it to slot 1 and leaves slot 3 empty,
    // although 52 is free. In the third row piece 60 has to leave slot 0 before 50 goes in.
    const std::vector<Row> rows = {
        { "A, nothing, N, A: the N on the board",
          { 50, 0, 51, 53 },
          1,
          52,
          std::nullopt,
          std::nullopt,
          { 50 ^ 128, -(52 ^ 128), 51 ^ 128, 53 ^ 128 } },
        { "A, nothing, A, N: the N where an A belongs",
          { 50, 0, 53, 51 },
          1,
          51,
          3u,
          std::nullopt,
          { 50 ^ 128, -(51 ^ 128), 53 ^ 128, 0 } },
        { "a wrong letter in the first slot goes back",
          { 60, 51, 52, 53 },
          0,
          50,
          std::nullopt,
          0u,
          { -(50 ^ 128), 51 ^ 128, 52 ^ 128, 53 ^ 128 } },
        { "empty board", {}, 0, 50, std::nullopt, std::nullopt, { -(50 ^ 128), 0, 0, 0 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Board board = Board::makeNew("ANNA", kAlphabet, 1, 5);
        ASSERT_EQ(board.pieceCharacter(51), "N");
        std::vector<std::size_t> leftEmpty;
        for (int piece : row.placed) {
            if (piece)
                ASSERT_TRUE(board.placePiece(piece));
            else
                leftEmpty.push_back(*board.placePiece(63)); // a stand-in, emptied below
        }
        // Emptied only after the last tap; otherwise the next piece would drop into the gap.
        for (std::size_t slot : leftEmpty)
            ASSERT_EQ(board.takeBack(slot), 63);
        auto plan = board.planClip();
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->targetSlot, row.target);
        EXPECT_EQ(plan->piece, row.piece);
        EXPECT_EQ(plan->sourceSlot, row.sourceSlot);
        EXPECT_EQ(plan->emptiedTarget, row.emptiedTarget);
        board.applyClip(*plan);
        EXPECT_EQ(board.getSlotTags(), row.tagsAfter);
        EXPECT_TRUE(board.isClipped(row.target));
        // The clip made the slot's tag negative, and takeBack must refuse such a slot.
        EXPECT_EQ(board.takeBack(row.target), std::nullopt) << "the player cannot take a clipped letter back";
    }
}

TEST(QuestionBoardClip, ClipsOneAfterAnotherSolveTheBoardAndNothingIsLeftToClip)
{
    Board board = Board::makeNew("BALLOON", kAlphabet, 9, 21);
    // The L lands in slot 0, where B belongs, so no slot is right yet. The first clip has to put
    // it back, and all seven letters still need a clip of their own.
    ASSERT_TRUE(board.placePiece(pieceWith(board, "L")));
    for (int clip = 0; clip < 7; ++clip) {
        auto plan = board.planClip();
        ASSERT_TRUE(plan) << "clip " << clip;
        board.applyClip(*plan);
    }
    EXPECT_TRUE(board.isRight());
    // With each slot right there is no target, and planClip answers nullopt instead of a plan.
    EXPECT_EQ(board.planClip(), std::nullopt);
}

TEST(QuestionBoardBite, BitesEatWrongPiecesOnTheBoardOnlyThreeAtATime)
{
    Board board = Board::makeNew("CAT", kAlphabet, 1, 9);
    // A wrong letter standing in a slot is neither edible nor eaten, but it can still be bitten.
    ASSERT_TRUE(board.placePiece(53));
    EXPECT_TRUE(board.hasAnswerCanBite());
    // CAT leaves eleven wrong pieces, 53 to 63. Piece 53 stands in slot 0, so ten are left to eat.
    EXPECT_EQ(board.edibleWrongIndexes().size(), 10u);

    std::vector<int> all;
    // Three bites of three take nine of the ten, which leaves a single piece for the free bite
    // below.
    for (int round = 0; round < 3; ++round) {
        std::vector<int> eaten = board.bite(Board::BiteKind::Item);
        EXPECT_EQ(eaten.size(), 3u);
        all.insert(all.end(), eaten.begin(), eaten.end());
    }
    std::vector<int> last = board.bite(Board::BiteKind::Free, "http://friends/amy.png");
    EXPECT_EQ(last.size(), 1u) << "only one edible piece was left";
    all.insert(all.end(), last.begin(), last.end());
    for (int tag : all) {
        EXPECT_TRUE(board.isWrongPiece(tag)) << tag;
        EXPECT_NE(tag, 53);
        EXPECT_TRUE(board.isEaten(tag));
        EXPECT_EQ(board.placePiece(tag), std::nullopt) << "an eaten piece ignores taps";
    }
    // Sorted over all four bites, so a piece eaten twice would show up as neighbours.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(board.getBiteByItem().size(), 9u);
    EXPECT_EQ(board.getBiteByFree(), (std::vector<int32_t> { last[0] }));
    EXPECT_EQ(board.getHelperUrls(), (std::vector<std::string> { "http://friends/amy.png" }));
    // With nothing edible a bite returns an empty list and does not fail.
    EXPECT_TRUE(board.bite(Board::BiteKind::Item).empty());
    // This asks whether a wrong piece is left at all, in a slot or not. It can therefore be true
    // while a bite eats nothing, until the player takes that piece back.
    EXPECT_TRUE(board.hasAnswerCanBite()) << "the wrong letter in the slot";
    ASSERT_EQ(board.takeBack(0), 53);
    EXPECT_EQ(board.bite(Board::BiteKind::Item), (std::vector<int> { 53 }));
    EXPECT_FALSE(board.hasAnswerCanBite());
    EXPECT_TRUE(spellAnswer(board));
}

TEST(QuestionBoardBite, EveryEdiblePieceIsEatenFirstEquallyOften)
{
    // Counts, per tag, how often it is the first piece eaten. Question 1 keeps the wrong pieces on
    // 53 to 63 for each seed, which makes the tags comparable between boards.
    std::map<int, int> firstEaten;
    for (long seed = 1; seed <= 2200; ++seed) {
        Board board = Board::makeNew("CAT", kAlphabet, 1, seed);
        firstEaten[board.bite(Board::BiteKind::Item).front()]++;
    }
    // All eleven wrong pieces must come first at least once. An even choice gives about 2200 / 11
    // = 200 each, and the limits of 120 and 280 leave 80 either way for chance.
    ASSERT_EQ(firstEaten.size(), 11u);
    for (auto [tag, times] : firstEaten) {
        EXPECT_GT(times, 120) << tag;
        EXPECT_LT(times, 280) << tag;
    }
}

TEST(QuestionBoardMixed, AfterBitesAndClipsInAnyOrderTheBoardIsStillSolvable)
{
    // ABCDEFGHIJKLMN has no wrong pieces, so its bites find nothing to eat. MISSISSIPPI leaves
    // three, so the first bite may already take what is edible.
    const std::vector<std::string> answers = { "CAT", "ANNA", "HOTDOG", "ICECREAM", "ABCDEFGHIJKLMN", "MISSISSIPPI" };
    for (const std::string& answer : answers) {
        for (long seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(answer + " seed " + std::to_string(seed));
            Board board = Board::makeNew(answer, kAlphabet, 4, seed);
            // Some wrong and right taps first, then two bites and up to three clips interleaved.
            for (int tag = Board::kFirstPieceTag + static_cast<int>(seed % 5); tag <= Board::kLastPieceTag; tag += 3)
                (void)board.placePiece(tag);
            // The seed's parity sets the order. An odd seed bites on steps 1 and 3 and clips on 0,
            // 2 and 4; an even seed bites on 0 and 2 and clips on 1, 3 and 4. Without `step < 4`
            // an even seed would bite a third time on step 4. A clip is skipped when planClip has
            // nothing left to fix.
            for (int step = 0; step < 5; ++step) {
                if ((step + seed) % 2 == 0 && step < 4)
                    (void)board.bite(Board::BiteKind::Item);
                else if (auto plan = board.planClip())
                    board.applyClip(*plan);
            }
            for (int tag = Board::kFirstPieceTag; tag <= Board::kLastPieceTag; ++tag) {
                EXPECT_FALSE(!board.isWrongPiece(tag) && board.isEaten(tag)) << "right letter eaten: " << tag;
            }
            // spellAnswer leaves clipped slots alone and takes back the others, so it succeeds
            // only if the clips are right and the letters still needed are free on the board.
            EXPECT_TRUE(spellAnswer(board));
        }
    }
}

using QuestionBoardProgress = FreshProgress;

TEST_F(QuestionBoardProgress, ABoardComesBackWholeAfterARestart)
{
    Board board = Board::makeNew("HOTDOG", kAlphabet, 6, 17);
    ASSERT_TRUE(board.placePiece(pieceWith(board, "D")));
    ASSERT_TRUE(board.placePiece(pieceWith(board, "H")));
    (void)board.bite(Board::BiteKind::Item);
    // D and H went into slots 0 and 1, so slot 0 lacks its H and a plan must exist; that is why it
    // is dereferenced unchecked. The clip moves H from slot 1 to slot 0 and sends D back.
    board.applyClip(*board.planClip());
    (void)board.bite(Board::BiteKind::Free, "http://friends/ben.png");
    GameData* progress = GameData::shareInstance();
    // writeTo only fills the GameData object; the save after it is what the board reloaded below
    // depends on.
    board.writeTo(*progress);
    progress->saveGameDataToLocal();
    EXPECT_TRUE(progress->hasGameData());

    GameData* again = restart();
    auto restored = Board::fromProgress(*again, "HOTDOG");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->getCandidate(), board.getCandidate());
    EXPECT_EQ(restored->getIncorrectIndexes(), board.getIncorrectIndexes());
    EXPECT_EQ(restored->getSlotTags(), board.getSlotTags());
    EXPECT_EQ(restored->getBiteByItem(), board.getBiteByItem());
    EXPECT_EQ(restored->getBiteByFree(), board.getBiteByFree());
    EXPECT_EQ(restored->getHelperUrls(), board.getHelperUrls());
    // The clipped state lives in the sign of the slot tag, so it comes back only if negative
    // values survive saving.
    EXPECT_TRUE(restored->isClipped(0));
    EXPECT_EQ(Board::fromProgress(*again, "HOTDOGS"), std::nullopt) << "another answer's board";
}

TEST_F(QuestionBoardProgress, AStoredBoardThatDoesNotFitTheAnswerIsNotRestored)
{
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(GameData&);
    };
    // Each row breaks one rule. 5 ^ 128 decodes to tag 5, outside 50 to 63; index 14 lies past the
    // last piece, 13; tag 64 lies past 63. Two slots holding 50 would use one piece twice.
    const std::vector<Row> rows = {
        { "thirteen pieces", [](GameData& data) { data.candidate.pop_back(); } },
        { "a slot too many", [](GameData& data) { data.answerButtontTagList.push_back(0); } },
        { "a slot tag naming no piece", [](GameData& data) { data.answerButtontTagList[0] = 5 ^ 128; } },
        { "one piece in two slots",
          [](GameData& data) { data.answerButtontTagList[1] = data.answerButtontTagList[0] = 50 ^ 128; } },
        { "a wrong index past the board", [](GameData& data) { data.inCorrectWordIndexList.push_back(14); } },
        { "an eaten tag naming no piece", [](GameData& data) { data.biteByItemIndexList.push_back(64); } },
        { "no answer stored", [](GameData& data) { data.answer.clear(); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameData* progress = GameData::shareInstance();
        // Written anew for each row, because all rows share one GameData and the previous row's
        // damage is still in it.
        Board::makeNew("CAT", kAlphabet, 2, 1).writeTo(*progress);
        // Shows that the board restores before it is spoiled, so the refusal below comes from that
        // one change.
        ASSERT_TRUE(Board::fromProgress(*progress, "CAT").has_value());
        row.spoil(*progress);
        EXPECT_EQ(Board::fromProgress(*progress, "CAT"), std::nullopt);
    }
}

TEST_F(QuestionBoardProgress, AnUntouchedBoardWithNoStoredSlotsRestoresEmpty)
{
    GameData* progress = GameData::shareInstance();
    Board::makeNew("CAT", kAlphabet, 2, 1).writeTo(*progress);
    // An empty slot list is the one wrong length that is accepted: it reads as three empty slots,
    // while a list with one slot too many is refused.
    progress->answerButtontTagList.clear();
    auto restored = Board::fromProgress(*progress, "CAT");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->getSlotTags(), (std::vector<int32_t> { 0, 0, 0 }));
    EXPECT_FALSE(progress->hasGameData());
}

} // namespace
