// Every question of the sample question set (chapters 1 to 5, as the packs deliver them) on many
// boards: the pieces hold the answer's letters whatever the pool draws, the slots follow the
// answer's rows, and after two bites and three clips in any order the board is still solvable.
// Needs the sample set built (scripts/build-content); skips without it.
#include "BoardPlay.h"

#include "model/Question.h"
#include "scenes/game/QuestionBoard.h"

#include "stage/FileUtils.h"
#include "stage/JsonTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path sampleContent()
{
    return std::filesystem::path(BONBRIX_SOURCE_DIR) / "content" / "build";
}

TEST(SampleContentBoard, EveryQuestionOfEveryChapterStaysSolvableAfterBitesAndClips)
{
    if (!std::filesystem::exists(sampleContent() / "packs.json"))
        GTEST_FAIL() << "the sample question set is not built: run scripts/build-content (scripts/test does)";
    const auto folder = std::filesystem::temp_directory_path() / ("bonbrix-sample-board-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    stage::FileUtils::getInstance()->setSearchPaths({ folder.string() + "/" });

    int questions = 0;
    int twoRows = 0;
    for (int chapter = 1; chapter <= 5; ++chapter) {
        const std::string pack = (sampleContent() / "packs" / ("q" + std::to_string(chapter) + ".zip")).string();
        ASSERT_EQ(std::system(("unzip -q -o '" + pack + "' -d '" + folder.string() + "'").c_str()), 0) << pack;
        stage::JsonTree tree;
        ASSERT_TRUE(Question::readQuestionFile("q" + std::to_string(chapter), tree));
        ASSERT_TRUE(tree.isValid());
        const std::string pool(tree.root().get("randomEnglish").getString().value_or(""));
        stage::JsonItem list = tree.root().get("questions");
        ASSERT_EQ(list.size(), 40u) << "chapter " << chapter;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::string stored = QuestionBoard::questionMember(list.at(k), 1);
            const std::string answer = QuestionBoard::stripAnswer(stored);
            SCOPED_TRACE("chapter " + std::to_string(chapter) + " question " + std::to_string(k) + " " + stored);
            ++questions;
            QuestionBoard::SlotLayout layout = QuestionBoard::slotLayout(stored);
            ASSERT_EQ(layout.slots.size(), answer.size());
            twoRows += layout.twoLines() ? 1 : 0;
            for (long seed = 1; seed <= 12; ++seed) {
                QuestionBoard board
                    = QuestionBoard::makeNew(answer, pool, static_cast<int>(k) + 2, seed * 7919 + chapter);
                ASSERT_TRUE(boardplay::spellAnswer(board)) << "seed " << seed;
                board = QuestionBoard::makeNew(answer, pool, static_cast<int>(k) + 2, seed * 7919 + chapter);
                // A few taps, right and wrong, then two bites and three clips in turns.
                for (int tag = QuestionBoard::kFirstPieceTag + static_cast<int>(seed % 4);
                     tag <= QuestionBoard::kLastPieceTag; tag += 4)
                    (void)board.placePiece(tag);
                for (int step = 0; step < 5; ++step) {
                    if (step % 2 == 0 && step < 4) {
                        (void)board.bite(QuestionBoard::BiteKind::Item);
                    } else if (auto plan = board.planClip()) {
                        board.applyClip(*plan);
                    }
                }
                for (int tag = QuestionBoard::kFirstPieceTag; tag <= QuestionBoard::kLastPieceTag; ++tag)
                    ASSERT_FALSE(board.isEaten(tag) && !board.isWrongPiece(tag))
                        << "a right letter eaten, seed " << seed;
                ASSERT_TRUE(boardplay::spellAnswer(board)) << "after bites and clips, seed " << seed;
            }
        }
    }
    EXPECT_EQ(questions, 200);
    EXPECT_GT(twoRows, 0) << "the set has two-row answers";
    std::filesystem::remove_all(folder);
}

} // namespace
