#pragma once
// The running picture-search game: four seats, the ten mode slots with their seven controllers, the
// camera over the eight picture tiles, each seat's input (tile steps by stick, D-pad or pointer drag,
// picture choice by pointer), shout-outs, the current card, hints, achievements and the end-of-game
// high score. The controllers drive the flow through their states; the core starts the current one,
// runs its state every step and asks it whether the game is over. The display is reached only through
// GlimsyFeInterface. Main thread only, inside the shell module's step.
//  - Every seat is a local player on controller (player type - 4); a type outside 4-7 gives the seat
//    no controller (no input, rumble or pointer).
//  - The game-outcome stream is restarted from the system tick at each game start, except in game-show
//    and high-score rounds, whose stream is the show's.
#include <array>

#include "Common/Callback.h"
#include "Games/Glimsy/GlimsyArbitration.h"
#include "Games/Glimsy/GlimsyCard.h"
#include "Games/Glimsy/GlimsyFeInterface.h"
#include "Games/Glimsy/GlimsyModes.h"
#include "Games/Glimsy/GlimsyPlayer.h"
#include "Maths/cVector.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"

class Glimsy;
class GlimsyOptions;
class GlimsySettings;
class GlimsyTile;
class Hybrid;
class QuorvaneRailCamera;

class GlimsyGame {
public:
    enum GlimsyGameMode : s32 {
        eGlimsyClassic = 0,
        eGlimsyAdvanced = 1,
        eQuickDrawBlue = 2,
        eQuickDrawGreen = 3,
        eQuickDrawRed = 4,
        eQuickDrawOrange = 5,
        eMemoryMatch = 6,
        eCardCountdown = 7,
        eBestGuess = 8,
        eWordMatch = 9,
        eGlimsyModeMAX = 10,
    };

    static constexpr u32 kSeats = 4;
    static constexpr s32 kTiles = 8;
    static constexpr f32 kStickDeadY = 0.3f;
    static constexpr f32 kStickStepX = 0.4f;
    static constexpr s32 kDragPixels = 70;
    static constexpr f32 kZoomAspect = 1.5f;

    struct CursorMovement {
        s32 dirX = 0;
        s32 dirY = 0;
        s32 lastPosX = -1;
        s32 lastPosY = -1;
    };

    class Achievements {
    public:
        // No game show and no single-player score mode.
        bool IsActive() const;
        u32 mRedVotesWon[kSeats] = {};
        GlimsyGame* mOwner = nullptr;
    };

    class Hints {
    public:
        void Reset();
        void Update() {}
        void OnShowCard(GlimsyCard::CardType type);
        // The instruction text key a card shows, or null for none.
        const char* HintKey(GlimsyCard::CardType type) const;

        bool m_CameraTileMoved = false;
        GameTimer m_PointAndSelectTimer;
        GameTimer m_MoveTileTimer;
        const char* m_LastShown = nullptr;  // the display is not built: the last text asked for
        GlimsyGame* m_Owner = nullptr;
    };

    GlimsyGame();
    GlimsyGame(const GlimsyGame&) = delete;
    GlimsyGame& operator=(const GlimsyGame&) = delete;

    // [SECTION] Set-up and flow
    void Init(Glimsy& glimsy, GlimsySettings& settings, GlimsyOptions& options);
    void Reset();
    // Each tile shuffles its pictures onto its placeholders, seen from its tile camera.
    void PopulateBoards();
    void StartGame(GlimsyGameMode mode);
    // False once the game is over.
    bool Update();
    void UpdateGamePlay();

    // [SECTION] Tiles and cameras
    GlimsyTile* GetTileByIndex(u32 tile);
    GlimsyTile* GetTileByPosition(u32 position) { return GetTileByIndex(position); }
    cHybridGlimsyPicture* GetPictureOnCurrentTileByIndex(u32 n);
    u32 GetAcceptableCountOnTile(s32 tile, const GlimsyCard* card);
    static QuorvaneRailCamera& GetCamera();
    // Moves outside tiles 0-7 do nothing.
    void SelectTileCamera(s32 tile);
    void SelectZoomCamera(s32 tile);
    void SelectPictureZoomCamera(const cVector& position);
    void SelectSuitableTile(const GlimsyCard* card);
    void CameraTransitionEnd();
    void UpdateActivePictures();
    // Find-it-first, silhouette and sounds-like cards, and best guess: the camera stays put.
    bool IsFixedCameraMode() const;
    void ShowCameraPointer(bool show);
    bool IsCameraBlending() const;

    // [SECTION] Input
    void UpdateInput(GlimsyPlayer& player);
    void UpdateCameraSelection(GlimsyPlayer& player);
    // The tile's picture nearest the pointer ray, if strictly nearer than the current selection (never
    // null); null when none is.
    static cHybridGlimsyPicture* ChoosePicture(const GlimsyTile& tile, const cHybridGlimsyPicture* current, const cVector& from,
                                               const cVector& ray);

    // [SECTION] Cards
    void DrawNewCard();
    void PrepareCard(const GlimsyCard* card, HybridRef& ref);
    Hybrid* GetLetterHybrid(char letter);
    u32 GetNumCardsRequired() const;

    // [SECTION] Players
    void ResetHighlighting();
    void ActivateAllPlayers(bool on);
    u32 NumActivePlayers() const;
    u32 GetActivePlayersBitField() const;
    u32 GetPlayerIndex(const GlimsyPlayer& player) const;
    void ChangePlayer(u32 seat, const Callback0<void>& callback);
    static void PassThePadCallback(GlimsyGame* game);
    bool IsPassThePad() const;
    bool IsVeriVuzadAvuzi() const;
    void UpdatePlayerLives();
    void PlayerLoseLife(u32 seat);
    // Seats in play: local + computer + network players of the options (at most four).
    u32 NumSeats() const;
    // The seat's controller, or -1 when it has none.
    s32 ControllerOf(u32 seat) const;

    // [SECTION] Effects and world
    void ScreenShake();
    void SetGlimsyWorldVisible(bool visible);

    // [SECTION] Achievements
    void OnWinBlue(u32 seat, f32 seconds);
    void OnWinWordMatch(u32 seat, f32 seconds);
    void OnBiddingResult(u32 seat);
    void OnEndGame(u32 winner);

    float mTimeScore[kSeats] = {};
    u32 mHighestBidder = 0;
    u32 mNumItemsToFind = 0;
    Callback0<void> mPassThePadCallback;
    GlimsyPlayer mPlayers[kSeats];
    s32 mControllerPossession[kSeats] = {-1, -1, -1, -1};
    u32 mCurrentPlayer = 0;
    s32 mCurrentCamera = 0;
    s32 mTargetCamera = 0;
    bool mbZoom = false;
    bool mbTargetZoom = false;
    bool mCameraTransitioning = false;
    Achievements mAchievements;
    Hints mHints;
    // The controllers' bag of card types not yet drawn.
    std::array<GlimsyCard::CardType, GlimsyCard::eCardTypeMax> mUnusedCardTypes{};
    u32 mUnusedCardTypeCount = 0;
    HybridRef mBlueCardHybrid;
    GlimsyCard::CardType mCurrentCardType = GlimsyCard::eInvalidCard;
    GlimsyCard* mpCurrentCard = nullptr;
    char mGlimsyWord[5] = {};
    HybridRef mSoundsLikePicture;
    GameTimer mShoutOutTimer;
    GlimsyArbitration mArbitration;
    GlimsyFeInterface mFeInterface;
    GlimsySettings* mpSettings = nullptr;
    GlimsyOptions* mpOptions = nullptr;
    Glimsy* mpGlimsy = nullptr;
    HybridRef mEffectScreenShake;
    GlimsyGameMode mCurrentGameMode = eGlimsyClassic;
    GlimsyGameStateControllerBase* mpCurrentStateController = nullptr;
    GlimsyGameStateControllerBase* mpStateControllerInstances[eGlimsyModeMAX] = {};
    GlimsyClassic mClassicMode;
    GlimsyAdvanced mAdvancedMode;
    GlimsyQuickdraw mQuickdrawMode;
    GlimsyMemoryMatch mMemoryMatchMode;
    GlimsyCardCountdown mCardCountdownMode;
    GlimsyBestGuess mBestGuessMode;
    GlimsyWordMatch mWordMatchMode;
    CursorMovement mCursorMovement;

    // The reseed's tick source; tests replace it. The platform's tick, virtual under fast-forward.
    static inline u32 (*ms_pTickSource)() = nullptr;
};

extern const char* const gTileCamera[8];
extern const char* const gZoomCamera[8];
extern const char* const gZoomCamera169[8];
