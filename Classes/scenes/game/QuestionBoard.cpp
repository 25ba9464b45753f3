/*
 * Keeps the state of one question: the letters on the pieces, which of them are wrong, what lies
 * in each answer slot and what has been eaten. A board comes from makeNew, which fills it from a
 * seed, or from fromProgress, which accepts a saved one only if it is consistent; writeTo stores
 * the same fields. Moves then change the slot tags, where 0 is an empty slot and a negative tag a
 * clipped piece. Wrong pieces are listed by index but bites by tag, so the two must be converted
 * with pieceIndex and pieceTag.
 */
#include "scenes/game/QuestionBoard.h"

#include "model/GameData.h"

#include "stage/JsonTree.h"
#include "Utils/StringUtils.h"

#include <algorithm>
#include <cstdlib>

namespace {

// How many draws may find only characters already on the board before the fill stops drawing.
constexpr int kMaxFruitlessDraws = 1000;

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

bool contains(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// An unsigned draw below `bound` (> 0), as the board has always drawn: lrand48 modulo the bound.
std::size_t draw(std::size_t bound)
{
    // lrand48 never returns a negative number, so the cast keeps its value; a draw of 100 with a
    // bound of 27 gives 19.
    return static_cast<std::size_t>(static_cast<unsigned long>(lrand48()) % bound);
}

// Walks from the end and swaps each item with one at or before it, so every order can occur. Lists
// of zero or one item use no draw, which leaves the random sequence where it was.
template <typename T>
void shuffle(std::vector<T>& items)
{
    for (std::size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[draw(i)]);
}

// A character for the board that is not on it yet, when the draw from the pool found none.
std::string fallbackCharacter(const std::vector<std::string>& pool, const std::vector<std::string>& onBoard)
{
    // The order of preference is an unused pool character, then an unused letter from A to Z, and
    // only then a repeated one, so the fill always gets something to place.
    for (const std::string& character : pool) {
        if (!character.empty() && !contains(onBoard, character))
            return character;
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string character(1, letter);
        if (!contains(onBoard, character))
            return character;
    }
    return pool.empty() ? std::string("A") : pool.front();
}

} // namespace

// Reads by position from an array as well as from an object, where the order of the members
// counts. A value that is not a string gives an empty text.
std::string QuestionBoard::questionMember(const stage::JsonItem& question, std::size_t position)
{
    stage::JsonItem member = question.isArray() ? question.at(position) : question.memberValue(position);
    return std::string(member.getString().value_or(""));
}

// Going byte by byte is fine for UTF-8, since the bytes of a multi-byte character are never equal
// to these two ASCII marks. "AB_C=DE" becomes "ABCDE".
std::string QuestionBoard::stripAnswer(std::string_view storedAnswer)
{
    std::string stripped;
    for (char c : storedAnswer) {
        if (c != '_' && c != '=')
            stripped.push_back(c);
    }
    return stripped;
}

// Turns the stored answer into slot places, with columns counted in characters and gaps included.
// "AB_C=DE" gives columns 0, 1 and 3 on the first line and 0 and 1 on the second: five slots for
// the five letters of the stripped answer.
QuestionBoard::SlotLayout QuestionBoard::slotLayout(std::string_view storedAnswer)
{
    SlotLayout layout;
    std::size_t lineBreak = storedAnswer.find('=');
    // Without a "=" the position is npos and substr takes the whole text, so the second line stays
    // empty.
    layout.firstLine = std::string(storedAnswer.substr(0, lineBreak));
    if (lineBreak != std::string_view::npos)
        layout.secondLine = std::string(storedAnswer.substr(lineBreak + 1));
    const std::string* lines[] = { &layout.firstLine, &layout.secondLine };
    for (std::size_t line = 0; line < 2; ++line) {
        std::vector<std::string> characters = getUTF8WordVector(*lines[line]);
        for (std::size_t column = 0; column < characters.size(); ++column) {
            // A further "=" (content allows one) holds a place like a gap, so that there is one
            // slot per character of the stripped answer.
            if (characters[column] != "_" && characters[column] != "=")
                layout.slots.push_back({ line, column });
        }
    }
    return layout;
}

// Sets both forms together. Slots are counted by answerChars, which holds whole characters, not by
// the byte length of the text.
void QuestionBoard::setAnswer(const std::string& strippedAnswer)
{
    answer = strippedAnswer;
    answerChars = getUTF8WordVector(strippedAnswer);
}

// The same answer, pool, question number and seed give the same board, because every draw follows
// from srand48. That generator is shared by the process, so the call also restarts it for other
// users of lrand48.
QuestionBoard QuestionBoard::makeNew(const std::string& strippedAnswer, const std::string& pool, int questionNumber,
                                     long seed)
{
    QuestionBoard board;
    board.setAnswer(strippedAnswer);
    board.candidate = board.answerChars;
    board.slotTags.assign(board.answerChars.size(), 0);

    const std::vector<std::string> poolChars = getUTF8WordVector(pool);
    // An answer with more characters than there are pieces would make this negative; the limit of
    // 0 then adds no wrong letters.
    const int wrongCount = std::max(0, kPieceCount - static_cast<int>(board.answerChars.size()));
    std::vector<std::string> wrongChars;
    srand48(seed);
    for (int i = 0; i < wrongCount; ++i) {
        std::string character;
        bool found = false;
        for (int attempt = 0; attempt < kMaxFruitlessDraws && !poolChars.empty(); ++attempt) {
            character = poolChars[draw(poolChars.size())];
            // candidate already holds the answer and the wrong letters drawn so far, so an
            // accepted letter is neither part of the answer nor a repeat.
            if (!contains(board.candidate, character)) {
                found = true;
                break;
            }
        }
        if (!found)
            character = fallbackCharacter(poolChars, board.candidate);
        board.candidate.push_back(character);
        wrongChars.push_back(character);
    }
    if (questionNumber != 1)
        shuffle(board.candidate);
    // The shuffle has moved the letters, so the places of the wrong ones are looked up again. If a
    // letter was added twice, the check on known indexes makes the second search pass the first
    // place and take the next.
    for (const std::string& character : wrongChars) {
        for (std::size_t k = 0; k < board.candidate.size(); ++k) {
            auto index = static_cast<int32_t>(k);
            if (board.candidate[k] == character && !contains(board.incorrectIndexes, index)) {
                board.incorrectIndexes.push_back(index);
                break;
            }
        }
    }
    return board;
}

// Rebuilds a board from the saved profile, or returns nothing if any part does not fit, so that
// the caller can make a new one. The saved answer must equal the current one, which also rejects
// progress that belongs to a different question.
std::optional<QuestionBoard> QuestionBoard::fromProgress(const GameData& progress, const std::string& strippedAnswer)
{
    if (progress.answer.empty() || progress.answer != strippedAnswer)
        return std::nullopt;
    QuestionBoard board;
    board.setAnswer(strippedAnswer);
    if (progress.candidate.size() != static_cast<std::size_t>(kPieceCount))
        return std::nullopt;
    board.candidate = progress.candidate;

    for (int32_t index : progress.inCorrectWordIndexList) {
        if (index < 0 || index >= kPieceCount || contains(board.incorrectIndexes, index))
            return std::nullopt;
        board.incorrectIndexes.push_back(index);
    }
    // An empty list means that nothing was placed and gives all slots empty; otherwise there must
    // be one tag per slot, as the other methods index answerChars and slotTags with the same
    // number.
    const std::size_t slots = board.answerChars.size();
    if (progress.answerButtontTagList.empty())
        board.slotTags.assign(slots, 0);
    else if (progress.answerButtontTagList.size() == slots)
        board.slotTags = progress.answerButtontTagList;
    else
        return std::nullopt;
    // A piece can lie in one slot only. The tag is reduced to its piece first, so a piece placed
    // by the player and the same piece clipped count as a repeat too.
    std::vector<int32_t> placed;
    for (int32_t tag : board.slotTags) {
        if (tag == 0)
            continue;
        int piece = pieceOfSlotTag(tag);
        if (!isPieceTag(piece) || contains(placed, piece))
            return std::nullopt;
        placed.push_back(piece);
    }
    for (int32_t tag : progress.biteByItemIndexList) {
        if (!isPieceTag(tag))
            return std::nullopt;
    }
    for (int32_t tag : progress.biteByFreeIndexList) {
        if (!isPieceTag(tag))
            return std::nullopt;
    }
    board.biteByItem = progress.biteByItemIndexList;
    board.biteByFree = progress.biteByFreeIndexList;
    board.helperUrls = progress.totalHelperUrlList;
    return board;
}

void QuestionBoard::writeTo(GameData& progress) const
{
    progress.answer = answer;
    progress.candidate = candidate;
    progress.inCorrectWordIndexList = incorrectIndexes;
    progress.answerButtontTagList = slotTags;
    progress.biteByItemIndexList = biteByItem;
    progress.biteByFreeIndexList = biteByFree;
    progress.totalHelperUrlList = helperUrls;
}

std::string QuestionBoard::pieceCharacter(int tag) const
{
    if (!isPieceTag(tag) || static_cast<std::size_t>(pieceIndex(tag)) >= candidate.size())
        return {};
    return candidate[static_cast<std::size_t>(pieceIndex(tag))];
}

// Empty slots are skipped before their tag is decoded, as 0 stands for no piece. Placed and
// clipped pieces are both found.
std::optional<std::size_t> QuestionBoard::slotOfPiece(int tag) const
{
    for (std::size_t slot = 0; slot < slotTags.size(); ++slot) {
        if (slotTags[slot] != 0 && pieceOfSlotTag(slotTags[slot]) == tag)
            return slot;
    }
    return std::nullopt;
}

bool QuestionBoard::isInSlot(int tag) const
{
    return slotOfPiece(tag).has_value();
}

bool QuestionBoard::isEaten(int tag) const
{
    return contains(biteByItem, tag) || contains(biteByFree, tag);
}

bool QuestionBoard::isWrongPiece(int tag) const
{
    return isPieceTag(tag) && contains(incorrectIndexes, pieceIndex(tag));
}

// An empty slot and one out of range both give an empty text, which planClip reads as a slot not
// yet right.
std::string QuestionBoard::slotCharacter(std::size_t slot) const
{
    if (slot >= slotTags.size() || slotTags[slot] == 0)
        return {};
    return pieceCharacter(pieceOfSlotTag(slotTags[slot]));
}

std::size_t QuestionBoard::filledCount() const
{
    return static_cast<std::size_t>(
        std::count_if(slotTags.begin(), slotTags.end(), [](int32_t tag) { return tag != 0; }));
}

// Empty slots add nothing, so C, nothing, T reads "CT". Use filledCount to learn whether the row
// is complete.
std::string QuestionBoard::playerAnswer() const
{
    std::string text;
    for (std::size_t slot = 0; slot < slotTags.size(); ++slot)
        text += slotCharacter(slot);
    return text;
}

// Takes the leftmost empty slot, so a slot freed by takeBack is filled before those to its right.
// Nothing changes if the piece is eaten or already placed, or if the row is full.
std::optional<std::size_t> QuestionBoard::placePiece(int tag)
{
    if (!isPieceTag(tag) || isEaten(tag) || isInSlot(tag))
        return std::nullopt;
    for (std::size_t slot = 0; slot < slotTags.size(); ++slot) {
        if (slotTags[slot] == 0) {
            slotTags[slot] = playerSlotTag(tag);
            return slot;
        }
    }
    return std::nullopt;
}

std::optional<int> QuestionBoard::takeBack(std::size_t slot, TakeClipped clipped)
{
    if (slot >= slotTags.size() || slotTags[slot] == 0)
        return std::nullopt;
    // A negative tag marks a letter set by the clip, which stays in place unless the caller
    // explicitly asks for it.
    if (slotTags[slot] < 0 && clipped == TakeClipped::No)
        return std::nullopt;
    int piece = pieceOfSlotTag(slotTags[slot]);
    slotTags[slot] = 0;
    return piece;
}

// Only plans; applyClip makes the change. The target is the first slot that is empty or wrong.
// With the answer CAT and C, T, A placed, the target is slot 1, its T is to be removed and the A
// comes from slot 2. There is no plan if every slot is right or no usable piece has the letter.
std::optional<QuestionBoard::ClipPlan> QuestionBoard::planClip() const
{
    ClipPlan plan;
    bool found = false;
    for (std::size_t slot = 0; slot < slotTags.size(); ++slot) {
        std::string there = slotCharacter(slot);
        if (there.empty() || there != answerChars[slot]) {
            plan.targetSlot = slot;
            found = true;
            break;
        }
    }
    if (!found)
        return std::nullopt;
    const std::string& needed = answerChars[plan.targetSlot];
    if (slotTags[plan.targetSlot] != 0)
        plan.emptiedTarget = plan.targetSlot;
    // Slots before the target are already right. A later slot gives up its letter only if it is
    // wrong there, so a correct second copy of the same letter is not disturbed.
    for (std::size_t slot = plan.targetSlot + 1; slot < slotTags.size(); ++slot) {
        if (slotCharacter(slot) == needed && answerChars[slot] != needed) {
            plan.sourceSlot = slot;
            plan.piece = pieceOfSlotTag(slotTags[slot]);
            return plan;
        }
    }
    for (int tag = kFirstPieceTag; tag <= kLastPieceTag; ++tag) {
        if (!isInSlot(tag) && !isEaten(tag) && pieceCharacter(tag) == needed) {
            plan.piece = tag;
            return plan;
        }
    }
    return std::nullopt;
}

// The slots are emptied before the target is written, because emptiedTarget is the target itself
// and would otherwise erase the new tag. In the CAT example slot 1 ends with the clipped A and
// slot 2 empty.
void QuestionBoard::applyClip(const ClipPlan& plan)
{
    if (plan.emptiedTarget)
        slotTags[*plan.emptiedTarget] = 0;
    if (plan.sourceSlot)
        slotTags[*plan.sourceSlot] = 0;
    slotTags[plan.targetSlot] = clipSlotTag(plan.piece);
}

// Wrong pieces lying in a slot count here, while edibleWrongIndexes leaves them out, so this can
// be true when a bite would find nothing to eat.
bool QuestionBoard::hasAnswerCanBite() const
{
    return std::any_of(incorrectIndexes.begin(), incorrectIndexes.end(),
                       [this](int32_t index) { return !isEaten(pieceTag(index)); });
}

std::vector<int32_t> QuestionBoard::edibleWrongIndexes() const
{
    std::vector<int32_t> edible;
    for (int32_t index : incorrectIndexes) {
        int tag = pieceTag(index);
        if (!isEaten(tag) && !isInSlot(tag))
            edible.push_back(index);
    }
    return edible;
}

// Eats up to kBiteSize random wrong pieces, fewer if fewer are left, and returns their tags. A
// free bite adds the helper's URL once for each piece, so those entries are appended in step with
// biteByFree.
std::vector<int> QuestionBoard::bite(BiteKind kind, const std::string& helperUrl)
{
    std::vector<int32_t> edible = edibleWrongIndexes();
    shuffle(edible);
    std::vector<int> eaten;
    for (std::size_t i = 0; i < edible.size() && eaten.size() < static_cast<std::size_t>(kBiteSize); ++i) {
        int tag = pieceTag(edible[i]);
        if (kind == BiteKind::Item) {
            biteByItem.push_back(tag);
        } else {
            biteByFree.push_back(tag);
            helperUrls.push_back(helperUrl);
        }
        eaten.push_back(tag);
    }
    return eaten;
}

// Swaps letters, not tags: slots and bites keep referring to the same places. Without 27 or
// whatever full count kPieceCount asks for, or with an invalid tag, nothing happens.
void QuestionBoard::exchangePieces(int tagA, int tagB)
{
    if (!isPieceTag(tagA) || !isPieceTag(tagB) || candidate.size() != static_cast<std::size_t>(kPieceCount))
        return;
    const int32_t a = pieceIndex(tagA);
    const int32_t b = pieceIndex(tagB);
    std::swap(candidate[static_cast<std::size_t>(a)], candidate[static_cast<std::size_t>(b)]);
    // Being wrong follows the letter. If index 5 is wrong and 14 is not, the entry 5 becomes 14;
    // if both are listed they trade places, and the else keeps an entry from being changed back.
    for (int32_t& index : incorrectIndexes) {
        if (index == a)
            index = b;
        else if (index == b)
            index = a;
    }
}

// Removes the piece from the list of wrong ones, so bite cannot choose it and isWrongPiece no
// longer reports it. Its letter stays on the board and can still be placed; a tag that is not
// listed changes nothing.
void QuestionBoard::spareFromBite(int tag)
{
    const int32_t index = pieceIndex(tag);
    incorrectIndexes.erase(std::remove(incorrectIndexes.begin(), incorrectIndexes.end(), index),
                           incorrectIndexes.end());
}
