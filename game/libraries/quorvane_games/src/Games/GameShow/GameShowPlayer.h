#pragma once
// A player of the show: the shell's player with the playing piece on the player's track and the board
// sectors the player has won. Main thread only.
#include "Games/GameShow/GameShowCommon.h"
#include "QuorvanePlayer.h"

class GameShowPlayingPiece;

class GameShowPlayer : public QuorvanePlayer {
public:
    // Sectors won start at 0.
    void Init(EPlayerType type, s32 controller, NetworkPlayer* networkPlayer) override;
    void DeInit() { mpPlayingPiece = nullptr; }
    void Update() { UpdateInput(); }
    void SetPlayingPiece(GameShowPlayingPiece* piece) { mpPlayingPiece = piece; }
    // Normal without a piece.
    eBoardNodeType GetBoardNodeType() const;
    void RevealBoardNode();

    GameShowPlayingPiece* mpPlayingPiece = nullptr;
    s32 mNumBoardSectorsWon = 0;
};
