#pragma once
// A player's playing piece: the model entity "PlayingPiece<index + 1>" on the player's own track. It hops
// forwards node by node to its destination at 16 world units a second along the chords, 8 units high at
// the middle of a hop, lighting each node (with its sound) as it passes the node's middle; a short
// animation lifts it in three bounces over 2 s. Without its entity it still moves; only the posing is
// skipped. Main thread only.
#include "Games/GameShow/GameShowCommon.h"
#include "Maths/cMatrix.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"

class GameShowBoard;

class GameShowPlayingPiece {
public:
    static constexpr f32 kModelScale = 4.0f;
    static constexpr f32 kHopSecondsPerUnit = 0.0625f;
    static constexpr f32 kHopHeight = 8.0f;
    static constexpr f32 kAnimationSeconds = 2.0f;

    enum eModelType : s32 { eMT_Invalid = -1, eMT_AnimatedHybrid = 0, eMT_PlayersPlatformAvatar = 1 };
    enum eAnimation : s32 {
        eA_Idling = 0,
        eA_Walking = 1,
        eA_Clap = 2,
        eA_Wave = 3,
        eA_Win = 4,
        eA_Lose = 5,
        eA_LookingRight = 6,
        eA_TrophyWinner = 7,
        eA_NumAnimations = 8,
    };

    class State {
    public:
        virtual void Enter(GameShowPlayingPiece*) {}
        virtual void Update(GameShowPlayingPiece*) {}
        virtual void Exit(GameShowPlayingPiece*) {}
    };
    class PlayingGameShowState : public State {};
    // On the podium the piece stands still.
    class ShowingGameShowResultsState : public State {
    public:
        void Enter(GameShowPlayingPiece* piece) override;
        s32 mState = 0;
        s32 mResultIndex = 0;
        bool mTrophyOwner = false;
        GameTimer mAnimationTimer;
        HybridRef mTrophyHybrid;
    };

    GameShowPlayingPiece() = default;
    GameShowPlayingPiece(const GameShowPlayingPiece&) = delete;
    GameShowPlayingPiece& operator=(const GameShowPlayingPiece&) = delete;

    static bool ArePlatformAvatarsAvailable() { return true; }
    // A piece never shows a platform avatar: releases the model and answers false.
    bool SetModelToPlayersPlatformAvatar(s32 index);
    void SetModelToAnimatedHybrid(s32 index);
    void AttachToIconAvatar(s32) {}
    void DetachFromIconAvatars() {}

    void PlacePieceOnBoard(GameShowBoard* board, s32 track, s32 node);
    // Forwards only; the same node changes nothing.
    void MoveToNode(s32 node);
    void TeleportToNode(s32 node);
    void SetVisible(bool visible);
    void PlayAnimation(eAnimation animation);
    eAnimation GetCurAnimation() const;
    eBoardNodeType GetBoardNodeType() const;
    void RevealBoardNode();
    void MoveToPodium(const cVector& position, s32 resultIndex, bool trophyOwner);
    // Only for an animated model with its entity; false (out untouched) otherwise.
    bool GetModelPosition(cVector& out) const;
    bool GetModelWorldMtx(cMatrix& out) const;
    void SetModelPositionAndRotationY(const cVector& position, f32 heading);
    void ReleaseModelAssets();
    void Update();
    void DeInit();

    bool IsMoving() const { return mCurNodeIdx != mDestinationNodeIdx; }

    HybridRef mHybridRef;
    eModelType mModelType = eMT_Invalid;
    GameShowBoard* mpBoard = nullptr;
    s32 mBoardTrackIdx = 0;
    s32 mCurNodeIdx = 0;
    s32 mDestinationNodeIdx = 0;
    f32 mCurHopTime = 0.0f;
    bool mbVisible = false;
    bool mbFaceBackwards = false;
    eAnimation mAnimatedHybridCurAnimation = eA_Idling;
    GameTimer mAnimatedHybridAnimationTimer;
    PlayingGameShowState mPlayingGameShowState;
    ShowingGameShowResultsState mShowingGameShowResultsState;
    State* mpCurState = nullptr;
    State* mpLastState = nullptr;

private:
    void SwitchState(State* state);
    void PoseOnNode(s32 node);
    void Hop(f32 budget, bool& pastHalf);
    void UpdateAnimation();
};
