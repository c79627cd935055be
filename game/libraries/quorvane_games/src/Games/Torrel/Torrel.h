#pragma once
// The block-tower game: a tower of 54 physical blocks in 18 levels of three, from which the players in
// turn pull a block and put it back on top; whoever makes the tower fall loses a life. Play runs a
// second machine of turn states (TorrelStates.h) inside the shell's game-play state; the rules of the
// classic game, the card game and the game-show rounds are flags and limits on the game; around the
// turns run the tower cameras, the mascot on the table, the bomb and escaping-block extras and the
// siege catapult. Main thread only.
#include <cstdint>
#include <string>

#include "EffectArray.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/HintTable.h"
#include "Games/Torrel/TorrelStates.h"
#include "Wii/Pointer.h"
#include "QuorvaneGameBase.h"
#include "Games/Torrel/TorrelBlock.h"
#include "Games/Torrel/TorrelKrumple.h"
#include "Games/Torrel/TorrelPlayer.h"
#include "Games/Torrel/TorrelRewardsManager.h"
#include "Maths/cMatrix.h"
#include "QuorvaneGameOptions.h"
#include "Rill/RillAssetManager.h"

class cFeTorrelHud_Base;
class cFePlayerUsePad;
class RandomNumber;
namespace Quorvane { class ReportFacts; }

enum eTowerState : s32 {
    eTowerState_Stable = 0,
    eTowerState_Unstable = 1,
    eTowerState_MoreUnstable = 2,
    eTowerState_AboutToCollapse = 3,
    eTowerState_Collapsed = 4,
    eTowerState_NumStates = 5,
};

enum eCardState : s32 { eNoCard = 0, eCardShown = 1, eCardDocked = 2 };

enum eCameraState : s32 {
    eNormal = 0,
    eZoomingIn = 1,
    eZoomedIn = 2,
    eZoomedInWaiting = 3,
    eZoomingOut = 4,
    eBlockPlacement = 5,
    eBlockPlacementZoomingOut = 6,
    eBlockPlacementZoomedOut = 7,
    eBlockPlacementWaiting = 8,
    eSmallToppleCam = 9,
    eToppleCam = 10,
    eKRPToppleCam = 11,
    eBombCam = 12,
    eCatapultCam = 13,
};

enum eVFXType : s32 { eVFX_BlockPlacement = 0, eVFX_BlockLocator = 1, eVFX_Explosion = 2, eVFX_Fireworks = 3 };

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

class Torrel : public QuorvaneGameBase {
public:
    using State = TorrelState::State;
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
    static constexpr float kGameOverGravityY = -19.6f;
    static constexpr float kSettleGravityY = -9.8f;
    static constexpr s32 kCardFollowLeader = 8;
    static constexpr s32 kCardPass = 4;
    static constexpr u32 kContactRandomStart = 0xC0FFEEEE;
    // The tower block flag of the pointer ray's hits.
    static constexpr u32 kPointerFilterGroup = 6;
    static const s32 cNumBlocks[6];
    static constexpr float sGSG_CBBombTimeLimit = 30.0f;
    static constexpr float sGSG_CBHammerTimeTimeLimit = 20.0f;

    static QuorvaneGameBase* Instance(bool create) { return QuorvaneGameBase::Instance<Torrel>(create, &mInstance); }
    static inline Torrel* mInstance = nullptr;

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

    void Init(const QuorvaneGameOptions& options) override;
    void DeInit() override;
    QuorvaneGame GetQuorvaneGame() const override { return eTORREL; }
    TutorialFlowFunc GetTutorial() const override;
    void PostLoadInit() override;
    const char* GetGameName() const override { return "Torrel"; }
    // Keeps the step's time for the shell states, then runs them.
    bool SimUpdate(const cTime& time) override;
    void RenderUpdate(sRenderScene&, const cTime&) override {}
    QuorvaneAudio::Samples* GetAudioSamples() override;
    s32 GetMaxPlayers() override { return 4; }
    // The connected remotes (at least one), at most four.
    s32 GetMaxLocalPlayers() override;
    s32 GetScore(s32 seat) override { return seat >= 0 && seat < 4 ? m_Players[seat].m_Score : 0; }
    void SetGameOptions(const QuorvaneGameOptions* options) override;
    BaseState* GetStateIntro() override { return &m_IntroState; }
    BaseState* GetStateGamePlay() override { return &m_GamePlayState; }
    BaseState* GetStateOutro() override { return &m_OutroState; }
    virtual void StartGameplay();

    // The critical stream decides the tower and the draws; without the manager (a game made outside the
    // program) a stream of the same start stands in.
    static RandomNumber& CriticalRandom();

    // [SECTION] Turns (TorrelGame.cpp)
    void ResetGame();
    // One step of play; false once the match is over.
    bool GamePlayUpdate(const cTime& time);
    // The current state's Exit, the new state, its Enter; a change made inside them wins.
    void SetState(State* next);
    const char* GetCurrentTurnStateName() const { return m_CurrentState != nullptr ? m_CurrentState->GetName() : "(null)"; }
    void GoToViewState() { SetState(&m_ViewState); }
    void GoToGameOverState() { SetState(&m_GameOverState); }
    void StartTurn();
    void EndTurn();
    TorrelPlayer* CurrentPlayer() { return GetPlayer(m_CurrentPlayerID) != nullptr ? &m_Players[m_CurrentPlayerID] : nullptr; }
    s32 CurrentController();
    bool CurrentPlayerAlive();
    // The pointer of the current player's remote on (others off), or every pointer off.
    void CurrentPointerOn(bool on);
    void SetPointerMode(WiiPointerMode mode);
    // The game's state hash for the run's digest: scores, lives, turn, state and tower.
    static u32 StateHash(const void* game);

    // [SECTION] Cards (TorrelCards.cpp)
    s32 DrawCard();
    void ShowCard();
    void ProcessCard();
    void HideCard();
    void ShowPlayerTurnAdvanced();
    void HidePlayerTurnAdvanced();

    // [SECTION] Scoring, clocks and the end of a game (TorrelScoring.cpp)
    // 40 + 4 (height - 1 - level); a level of -1 (not in the grid) counts as the top.
    s32 BlockValue(s32 level) const;
    void UpdateScoreCounter();
    void StoreScore();
    void UpdateTimer();
    void SetPlayerOut(s32 player);
    void SetPlayerResponsible(s32 player);
    void StopPlayerResponsibleTimer() {}
    bool HasGameEnded();
    bool IsThereAPlayerStillActive();
    s32 GetWinnerIndex();
    void ShowWinner();
    void CheckExitGame();
    void ResetScores();
    void SetupPlayers();
    s32 GenerateRandomPlayer();
    void ShutdownHUD();
    void ResetBombBlocks();
    void PlayVFX(eVFXType type, const cVector& position);
    void StopVFX(eVFXType type);

    // [SECTION] Cameras (TorrelCamera.cpp)
    // 3 (height - 18) + 40: 40 for the starting tower, 3 more a level.
    float GetDefaultCameraDistance() const;
    void UpdateCamera();
    void UpdateWiiInput(s32 controller);
    void ResetCamera();
    void SwitchToDefaultCamera();
    void GotoBlockPlacementCamera(Hybrid* entity);
    void LeaveBlockPlacementCamera();
    void DetermineToppleCam();
    void SwitchToSmallToppleCam();
    void SwitchToToppleCam(bool keepSide);
    void SwitchToKRPToppleCam();
    void SwitchToBombCam();
    void SwitchToCatapultCam();
    void FindNewCameraFallingTarget();
    void SetupEditorCamera();
    // The orbit camera's new target with a 2 s blend from the old one.
    void RetargetOrbitCamera(Hybrid* entity);
    // The orbit distance moves 6 % of the way to the target distance.
    void ZoomStep();
    bool MayZoomIn() const;
    void ZoomInOn(Hybrid* focus);
    // A cursor coordinate passed to the camera: -1 within 5 pixels of either edge of `size`.
    static s32 CameraCursorCoordinate(s32 value, s32 size);

    // [SECTION] The siege catapult (TorrelCatapult.cpp)
    // The projectile's pull towards the camera for the cursor distance z: 60 (current - z), z kept within
    // 0.3 beyond the grab's distance, so 0 to -18.
    static float CatapultPull(float startZ, float currentZ, float z);
    // The launch force's size: 100 (z - start), z kept as above, so 0 to 30.
    static float CatapultForce(float startZ, float z);
    // A shot beyond 80 from the tower's axis that is moving away from it.
    static bool IsRunawayShot(const cVector& position, const cVector& velocity);
    HybridRef& TableInUse();
    // The table's box reaches `size` from the axis; false when the table has no body.
    bool SetTableSize(float size);
    void InitialiseCatapult();
    void InitSiegeTowerBand();
    void HideSiegeTowerBand();
    // The end of a siege turn: the shot out of sight and still until the next set-up.
    void StowCatapultShot();
    void UpdateCatapult();
    void UpdateSiegeTowerBand(HybridRef& band, const cVector& a, const cVector& b);
    // Every sample of the pointer history from the current player's cursor.
    void FillPointerHistory();

    // The projectile's first contact with a tower block sounds; any other contact slows it and ends its push.
    class cTowerHitHandler : public IPhysicsHitHandler {
    public:
        void HandlePhysicsHit(cCollisionInfo& info) override;
        PluginPhysics* m_pPhysics = nullptr;
        bool m_bHitFloor = false;
    };
    cTowerHitHandler m_TowerHitHandler;
    cVector m_ArrowStartPosition = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    cVector m_CatapultLeftPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_CatapultRightPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_ArrowForce = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    float m_TableSize = 34.0f;

    // [SECTION] Bombs and escaping blocks (TorrelBomb.cpp)
    void ResetBombData();
    // A bomb taken out of the tower in time: no longer a bomb, its sparks off.
    void DefuseBomb(TorrelBlock* block);
    // A bomb in an edge slot of a level with its middle block, between max(1, H - 6 - round) and H - 3;
    // false (nothing chosen) when no level qualifies.
    bool ChooseBombBlock();
    // The first even index of a spark pair whose first effect is off, or -1.
    s32 GetFreeBombFuseVFX();
    void UpdateBomb();
    void ExplodeBomb(TorrelBlock* bomb);
    void UpdateEscapingBlocks();
    // The highlight of a fuse with the given seconds left: 3 at a full fuse, 7 in its last section.
    static s32 FuseHighlight(float secondsLeft);
    // 100 d / |d|^2: away from the bomb, 100 / distance strong.
    static cVector BlastForce(const cVector& d);

    // [SECTION] Pointing and pulling (TorrelPointer.cpp)
    bool GetPointerRay(cVector& origin, cVector& direction);
    bool GetPointerWorldPosition(cVector& pos, Hybrid** hit);
    bool GetPointerWorldPosition(cVector& pos, TorrelBlock** block);
    TorrelBlock* BlockOf(const Hybrid* entity);
    s32 BlockIndex(const TorrelBlock* block) const;
    void CheckForHighlightedBlock();
    void UpdateHighlight();
    void HighlightBlock(TorrelBlock* block, s32 state);
    void ResetHighlights();
    void SetupGropers() {}
    // The pointed block may be taken: not on the two top levels, and the block already under control
    // once a tap moved it or while placing.
    bool CanBlockBeControlled();
    // The tap's force factor: halved for a shortened block, friction / 1.3 below 1.3, halved in the top
    // three levels.
    float TapForceScale(const TorrelBlock& block, s32 level) const;
    void TapBlock();
    void TakeControlOfBlock();
    void ControlBlock();
    void ElasticControl();
    void BlockSlideUpdate(PluginPhysics* physics);
    void CheckForDetachedBlock();
    bool BlockDetached();
    void SetSelectionBand(const cVector& from, const cVector& to);
    void HideSelectionBand();
    // The centre and rotation of a block's body (the entity's matrix without a body).
    static cVector BlockCentre(TorrelBlock* block);
    // The render view's direction with the vertical part removed, normalised.
    cVector HorizontalViewDirection() const;

    // [SECTION] Placing (TorrelPlacement.cpp)
    void GetSlotPosition(s32 slot, cMatrix& out);
    s32 AdjustSlots();
    // The middle block of level m_TowerHeight - 1 (its placed pose when the cell is empty).
    cMatrix TopReference();
    void EnterBlock(TorrelBlock* block);

    // [SECTION] Blocks and grid
    // Null for any id outside 0..53.
    TorrelBlock* GetTorrelBlock(s32 id);
    // The next queued siege points, shown and counted through the HUD (once a step).
    void ShowFallingBlockPoints();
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
    // The sway sound's volume for the top's horizontal speed: min(100, floor(100 (s - 0.2) / 1.3)).
    static s32 SwayVolume(float speed);
    // The slide sound's volume for the pulled block's horizontal speed: min(100, floor(100 (s - 2) / 38)).
    static s32 SlideVolume(float speed);
    // Whether the game-over flow is running (the collapse watch replaces the sway sound then).
    bool IsGameOver() const { return m_bGameOver; }
    void SetGameOver(bool over) { m_bGameOver = over; }
    // Blocks of the tower that are neither moving nor woken: asleep, or still to within 0.01 m/s.
    s32 CountStillBlocks();
    // "tower: height 18, alarm Stable, fallen 0, still 54": the tower's height, its alarm, the blocks found
    // fallen and the blocks asleep or still, for the program's report.
    void TowerReport(Quorvane::ReportFacts& report);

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
    GameTimer m_BombBlockTimer;
    GameTimer m_EscapingBlockTimer;
    // The fuse sparks, two a burning bomb (one at each end).
    FixedEffectArray<16> m_BombFuse;

    static cFeTorrelHud_Base* m_HudScreen;
    // The hint queue's callback: the HUD's help prompt is offered exactly while no hint is on screen.
    static void HintChanged(Torrel* game, HintMessage* message);
    // The hint manager's callback: hints follow "nohints" and the main profile's setting, and the help
    // prompt shows while they are on.
    static void HintsEnabled(Torrel* game);
    GUIScreen m_HudHolder{0};  // owns the HUD on its package

    // [SECTION] Turn states and play
    TorrelState::StartGameState m_StartGameState;
    TorrelState::SetupTurnState m_SetupTurnState;
    TorrelState::StartTurnState m_StartTurnState;
    TorrelState::WaitForPlayerState m_WaitForPlayerState;
    TorrelState::ChanceBlocksState m_ChanceBlocksState;
    TorrelState::PassCardState m_PassCardState;
    TorrelState::TartanTowerChooseBlockState m_TartanTowerChooseBlockState;
    TorrelState::CatapultState m_CatapultState;
    TorrelState::FireArrowState m_FireArrowState;
    TorrelState::TowerCollapsingState m_TowerCollapsingState;
    TorrelState::ViewState m_ViewState;
    TorrelState::BlockTapState m_BlockTapState;
    TorrelState::GameOverState m_GameOverState;
    TorrelState::SyncState m_SyncState;
    TorrelState::WaitForSettleState m_WaitForSettleState;
    TorrelState::BlockControlState m_BlockControlState;
    TorrelState::BlockRemovalState m_BlockRemovalState;
    TorrelState::BlockDetachedState m_BlockDetachedState;
    TorrelState::BlockPlacementState m_BlockPlacementState;
    TorrelState::FireBlockState m_FireBlockState;
    TorrelState::EditorState m_EditorState;
    State* m_CurrentState = nullptr;

    GUIScreen m_UsePadScreen{1};
    cFePlayerUsePad* m_pUsePadScreen = nullptr;
    TorrelBlock* m_pLastBlock = nullptr;
    TorrelBlock* m_pCurrentBlock = nullptr;
    s32 m_CurrentBlockNumber = -1;
    s32 m_BlockUnderControlNumber = -1;
    GameTimer m_HighlightTimer;
    GameTimer m_DontZoomInTimer;
    cVector m_PointerHistory[5] = {};
    s32 m_PointerHistoryPos = 0;
    cVector m_BlockForceMag = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_ContactPoint = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    s32 m_OffsetPosition = 1;
    cVector m_InitialPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    s32 m_PreviousChanceBlock = -1;
    s32 m_NumberOfBlocksToGetThisTurn = 1;
    s32 m_PlayerResponsible = -1;
    s32 m_StartPlayer = 0;
    bool m_bMoveKrpOutOfTheWay = true;
    s32 m_BombBlockIdx = -1;
    s32 m_BombRound = 0;
    TorrelBlock* m_pBombBlock = nullptr;
    bool m_bBombExploding = false;
    TorrelBlock* m_pHighlightedBlock = nullptr;
    s32 m_HighlightedBlockState = 0;
    cVector m_VFXBlockPlacementPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    bool m_bDisplayHighlight = false;
    bool m_SelectionBandStart = false;

    float m_TargetCameraDistance = 40.0f;
    eCameraState m_CameraState = eNormal;
    GameTimer m_CameraTimer;  // the grace before zooming out
    cVector m_ToppleCamTarget = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    Hybrid* m_ToppleCamTargetHybrid = nullptr;
    float m_ToppleCamTargetDistance = 80.0f;
    float m_ToppleCamTargetFOV = 60.0f;
    cVector m_PadCameraVelocity = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_CatapultCameraPosition = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    TorrelKrumple m_Krumple;
    bool m_bCameraZoominBlocked = false;
    bool m_CameraInputLocked = false;
    bool m_bBlockPlacementCamera = false;
    bool m_bCameraSetup = false;

    bool m_bTimeRemaingClockRunning = false;
    GameTimer m_ScoreTimer;
    s32 m_ScoreThisTurn = 0;
    s32 m_MaxScoreThisTurn = 0;
    s32 m_TotalScore = 0;
    s32 m_PreviousScore = 0;
    bool m_bScoreTimerActive = false;
    bool m_bCursorHidden = false;
    GameTimer m_TimeLimitTimer;
    bool m_bFirstTurn = true;
    bool m_bFirstRound = true;
    GameTimer m_LongPlayTimer;
    GameTimer m_BlockExtractionTimer;
    cTime m_Now = cTime(0);

    // The shell's three states.
    class IntroState : public BaseState {
    public:
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        void Exit(QuorvaneGameBase* game) override;
        const char* GetName() override { return "Intro"; }
    };
    class GamePlayState : public BaseState {
    public:
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        const char* GetName() override { return "GamePlay"; }
    };
    class OutroState : public BaseState {
    public:
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        const char* GetName() override { return "Outro"; }
    };
    IntroState m_IntroState;
    GamePlayState m_GamePlayState;
    OutroState m_OutroState;

private:
    void SetSnapshotAndAmbience(const char* snapshot, s32 fadeMs, s32 ambienceEvent);
    void TuneBlockBody(TorrelBlock& block, bool topLevel, bool withDamping);
    bool m_bHandlerAdded = false;
};
