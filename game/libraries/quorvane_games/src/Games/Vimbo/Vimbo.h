#pragma once
// The reaction-toy game as the shell sees it: up to four players share one virtual toy that calls
// actions in time with the music. The game owns the options, the turn order, the beat sequencer, the
// players, the four devices (device 0 carries the play), the scene references, hints and rewards, and
// the mode object that runs the chosen game mode inside the game-play state. Main thread only.
#include <memory>

#include "Games/Vimbo/VimboDevice.h"
#include "Games/Vimbo/VimboGameBase.h"
#include "Games/Vimbo/VimboHintsManager.h"
#include "Games/Vimbo/VimboPlayer.h"
#include "Games/Vimbo/VimboPlayerOrder.h"
#include "Games/Vimbo/VimboRewardsManager.h"
#include "Games/Vimbo/VimboSequencer.h"
#include "Frontend/GUIScreen.h"
#include "Krumple/KRP.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGameOptions.h"
#include "hybrid_reference/HybridRef.h"

class cFeVimboHud_Base;
namespace QuorvaneAudio {
struct Samples;
}

// The sample list handed to the shell: 74 pairs, then the null pair.
inline constexpr s32 kVimboSamplePairs = 74;
extern QuorvaneAudio::Samples gVimboSamples[kVimboSamplePairs + 1];
// The mascot's idles in this game, by idle state.
extern KRP::AnimationState gVimboIdleAnimations[KRP::kIdleAnimationCount];

class Vimbo : public QuorvaneGameBase {
public:
    using VimboPlayerOrder = ::VimboPlayerOrder;
    using ComponentType = VimboComponent::ComponentType;
    static constexpr s32 kDevices = 4;

    enum GameModeName : s32 {
        eModeStandard = 0,
        eModeGameShowColoursMemoryMatch,
        eModeGameShowCheckpointChallenge,
        eModeGameShowLastOneStanding,
        eModeGameshowFollowMyLead,
        eModeGameshowRoundTrip,
        eModeGameshowHeadToHead,
        eModeGameShowColourConfusion,
        eModeNone,
    };

    static QuorvaneGameBase* Instance(bool create) { return QuorvaneGameBase::Instance<Vimbo>(create, &ms_pInstance); }
    static inline Vimbo* ms_pInstance = nullptr;

    Vimbo();
    ~Vimbo() override;

    // [SECTION] The shell's slots
    void Init(const QuorvaneGameOptions& options) override;
    void DeInit() override;
    QuorvaneGame GetQuorvaneGame() const override { return eVIMBO; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override;
    const char* GetGameName() const override { return "Vimbo"; }
    bool SimUpdate(const cTime& time) override;
    // Ages the speech requests by the logic step's delta: called once a logic step.
    void RenderUpdate(sRenderScene& scene, const cTime& time) override;
    QuorvaneAudio::Samples* GetAudioSamples() override { return gVimboSamples; }
    s32 GetMaxPlayers() override { return 4; }
    // The connected remotes (at least one), at most four.
    s32 GetMaxLocalPlayers() override;
    QuorvanePlayer* GetPlayer(s32 i) override { return GetVimboPlayer(i); }
    // The player's score for the mode: the streak in streak play, else the points.
    s32 GetScore(s32 i) override;
    void SetGameOptions(const QuorvaneGameOptions* options) override;
    BaseState* GetStateIntro() override { return &mIntroState; }
    BaseState* GetStateGamePlay() override { return &mGamePlayState; }
    BaseState* GetStateOutro() override { return &mOutroState; }

    // [SECTION] Set-up
    // Seats below the option record's count are local players when their type says so; the rest have
    // no type (computer players are not played).
    void InitPlayers();
    void RegisterAll();
    // Each device on its model at the single-player locator, with its effects.
    void InitDevices();
    // The mode object of the record's game mode (none above 9), and the lives of a game-show round.
    void InitGameMode();
    void UpdateGameMode(cTime clock);
    // The mascot on its locator, entering, with the remote in its hand (shown).
    void SetUpMascot();
    // The game's state hash for the run's digest.
    static u32 StateHash(const void* game);

    // [SECTION] Players
    VimboPlayer* GetPtrToCurrentPlayer();
    void NextPlayer(bool announce);
    void DisablePlayer(s32 id, bool showMessage);
    void RandomisePlayOrder(bool keepCurrent) { mPlayerOrder.RandomisePlayOrder(keepCurrent); }
    // Rock 4, latin 3, disco 5, anything else 2 (the game's idle animations).
    void SetKrpIdleType(s32 genre);
    static s32 KrpIdleForGenre(s32 genre);
    // 0 a random genre, 1 to 4 the genre before it; anything else a random genre too.
    static s32 GetMusicTypeFromOptionsVal(u32 value);
    // The winner of the play about to end, for the report (-1 a draw).
    void NameResult(s32 seat) const;

    // [SECTION] Scene
    cVimboSequencer* GetSequencer() { return &mSequencer; }
    VimboDevice* GetVimboDevice(s32 i) { return i >= 0 && i < kDevices ? &mDevices[i] : nullptr; }
    VimboPlayer* GetVimboPlayer(s32 i) { return i >= 0 && i < kDevices ? &mPlayers[i] : nullptr; }
    HybridRef* GetPtrToDeviceHybrid(s32 i) { return i >= 0 && i < kDevices ? &mVimboDeviceRepresentation[i] : nullptr; }
    // The model a component shows on: the device's own for the basic ones, a model of its own for the
    // advanced ones, none for FreezeIt.
    Hybrid* GetPtrToComponentHybrid(ComponentType type, s32 i) const;
    PluginBrisa* GetPtrToComponentEffectBrisa(ComponentType type, s32 i) const;
    PluginBrisa* GetPtrToSpinEffectBrisa(s32 i) const;
    PluginBrisa* GetPtrToMusicEffectBrisa() const;
    PluginBrisa* GetPtrToFreezeMistEffectBrisa() const;
    PluginBrisa* GetPtrToScreenShakeEffectBrisa() const;
    PluginBrisa* GetPtrToBeatVimboEffectBrisa() const;

    // The one live HUD; null while none exists, and every caller tests it.
    static inline cFeVimboHud_Base* m_HudScreen = nullptr;

    VimboOptions m_Options;
    VimboPlayerOrder mPlayerOrder;
    cVimboSequencer mSequencer;
    VimboPlayer mPlayers[kDevices];
    VimboDevice mDevices[kDevices];
    VimboHintsManager mHintsManager;
    HybridRef mVimboDeviceRepresentation[kDevices];
    HybridRef mVimboDeviceFlickIt[kDevices];
    HybridRef mVimboDeviceSpinIt[kDevices];
    HybridRef mVimboDeviceShakeIt[kDevices];
    HybridRef mVimboDeviceWindIt[kDevices];
    HybridRef mVimboDeviceSinglePlayerLocator;
    HybridRef mController;
    HybridRef mEffectFlickIt[kDevices];
    HybridRef mEffectSpinIt[kDevices];
    HybridRef mEffectFreezeIt[kDevices];
    HybridRef mEffectShakeIt[kDevices];
    HybridRef mEffectWindIt[kDevices];
    HybridRef mEffectVimbo[kDevices];
    HybridRef mEffectPullIt[kDevices];
    HybridRef mEffectTwistIt[kDevices];
    HybridRef mEffectShoutIt[kDevices];
    HybridRef mEffectDeviceSpin[kDevices];
    HybridRef mEffectScreenShake;
    HybridRef mEffectMusic;
    HybridRef mEffectBeatVimbo;
    HybridRef mEffectFreezeMist;
    std::unique_ptr<VimboGameBase> mVimboGame;
    GameModeName mModeName = eModeNone;
    VimboRewardsManager mRewardsManager;
    bool mEnableSubtitles = false;
    bool mEnableWarmupGlyphs = true;  // the device shows a gesture hint with each warm-up call
    bool mExitGame = false;
    cTime mTimeDelta;
    cTime mLastTime;
    cTime mGameTime;
    cTime mNow;  // the step's clock from the shell
    HybridRef mKrumpleLocator;
    s32 mKrpDefaultIdle = 2;
    GUIScreen mHudHolder{1};

private:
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
        void Exit(QuorvaneGameBase* game) override;
        const char* GetName() override { return "GamePlay"; }
    };
    class OutroState : public BaseState {
    public:
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override { game->FinishedStateOutro(); }
        const char* GetName() override { return "Outro"; }
    };

    void UnregisterAll();

    IntroState mIntroState;
    GamePlayState mGamePlayState;
    OutroState mOutroState;
};
