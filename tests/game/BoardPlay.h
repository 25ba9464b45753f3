#pragma once

#include "scenes/game/QuestionBoard.h"

namespace boardplay {

// The player spells the answer: every slot not clipped is emptied, then each slot in turn gets a
// piece on the board that carries its letter. True when the board is then right.
inline bool spellAnswer(QuestionBoard& board)
{
    for (std::size_t slot = 0; slot < board.slotCount(); ++slot) {
        if (!board.isClipped(slot))
            (void)board.takeBack(slot);
    }
    for (std::size_t slot = 0; slot < board.slotCount(); ++slot) {
        if (board.isClipped(slot))
            continue;
        const std::string& needed = board.answerCharacters()[slot];
        int piece = 0;
        for (int tag = QuestionBoard::kFirstPieceTag; tag <= QuestionBoard::kLastPieceTag && !piece; ++tag) {
            if (!board.isInSlot(tag) && !board.isEaten(tag) && board.pieceCharacter(tag) == needed)
                piece = tag;
        }
        if (!piece || board.placePiece(piece) != slot)
            return false;
    }
    return board.isRight();
}

} // namespace boardplay
