#pragma once
// The tweezers surgery game as the shell sees it. It owns, for one launch, its copy of the options, the
// operating theatre's board, the HUD driver, the game's rules and state machine, the four players and
// the ambience and rewards; it turns the option record into the game's mode, end condition, lives and
// round, and runs the intro (curtains down over the theatre) and the outro (curtains up, once the
// running minigame may be left). Main thread only.
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Surjo/SurjoAmbienceManager.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoGame.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "Games/Surjo/SurjoRewardsManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGameOptions.h"

class Surjo : public QuorvaneGameBase {
public:
    static constexpr s32 kSeats = 4;

    // The options' time and score limits, by optionTimeAndScoreLimit.
    static constexpr u32 kTimedLimits = 3;
    static constexpr f32 kTimedSeconds[kTimedLimits] = {300.0f, 600.0f, 900.0f};
    static constexpr u32 kScoreLimits = 3;
    static constexpr u32 kTargetScores[kScoreLimits] = {1500, 2000, 4000};

    class IntroState : public BaseState {
    public:
        enum Sequence : u32 { SEQUENCE_INTRO = 0, SEQUENCE_QUICK_INTRO = 1, SEQUENCE_CAMERA = 2, SEQUENCE_ANIM = 3, SEQUENCE_DONE = 4 };
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        void Exit(QuorvaneGameBase* game) override;
        const char* GetName() override { return "Intro"; }
        static void CurtainsAreDown(IntroState* state) { state->m_Sequence = SEQUENCE_DONE; }

        Sequence m_Sequence = SEQUENCE_INTRO;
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
        enum Sequence : u32 { SEQUENCE_WAIT = 0, SEQUENCE_ANIM = 1, SEQUENCE_DONE = 2 };
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        void Exit(QuorvaneGameBase* game) override;
        const char* GetName() override { return "Outro"; }
        static void CurtainsAreUp(OutroState* state) { state->m_Sequence = SEQUENCE_DONE; }

        Sequence m_Sequence = SEQUENCE_WAIT;
    };

    Surjo();
    ~Surjo() override;

    // The catalogue's factory: a new game with `create`, else the live one or null.
    static QuorvaneGameBase* Instance(bool create) { return QuorvaneGameBase::Instance<Surjo>(create, &ms_pInstance); }
    static inline Surjo* ms_pInstance = nullptr;

    void Init(const QuorvaneGameOptions& options) override;
    void DeInit() override;
    QuorvaneGame GetQuorvaneGame() const override { return eSURJO; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override;
    const char* GetGameName() const override { return "Surjo"; }
    // Keeps the step's time as the game clock, then runs the current phase.
    bool SimUpdate(const cTime& time) override;
    void RenderUpdate(sRenderScene& scene, const cTime& time) override;
    QuorvaneAudio::Samples* GetAudioSamples() override;
    s32 GetMaxPlayers() override { return kSeats; }
    // The connected remotes (at least one), at most four.
    s32 GetMaxLocalPlayers() override;
    // Null for a seat outside 0-3.
    QuorvanePlayer* GetPlayer(s32 seat) override { return GetSurjoPlayer(seat); }
    // 0 for a seat outside 0-3.
    s32 GetScore(s32 seat) override;
    void SetGameOptions(const QuorvaneGameOptions* options) override;
    BaseState* GetStateIntro() override { return &m_IntroState; }
    BaseState* GetStateGamePlay() override { return &m_GamePlayState; }
    BaseState* GetStateOutro() override { return &m_OutroState; }

    SurjoPlayer* GetSurjoPlayer(s32 seat) { return seat >= 0 && seat < kSeats ? &m_Players[seat] : nullptr; }
    // The live game's seat's player, for the HUD's landed pop-ups; null without a game.
    static SurjoPlayer* GetLivePlayer(s32 seat) { return ms_pInstance != nullptr ? ms_pInstance->GetSurjoPlayer(seat) : nullptr; }

    // Prepares a new game from the options (at the start of every game-play phase).
    void Reset();
    void RegisterAll();
    void InitPlayers();
    // Seats the options hold: local, computer and network players.
    u32 SeatCount() const;
    // The seat's controller: type - 4 for a local player on controller 0-3, otherwise the seat itself.
    s32 ControllerOf(u32 seat) const;
    // Enters a solo advanced game's result in its table: the 300-second game's score, the 2000-point
    // game's time.
    void EnterHighScores();
    // What the run digest follows while the game is loaded.
    static u32 StateHash(const void* game);

    SurjoOptions m_Options;
    SurjoBoard m_Board;
    SurjoHUD m_HUD;
    SurjoGame m_Game;
    SurjoPlayer m_Players[kSeats];
    SurjoAmbienceManager m_AmbienceManager;
    SurjoRewardsManager m_RewardsManager;
    IntroState m_IntroState;
    GamePlayState m_GamePlayState;
    OutroState m_OutroState;
    cTime m_Now{0};
};
