#pragma once
// The picture-search card game as the shell sees it. It owns, for one launch, its copy of the options,
// the tile and screen entities of its world, the sixteen picture tiles (eight places, two variations),
// the display interface and the running game.
// - Pictures and placeholders register with class-wide lists that outlive the game (the world may load
//   before the game exists); each launch hands them to its tiles after its stream has loaded, and
//   entities arriving while a game exists go to their tile at once. One whose tile is outside 0-7 or
//   variation outside 0-1 is refused with one line.
// - The world stream is "Glimsy" or "Glimsy_2", drawn from the game-outcome stream.
// Main thread only.
#include <vector>

#include "Games/Glimsy/GlimsyFeInterface.h"
#include "Games/Glimsy/GlimsyGame.h"
#include "Games/Glimsy/GlimsyTile.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGameOptions.h"
#include "hybrid_reference/HybridRef.h"

class cHybridGlimsyPicture;
class cHybridGlimsyPlaceholder;

// Nothing to set yet.
class GlimsySettings {
public:
    void Init() {}
    void DeInit() {}
};

class Glimsy : public QuorvaneGameBase {
public:
    static constexpr u32 kReservedPictures = 500;
    static constexpr u32 kTiles = 8;

    class IntroState : public BaseState {
    public:
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        void Exit(QuorvaneGameBase* game) override;
        const char* GetName() override { return "Intro"; }

        u32 mIntroState = 0;
        GameTimer mTimer;
        HybridRef mIntroEffect;
        bool mIntroSFXStreamed = false;
    };
    class GamePlayState : public BaseState {
    public:
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        void Exit(QuorvaneGameBase* game) override;
        const char* GetName() override { return "GamePlay"; }
    };
    class OutroState : public BaseState {
    public:
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        void Exit(QuorvaneGameBase* game) override;
        const char* GetName() override { return "Outro"; }

        u32 mFlyToKrp = 0;
    };

    Glimsy() = default;

    // The catalogue's factory: a new game with `create`, else the live one or null.
    static QuorvaneGameBase* Instance(bool create) { return QuorvaneGameBase::Instance<Glimsy>(create, &ms_pInstance); }
    static inline Glimsy* ms_pInstance = nullptr;

    void Init(const QuorvaneGameOptions& options) override;
    void DeInit() override;
    QuorvaneGame GetQuorvaneGame() const override { return eGLIMSY; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override;
    const char* GetGameName() const override { return mpGameName; }
    QuorvaneAudio::Samples* GetAudioSamples() override;
    s32 GetMaxPlayers() override { return 4; }
    s32 GetMaxLocalPlayers() override;
    QuorvanePlayer* GetPlayer(s32 seat) override;
    // The current controller's score of the seat; 0 before the game has started.
    s32 GetScore(s32 seat) override;
    void SetGameOptions(const QuorvaneGameOptions* options) override;
    BaseState* GetStateIntro() override { return &m_IntroState; }
    BaseState* GetStateGamePlay() override { return &m_GamePlayState; }
    BaseState* GetStateOutro() override { return &m_OutroState; }

    // "Glimsy" or "Glimsy_2", each as likely.
    static const char* GetGameNameStatic();
    // What the run digest follows while the game is loaded: the mode, the camera's tile and zoom, the
    // seats' scores and which picture each placeholder holds.
    static u32 StateHash(const void* game);
    // "5/4 ..." : each tile's pictures and filled placeholders; then the decks loaded of each card type.
    void TraceBoards();

    // [SECTION] Class-wide entity lists
    static void RegisterPicture(cHybridGlimsyPicture* picture);
    static void UnRegisterPicture(cHybridGlimsyPicture* picture);
    static void RegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder);
    static void UnRegisterPlaceholder(cHybridGlimsyPlaceholder* placeholder);
    static u32 GetPictureCount() { return static_cast<u32>(sPictureHybrids.size()); }
    static cHybridGlimsyPicture* GetPicture(u32 index) { return index < sPictureHybrids.size() ? sPictureHybrids[index] : nullptr; }
    static u32 GetPlaceholderCount() { return static_cast<u32>(sPlaceholderHybrids.size()); }
    static const std::vector<cHybridGlimsyPicture*>& Pictures() { return sPictureHybrids; }

    // [SECTION] World
    void RegisterTileHybrids();
    void RegisterPictureHybrids();
    void ShowClassicTiles(bool show);
    void ShowGlimsyWorld(bool show);
    // Switches the hub's "Theme" (not while the shell restarts the game).
    void SetWorldVisibility(bool visible);
    GlimsyTile& Tile(u32 index) { return mTiles[index][mCurrentTileVariations[index] == TileVariation_02 ? 1 : 0]; }

    HybridRef mClassicTileFloor;
    HybridRef mClassicTiles[kTiles];
    HybridRef mGameShowTiles[kTiles];
    GameTimer mEndGameTimer;
    GlimsyOptions m_Options;
    IntroState m_IntroState;
    GamePlayState m_GamePlayState;
    OutroState m_OutroState;
    GlimsySettings mSettings;
    GlimsyGame mGlimsyGame;
    GlimsyTile mTiles[kTiles][2];
    u32 mSortedTileList[kTiles] = {};
    ETileVariation mCurrentTileVariations[kTiles] = {};
    // The stream name drawn at creation.
    const char* mpGameName = GetGameNameStatic();

    // The display interface is the running game's.
    GlimsyFeInterface& FeInterface() { return mGlimsyGame.mFeInterface; }

private:
    static inline std::vector<cHybridGlimsyPicture*> sPictureHybrids;
    static inline std::vector<cHybridGlimsyPlaceholder*> sPlaceholderHybrids;
};

extern QuorvaneAudio::Samples gGlimsySFXEvents[];
