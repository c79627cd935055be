#pragma once
// The studio floor: four concentric tracks, one per player, of 28 nodes in four sectors of seven, laid
// round the studio set "Theme" 10.4 below it. Each node has a marker entity, the board's own copy of its
// track's template "BonusSquare<track + 1>", whose look follows the node (lit, owned, sector end,
// hidden). Bonus and hazard nodes are drawn per track between the two special-node constants. Main
// thread only.
#include <memory>

#include "ClonedHybrid.h"
#include "Games/GameShow/GameShowCommon.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"

class GameShowGame;

class GameShowBoard {
public:
    static constexpr s32 kNumTracks = 4;
    static constexpr s32 kMaxNodes = 128;
    static constexpr s32 kNodesPerTrack = 28;
    static constexpr s32 kNodesPerSector = 7;
    static constexpr f32 kTrackRadius[kNumTracks] = {44.40118f, 53.96724f, 63.67771f, 72.59818f};
    static constexpr f32 kCentreDrop = 10.4f;
    static constexpr f32 kMarkerHeight = 0.125f;
    static constexpr u32 kNoLook = 0xFFFFFFFFu;

    enum eHighlightType : s32 {
        eHLT_DarkBlue = 0,
        eHLT_White = 1,
        eHLT_General = 1,
        eHLT_Checkered = 2,
        eHLT_Green = 3,
        eHLT_Red = 4,
        eHLT_Yellow = 5,
        eHLT_QuestionMark = 6,
    };

    struct GameShowBoardNode {
        cVector mPosition;
        f32 mRotationY = 0.0f;  // heading towards the next node, radians
        eBoardNodeType mType = eBNT_Normal;
        bool mbRevealed = true;
        bool mbHighlighted = false;
        eHighlightType mHighlightType = eHLT_White;
        s32 mOwningPlayerIdx = -1;
    };

    // The angle between neighbouring nodes: 2 pi / 28.
    static f32 NodeStep();
    static bool IsSectorEnd(s32 node) { return node % kNodesPerSector == kNodesPerSector - 1; }

    void FillInNodePositionAndRotationYList();
    void GenerateNodeTypes();
    void CreateAndPositionBonusNodeHybrids();
    void PrepareSectors();
    void UpdatePositionAndVisibiltiyOfBonusNodeHybrids();
    // Lighting a node not lit yet sounds "final_block" on a sector end, else "block_light_up".
    void SetNodeHightLight(s32 track, s32 node, bool on, bool playSound);
    void TurnOffNodeEffects(s32 track, s32 node);
    void DeInit();

    // Null outside the tracks or the laid-out nodes.
    GameShowBoardNode* GetNode(s32 track, s32 node);
    cHybridQuorvaneGameShowBonusNode* GetMarker(s32 track, s32 node);
    s32 GetNumNodes() const { return mNumNodes; }

    GameShowGame* mpGame = nullptr;
    HybridRef mHybridRef;
    HybridRef mTemplateBonusNodeHybridRefList[kNumTracks];
    // The markers are allocated when the board is laid out, so that they lie in console memory as entities
    // do (their render nodes are named by their addresses); the stage itself is built before the heaps.
    using TrackMarkers = ClonedHybrid<cHybridQuorvaneGameShowBonusNode>[kNodesPerTrack];
    std::unique_ptr<TrackMarkers[]> mBonusNodeHybridList;
    bool mbBonusNodeHybridCreatedList[kNumTracks] = {};
    GameShowBoardNode mNodeList[kNumTracks][kMaxNodes];
    s32 mNumNodes = 0;

private:
    eBoardNodeType DrawSpecialType() const;
    bool OwnControllers() const;
};
