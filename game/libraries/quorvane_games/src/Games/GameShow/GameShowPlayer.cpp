/*
 * Passes board-node queries and reveals on to the player's playing piece; without a piece the node
 * counts as normal and a reveal does nothing.
 */
#include "Games/GameShow/GameShowPlayer.h"

#include "Games/GameShow/GameShowPlayingPiece.h"

void GameShowPlayer::Init(EPlayerType type, s32 controller, NetworkPlayer* networkPlayer) {
    QuorvanePlayer::Init(type, controller, networkPlayer);
    mNumBoardSectorsWon = 0;
}

eBoardNodeType GameShowPlayer::GetBoardNodeType() const {
    return mpPlayingPiece != nullptr ? mpPlayingPiece->GetBoardNodeType() : eBNT_Normal;
}

void GameShowPlayer::RevealBoardNode() {
    if (mpPlayingPiece != nullptr) {
        mpPlayingPiece->RevealBoardNode();
    }
}
