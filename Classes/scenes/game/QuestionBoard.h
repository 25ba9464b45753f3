#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GameData;
namespace stage {
class JsonItem;
}

// The rules of the question board, apart from its nodes: which character lies on each of the
// fourteen pieces, which pieces are wrong, what each answer slot holds and which pieces have been
// eaten. The board's layer shows this state and asks it what a tap, a clip or a bite does; the
// state is what the progress store keeps, so a board left half-way comes back the same.
//
// Tags: the piece at candidate index k has tag 50 + k; a slot's tag is 0 when empty, the piece's
// tag XOR 128 when the player put the piece there, and the negative of that when the clip did.
//
// Characters are UTF-8 characters; the answer is compared byte for byte. Main thread only.
class QuestionBoard {
public:
    static constexpr int kPieceCount = 14;
    static constexpr int kPiecesPerRow = 7;
    static constexpr int kFirstPieceTag = 50;
    static constexpr int kLastPieceTag = kFirstPieceTag + kPieceCount - 1;
    static constexpr int kSlotTagBit = 128;
    static constexpr int kBiteSize = 3;

    static constexpr int pieceTag(int index) { return kFirstPieceTag + index; }
    static constexpr int pieceIndex(int tag) { return tag - kFirstPieceTag; }
    static constexpr bool isPieceTag(int tag) { return tag >= kFirstPieceTag && tag <= kLastPieceTag; }
    static constexpr int playerSlotTag(int piece) { return piece ^ kSlotTagBit; }
    static constexpr int clipSlotTag(int piece) { return -(piece ^ kSlotTagBit); }
    // The piece standing in a filled slot; 0 for an empty slot.
    static constexpr int pieceOfSlotTag(int slotTag)
    {
        return slotTag == 0 ? 0 : (slotTag < 0 ? -slotTag : slotTag) ^ kSlotTagBit;
    }

    // A text member of a question object, read by position (0 the picture number, 1 the stored
    // answer, 3 the category); a question written as an array is read by index the same way.
    // Empty text when there is no such text member.
    static std::string questionMember(const stage::JsonItem& question, std::size_t position);

    // The answer as the player enters it: the stored answer without its "_" word gaps and its
    // "=" line break.
    static std::string stripAnswer(std::string_view storedAnswer);

    // Where the slots stand: the stored answer split at its first "=" into two lines. Every
    // character of the two lines, in order, is one place; a "_" is an empty place of one slot's
    // width (as is a second "="), every other character a slot. The line lengths count bytes (the answers are
    // single-byte letters).
    struct SlotPlace {
        std::size_t line = 0; // 0 upper (or only) line, 1 lower line
        std::size_t column = 0; // place within its line
    };
    struct SlotLayout {
        std::string firstLine;
        std::string secondLine;
        std::vector<SlotPlace> slots; // one per answer character, in answer order
        bool twoLines() const { return !secondLine.empty(); }
    };
    static SlotLayout slotLayout(std::string_view storedAnswer);

    // A new board for the stripped answer: the answer's characters first, then 14 minus their
    // number wrong characters drawn with lrand48 from the pool (the generator seeded with `seed`
    // through srand48), each one not yet on the board; then, unless this is question 1, every
    // piece shuffled. The answer must hold at most 14 characters.
    //
    // A pool without enough characters that are not already on the board cannot fill the board
    // by drawing: once a bounded number of draws has found nothing new, the first unused
    // character of the pool and then of A to Z is taken, and failing that the pool's own first
    // character, so a board is always made and always holds the answer.
    static QuestionBoard makeNew(const std::string& strippedAnswer, const std::string& pool, int questionNumber,
                                 long seed);

    // The board kept in the progress store for this stripped answer. Nothing when the store
    // holds another answer's board, or a board that does not fit this one: not 14 pieces, a
    // piece index or tag that names no piece, a piece in two slots, a wrong list or slot list
    // that does not match the answer. The caller then makes a new board.
    static std::optional<QuestionBoard> fromProgress(const GameData& progress, const std::string& strippedAnswer);
    // Writes the board into the progress store's fields (not saved to disk).
    void writeTo(GameData& progress) const;

    const std::string& getAnswer() const { return answer; }
    const std::vector<std::string>& answerCharacters() const { return answerChars; }
    std::size_t slotCount() const { return slotTags.size(); }
    const std::vector<std::string>& getCandidate() const { return candidate; }
    const std::vector<int32_t>& getIncorrectIndexes() const { return incorrectIndexes; }
    const std::vector<int32_t>& getSlotTags() const { return slotTags; }
    const std::vector<int32_t>& getBiteByItem() const { return biteByItem; }
    const std::vector<int32_t>& getBiteByFree() const { return biteByFree; }
    const std::vector<std::string>& getHelperUrls() const { return helperUrls; }

    // The character on a piece ("" for a tag that is no piece).
    std::string pieceCharacter(int tag) const;
    // The piece stands in a slot (and so is not shown on the board).
    bool isInSlot(int tag) const;
    // The piece was eaten by a bite, bought or free.
    bool isEaten(int tag) const;
    // The piece is one of the wrong characters.
    bool isWrongPiece(int tag) const;
    // The character standing in a slot; "" when the slot is empty.
    std::string slotCharacter(std::size_t slot) const;
    bool isClipped(std::size_t slot) const { return slot < slotTags.size() && slotTags[slot] < 0; }
    std::size_t filledCount() const;
    bool isFull() const { return filledCount() == slotTags.size(); }
    // The slots' characters in slot order.
    std::string playerAnswer() const;
    bool isRight() const { return isFull() && playerAnswer() == answer; }

    // A tap on a piece: it goes into the first empty slot. Returns that slot, or nothing when
    // every slot is filled or the piece is not on the board (eaten, already in a slot, no piece).
    std::optional<std::size_t> placePiece(int tag);
    // A tap on a filled slot: its piece goes back. Returns the piece, or nothing for an empty
    // slot. `clipped` says whether a clipped letter may be taken back: the clip empties slots
    // that hold the letter it needs elsewhere; the player cannot.
    enum class TakeClipped { No, Yes };
    std::optional<int> takeBack(std::size_t slot, TakeClipped clipped = TakeClipped::No);

    // What a clip does: the first slot that is empty or holds a letter other than the answer's
    // there receives the answer's letter. A wrong letter in it goes back first; the letter comes
    // from a later slot that holds it where another letter belongs (that slot is emptied), or
    // else from the first piece in tag order on the board that shows it.
    struct ClipPlan {
        std::size_t targetSlot = 0;
        int piece = 0; // the piece the claw carries
        std::optional<std::size_t> emptiedTarget; // the target's wrong letter went back (its piece)
        std::optional<std::size_t> sourceSlot; // the slot the piece was taken out of
    };
    // Nothing when no slot needs a letter (the board is right) or no piece shows it.
    std::optional<ClipPlan> planClip() const;
    // Carries out a plan made on this state: the emptied slots are emptied and the piece put into
    // the target slot as a clipped letter.
    void applyClip(const ClipPlan& plan);

    // Some wrong piece is still uneaten, on the board or standing in a slot.
    bool hasAnswerCanBite() const;
    // The wrong pieces a bite can eat: uneaten and on the board, as candidate indexes in the
    // stored list's order.
    std::vector<int32_t> edibleWrongIndexes() const;
    enum class BiteKind { Item, Free };
    // Eats up to three of the edible wrong pieces, chosen by a uniform shuffle drawn with
    // lrand48; returns their tags in eating order (fewer than three when fewer were edible). A
    // free bite records `helperUrl` beside each eaten piece.
    std::vector<int> bite(BiteKind kind, const std::string& helperUrl = {});

    // The letters of two pieces change places; a piece stays wrong or right with the letter it
    // now carries. Nothing for a tag that is no piece.
    void exchangePieces(int tagA, int tagB);
    // The piece is taken off the wrong list, so that no bite eats it (it stays on the board).
    void spareFromBite(int tag);

private:
    QuestionBoard() = default;
    void setAnswer(const std::string& strippedAnswer);
    // Slot indexes of a piece's slot; nothing when it stands in none.
    std::optional<std::size_t> slotOfPiece(int tag) const;

    std::string answer;
    std::vector<std::string> answerChars;
    std::vector<std::string> candidate;
    std::vector<int32_t> incorrectIndexes;
    std::vector<int32_t> slotTags;
    std::vector<int32_t> biteByItem;
    std::vector<int32_t> biteByFree;
    std::vector<std::string> helperUrls;
};
