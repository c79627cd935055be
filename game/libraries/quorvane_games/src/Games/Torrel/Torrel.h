#pragma once
// The block-tower game: a tower of 54 physical blocks in 18 levels of three. The tower, its layouts, its
// snapshots, its per-block tuning and the watch over its top are built; the turns are not yet, so play
// keeps the hosted games' stand-in rule while the tower stands in the world. Main thread only.
#include <cstdint>

#include "Frontend/HintTable.h"
#include "Games/HostedGame.h"
#include "Games/Torrel/TorrelBlock.h"
#include "Games/Torrel/TorrelPlayer.h"
#include "Games/Torrel/TorrelRewardsManager.h"
#include "Maths/cMatrix.h"
#include "QuorvaneGameOptions.h"
#include "Rill/RillAssetManager.h"

class cFeTorrelHud_Base;

enum eTowerState : s32 {
    eTowerState_Stable = 0,
    eTowerState_Unstable = 1,
    eTowerState_MoreUnstable = 2,
    eTowerState_AboutToCollapse = 3,
    eTowerState_Collapsed = 4,
    eTowerState_NumStates = 5,
};

enum eCardState : s32 { eNoCard = 0, eCardShown = 1, eCardDocked = 2 };

enum eGameShowGames : u32 {
    eGameShowGame_None = 0,
    eGameShowGame_StillStanding = 1,
    eGameShowGame_SiegeTower = 2,
    eGameShowGame_HammerTime = 3,
    eGameShowGame_Bombastic = 4,
    eGameShowGame_ConstructionSite = 5,
    eGameShowGame_TartanTower = 6,
    eGameShowGame_ActionExtraction = 7,
};

class Torrel : public HostedGameOf<Torrel, eTORREL> {
public:
    static constexpr s32 kNumBlocks = 54;
    static constexpr s32 kNumLevels = 54;
    static constexpr s32 kSlots = 3;
    static constexpr s32 kNumLayouts = 30;
    static constexpr s32 kDefaultHeight = 18;
    static constexpr s32 kNumCaches = 6;
    static constexpr float kLevelHeight = 1.1f;
    static constexpr float kSlotSpacing = 2.13f;
    static constexpr float kSmallerSize = 0.98f;
    static constexpr float kSmallerSizeProbability = 0.5f;
    static constexpr float kMassBias = 0.85f;
    static constexpr float kGravityY = -8.33f;
    static constexpr s8 kEmpty = -1;

    // One stored layout: byte 3 L + s is slot s of level L, non-zero where a block stands.
    struct Layout {
        uint8_t tower[kNumLevels][kSlots];
    };
    static_assert(sizeof(Layout) == 162);
    static constexpr u32 kLayoutFileSize = kNumLayouts * sizeof(Layout);

    // The "TorrelLayout" asset: the 30 layouts back to back, copied into the running game.
    class TorrelLayoutAssetHandler : public cRillAssetHandler {
    public:
        bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
        // A file shorter than the 30 layouts is refused with one line and nothing is copied.
        bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
        bool DeInit(void*, u32, const cRillFileIdentifier*) override { return true; }

        Torrel* m_pGame = nullptr;
    };

    // The block placed as the dropped block's first contact ends its drop.
    class cBlockHitHandler : public IPhysicsHitHandler {
    public:
        void HandlePhysicsHit(cCollisionInfo& info) override;
        PluginPhysics* m_pPhysics = nullptr;
    };

    struct TowerCache {
        cMatrix m_CacheBlockPosition[kNumBlocks];
        s8 m_CacheBlockTower[kNumLevels][kSlots];
        s32 m_CacheTowerHeight = -1;  // -1: empty
    };

    struct FallingList {
        s16 lBlockIdx = 0;
        s16 lScore = 0;
    };

    Torrel();
    ~Torrel() override;

    const char* GetGameName() const override { return "Torrel"; }
    void Init(const QuorvaneGameOptions& options) override;
    void DeInit() override;
    void PostLoadInit() override;
    void SetGameOptions(const QuorvaneGameOptions* options) override;
    QuorvaneAudio::Samples* GetAudioSamples() override;
    s32 GetMaxPlayers() override { return 4; }
    // The shell's step; while play runs, the tower is watched after it.
    bool SimUpdate(const cTime& time) override;

    // [SECTION] Blocks and grid
    // Null for any id outside 0..53.
    TorrelBlock* GetTorrelBlock(s32 id);
    s8 GetBlockId(s32 level, s32 slot) const;
    // The first level holding the block, or -1.
    s32 FindBlockLevel(s32 id) const;
    void RegisterAll();
    void SetupBoard();
    void SetupDefaultTower();
    void SetupRandomTower(s32 moves);
    void SetupTower();
    void SetUpBlock();
    // False for an index of 30 or more.
    bool ReadLayout(u8 index);
    bool WriteLayout(u8 index);
    void ActivateBlock(s8 id, bool on);
    void FreezeTower(bool freeze);
    bool IsValidBlock(const TorrelBlock* block) const;
    // The destination of a block moved onto the top: slot 1, then 0, then 2 of the top level; when that
    // level is full the tower grows by one and the destination is slot 1 of the new level. -1 when the
    // tower is at its last level and full.
    s32 GetFirstSlot();
    // The friction of a fresh block, by slot (middle or edge).
    float DrawFriction(s32 slot) const;

    // [SECTION] Snapshots
    void InitCacheTower();
    void CacheTower();
    void IncrementCacheTowerIndex() { m_CacheIndex = m_CacheIndex + 1 >= kNumCaches ? 0 : m_CacheIndex + 1; }
    void ResetToCacheTower(bool twoBack);
    void ResetTower(bool cache);
    static void ResetInertia(PluginPhysics* physics);

    // [SECTION] Body tuning
    // The friction, restitution, mass, inertia and box of a block's body; inverse mass 50 on the top level.
    void ApplyBlockTuning(TorrelBlock& block, bool topLevel);
    void SetupMassBiasingOnBlock(TorrelBlock* block, s32 level);
    void RemoveMassBiasing(TorrelBlock* block, s32 level);
    // The factor the contact creator holds between two blocks' parts; 1.0 when either has no body.
    float GetMassBiasing(TorrelBlock* a, TorrelBlock* b) const;

    // [SECTION] Drives (no flow links blocks; kept for the layout tools)
    void SetupDrives();
    void RemoveDrives();
    void LinkHybrids(Hybrid* a, Hybrid* b);

    // [SECTION] Watching the tower
    void UpdateBlockPhysicsState();
    void UpdateAlarmPhysicsState();
    void UpdateGameOverPhysicsState();
    void ResetAmbience();
    s32 CountFallingBlocks(Hybrid** list);
    bool HasBlockMovedSignificantly(s32 id);
    TorrelBlock* CheckOtherBlocks();
    void ResetDampening();
    // The blocks' extra gravity (0, factor x world gravity, 0), each step for every moving block.
    void ApplyGravityFactors();
    // The sway sound's volume for the top's horizontal speed: min(100, floor(100 (s - 0.2) / 1.3)).
    static s32 SwayVolume(float speed);
    // Whether the game-over flow is running (the collapse watch replaces the sway sound then).
    bool IsGameOver() const { return m_bGameOver; }
    void SetGameOver(bool over) { m_bGameOver = over; }
    // Blocks of the tower that are neither moving nor woken: asleep, or still to within 0.01 m/s.
    s32 CountStillBlocks();
    // Steps of the tower watch taken by the running game.
    void TowerStep();

    // [SECTION] Rules
    void ResetRules();
    void SetupGameRules();
    s32 GetNumGamesToPlay() const;
    void SetupMetaGameRules() { m_NumGamesToPlay = GetNumGamesToPlay(); }
    void ResetChanceBlock();
    s32 GetPlayerCount() const;

    static const float m_SinglePlayerOptionVars[7];
    static const s32 m_SinglePlayerCardOptions[3];
    static const s32 m_MultiPlayerOptionVars[4];
    static const s32 m_AdvancedCardDeck[16];
    static const char* const m_sCardNames[10];
    static const s32 m_BlockType[kNumBlocks];

    // [SECTION] Players
    // Every seat below the player count is local: on controller (type - 4) for a local type, else on the
    // seat's own controller; later seats have no type. The first seat plays first.
    void InitPlayers();
    QuorvanePlayer* GetPlayer(s32 seat) override { return seat >= 0 && seat < 4 ? &m_Players[seat] : nullptr; }
    TorrelPlayer m_Players[4];
    s32 m_CurrentPlayerID = 0;
    TorrelRewardsManager m_RewardsManager;
    TorrelHintsManager m_HintsManager;

    // [SECTION] State
    TorrelOptions m_Options;
    Layout m_Layouts[kNumLayouts] = {};
    TorrelLayoutAssetHandler m_TorrelLayoutAssetHandler;
    cBlockHitHandler m_BlockHitHandler;

    TorrelBlock m_BlocksData[kNumBlocks];
    s8 m_BlockTower[kNumLevels][kSlots];
    s32 m_TowerHeight = 0;
    TowerCache m_TowerCache[kNumCaches];
    s32 m_CacheIndex = 0;
    bool m_bCacheTowerReset = false;
    bool m_bTowerTouched = false;
    bool m_TowerReset = false;

    kv::physics::DrivenPair m_DrivenPairs[kNumBlocks];
    s32 m_NumDrivenPairs = 0;

    HybridRef m_TorrelTower, m_TorrelArrow, m_VFXBlockPlacement, m_VFXBlockLocator, m_VFXExplosion, m_VFXFireworks;
    HybridRef m_Table, m_GameshowTable, m_Floor, m_BlockHighlight;
    HybridRef m_SelectionBand, m_SelectionBandEnd1VFX, m_SelectionBandEnd2VFX;
    HybridRef m_ElasticBandLeft, m_ElasticBandMiddle, m_ElasticBandRight;

    eTowerState m_TowerState = eTowerState_Stable;
    u32 m_StartTimeInTowerStateMS = 0;
    bool m_PlayingRumble = false;
    s32 m_AmbienceEvent = 0;  // the ambience event last started (0 normal, 2 danger)
    s32 m_SwayVolume = 0;     // the sway sound's volume last asked for
    bool m_PlayedTowerFalling[2] = {};
    s32 m_FallenBlockCount = 0;
    s32 m_FallingBlockCount = 0;
    TorrelBlock* m_pFallingBlock = nullptr;
    TorrelBlock* m_pBlockUnderControl = nullptr;
    bool m_bAllBlocksFallen = false;
    FallingList m_FallingBlockList[kNumBlocks];
    s8 m_FallingBlockListHead = 0;
    s8 m_FallingBlockListTail = 0;
    bool m_bBlockMoved = false;
    bool m_bUseHighGravity = false;
    bool m_bGameOver = false;
    eCardState m_CardState = eNoCard;

    // Rule flags and limits (ResetRules gives the defaults).
    bool m_bAdvanced = false, m_bUseColouredBlocks = false, m_bUseSameColourRow = false, m_bTimeLimitPerTurn = false;
    bool m_bDisableAlarm = false, m_bRandomTower = false, m_bUseMassBiasing = true, m_bUseNoRestitution = false;
    bool m_bCatapult = false, m_bBombMode = false, m_bEscapingBlocks = false, m_bCanGrabBlock = true;
    bool m_bVaryFriction = true, m_bSameFrictionHigh = false, m_bExitGame = false, m_bResetToCacheTower = false;
    bool m_bShowLives = false, m_bShowPlayersOut = false, m_bShowScore = false, m_bBlocksSameSize = false;
    bool m_bMoveBlockRule = false, m_bScoringActive = false;
    bool m_cCBRedDropped = false, m_cCBBlueDropped = false, m_cCBYellowDropped = false;
    float m_TimeLimit = -1.0f;
    s32 m_TargetScore = -1;
    s32 m_NumRounds = -1;
    s32 m_CardsToPlay = -1;
    s32 m_ChanceBlocksNumBlocksToExtract = 54;
    s32 m_PreviousNumberBlocksToRemove = 54;
    s32 m_NumGamesToPlay = 1;
    s32 m_ChanceBlock = -1;
    float m_ZoomedInCameraDistance = 20.0f;
    float m_EscapingBlockTimeout = 5.0f;
    float m_EscapingBlockMoveProb = 0.2f;
    float m_BombBlockTimeout = 6.0f;

    static cFeTorrelHud_Base* m_HudScreen;
    // The hint queue's callback: the HUD's help prompt is offered exactly while no hint is on screen.
    static void HintChanged(Torrel* game, HintMessage* message);
    // The hint manager's callback: hints follow "nohints" and the main profile's setting, and the help
    // prompt shows while they are on.
    static void HintsEnabled(Torrel* game);
    GUIScreen m_HudHolder{0};  // owns the HUD on its package

private:
    void SetSnapshotAndAmbience(const char* snapshot, s32 fadeMs, s32 ambienceEvent);
    void TuneBlockBody(TorrelBlock& block, bool topLevel, bool withDamping);
    bool m_bHandlerAdded = false;
};
