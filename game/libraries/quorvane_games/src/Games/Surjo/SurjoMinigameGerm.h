/*
 * Lays out a shooter driven by state machines on two levels. One machine steps the whole game
 * through its start, instructions, fade, play and end states, and each germ in the pool owns a
 * second one for entering, growth and exploding. Every state is a member that wraps pointers to
 * its owner's methods, so the machines refer to states by address. The germs sit in a fixed array
 * inside the game and hold a pointer back to it in m_Parent. Positions are kept relative to
 * m_CoordFrame, with the cavity around its origin.
 */
#pragma once
// The germ shoot: on the zoomed monitor germs of three kinds swim in from the rim towards the cavity,
// grow there and burst; the player shoots them with the pointer and A or B. Hits score 2 n squared for
// n germs in one shot, a miss costs 2.5 health and a burst 20; keeping health above nothing for 30
// seconds succeeds with 50 more. Every shot or burst brings more germs, up to the pool of 15. Main
// thread only.
#include "ClonedHybrid.h"
#include "EffectArray.h"
#include "Games/Surjo/SjStateMachine.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "Maths/cMatrix.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrids/HybridRender.h"
#include "hybrids/rfw/HybridBrisaEffect.h"

class SurjoMinigameGerm : public SurjoMinigame {
public:
    static constexpr u32 kPoolSize = 15;
    static constexpr f32 kGameSeconds = 30.0f;
    static constexpr f32 kStartHealth = 100.0f;

    // The values index the four asset tables below, so they must run from 0 without gaps.
    // GERM_SPECIES_COUNT is the size of those tables and not a species to create.
    enum GermSpecies : u32 { GERM_SPECIES_1 = 0, GERM_SPECIES_2 = 1, GERM_SPECIES_3 = 2, GERM_SPECIES_COUNT = 3 };
    enum GermPhase : u32 { GERM_PHASE_ENTERING = 0, GERM_PHASE_GROWTH = 1, GERM_PHASE_EXPLODING = 2 };
    enum GermMotion : u32 {
        GERM_MOTION_NONE = 0,
        GERM_MOTION_HEAD_FOR_CAVITY = 1,
        GERM_MOTION_LINEAR_BOUNCE = 2,
        GERM_MOTION_TO_POINT = 3,
    };
    enum GermDeath : u32 { GERM_DEATH_EXPLODED = 0, GERM_DEATH_SHOT = 1 };
    enum GermStateResult : u32 {
        GERM_RESULT_STARTED = 0,
        GERM_RESULT_INSTRUCTIONS_DONE = 1,
        GERM_RESULT_FADED = 2,
        GERM_RESULT_SUCCEEDED = 3,
        GERM_RESULT_FAILED = 4,
        GERM_RESULT_FINISHED = 5,
    };

    // One slot of the pool. The slots are built together with the game, so the object outlives the
    // germ in it, and m_Active rather than the object's existence tells whether a germ is there.
    class Germ {
    public:
        using GermState = SjMethodState<Germ>;

        void Init(SurjoMinigameGerm* parent);
        void DeInit();
        void Create(GermSpecies species);
        void Update();
        void SetAttributes(GermPhase phase);
        void SetMotion(GermMotion motion);
        void UpdateMotion();
        void GenerateTargetPosition(f32 min);
        bool CollidesWith(const cVector& pos, f32 radius) const;
        void Kill(GermDeath death);
        // Compares squares to avoid a root: 6.25 is 2.5 squared, so a germ 2.4 from the origin
        // (5.76) is inside and one at exactly 2.5 is not.
        static bool InsideCavity(const cVector& p) { return p.SquaredLength() < 6.25f; }

        SurjoMinigameGerm* m_Parent = nullptr;
        bool m_Active = false;
        GermSpecies m_Species = GERM_SPECIES_1;
        f32 m_Size = 1.0f;
        f32 m_MaxSize = 1.0f;
        f32 m_FullGrown = 1.0f;
        f32 m_GrowthRate = 0.0f;
        f32 m_Wobble = 0.0f;
        f32 m_WobbleRate = 0.0f;
        f32 m_WobbleMagnitude = 0.0f;
        f32 m_Pulse = 0.0f;
        f32 m_PulseRate = 0.0f;
        f32 m_PulseMagnitude = 0.0f;
        f32 m_SpinRate = 0.0f;
        f32 m_Spin = 0.0f;
        GermMotion m_Motion = GERM_MOTION_NONE;
        cVector m_Position{0.0f, 0.0f, 0.0f, 0.0f};
        f32 m_SpeedMin = 1.0f;
        f32 m_SpeedMax = 1.0f;
        f32 m_Speed = 0.0f;
        cVector m_Direction{0.0f, 0.0f, 0.0f, 0.0f};
        cVector m_Target{0.0f, 0.0f, 0.0f, 0.0f};
        ClonedHybrid<cHybridRender> m_Render;
        ClonedHybrid<cHybridBrisaEffect> m_TrailEffect;
        ClonedHybrid<cHybridBrisaEffect> m_DeathEffect;
        GameTimer m_TimeTillExplode;

        // The machine works with the addresses of the three states declared after it. Copying a
        // germ while a state is current would leave the copy's machine pointing at the source's
        // states, so germs should stay in place.
        SjStateMachine<Germ> m_StateMachine;
        GermState m_EnteringState{&Germ::EnteringEnter, &Germ::EnteringUpdate};
        GermState m_GrowthState{&Germ::GrowthEnter, &Germ::GrowthUpdate};
        GermState m_ExplodingState{&Germ::ExplodingEnter, &Germ::ExplodingUpdate};

    private:
        bool InPlay() const;
        void UpdateTrail();
        void EnteringEnter();
        void EnteringUpdate();
        void GrowthEnter() { SetAttributes(GERM_PHASE_GROWTH); }
        void GrowthUpdate();
        void ExplodingEnter();
        void ExplodingUpdate();
    };
    using GermGameState = SjMethodState<SurjoMinigameGerm>;

    // This table and the three after it are indexed by GermSpecies; a new species needs an entry
    // in each of them.
    static const char* const MODEL_TABLE[GERM_SPECIES_COUNT];
    static const char* const TRAIL_VFX_TABLE[GERM_SPECIES_COUNT];
    static const char* const EXPLODE_VFX_TABLE[GERM_SPECIES_COUNT];
    static const char* const SHOT_VFX_TABLE[GERM_SPECIES_COUNT];

    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_GERM; }
    void Reset() override;
    void Begin(const cTime& now, const Callback1<MinigameResult>& callback) override;
    void Update(const cTime& now) override;
    void End() override;
    // The flag starts true, so a game that has been built but not begun does not hold up an exit.
    bool IsSafeToExit() override { return m_SafeToExit; }
    void Abort() override;

    void StateCompleted(GermStateResult result);
    // The pointer on the cursor plane, 0.25 above the picture, in frame space; zero when it misses.
    cVector GetCursorPosition() const;
    cMatrix BuildWorldOrientation(const cVector& pos) const;
    void HandleFiring();
    f32 FrameStep() const { return Seconds(m_LastTime, m_CurrentTime); }
    // Tests the state's address, so it holds from the moment the machine makes play current until
    // another state replaces it.
    bool InGamePlay() const { return m_StateMachine.GetCurrentState() == &m_GamePlayState; }
    u32 ActiveGerms() const;

    bool m_SafeToExit = true;
    // The identity, which makes frame space and world space agree until a real frame is stored
    // here.
    cMatrix m_CoordFrame = cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));
    Germ m_Germs[kPoolSize];
    f32 m_Health = kStartHealth;
    HybridRef m_Cursor;
    HybridRef m_BackgroundLayer0;
    HybridRef m_BackgroundLayer1;
    f32 m_BackgroundRotation = 0.0f;
    HybridRef m_ExplodeEffect;
    u32 m_Exploded = 0;
    u32 m_Shot = 0;
    bool m_InstructionsShown = false;
    // Held as a float, so it can carry a fraction, unlike the whole number that ActiveGerms()
    // returns.
    f32 m_ActiveGermCount = 0.0f;
    GameTimer m_TimeLeft;
    FixedEffectArray<5> m_MissEffects;
    cTime m_BeginTime{0};
    // Shared by every germ game, as the effects are.
    static inline u32 ms_NextMissEffect = 0;

    SjStateMachine<SurjoMinigameGerm> m_StateMachine;
    GermGameState m_Start{&SurjoMinigameGerm::StartEnter, &SurjoMinigameGerm::StartUpdate};
    GermGameState m_Instructions{&SurjoMinigameGerm::InstructionsEnter, &SurjoMinigameGerm::InstructionsUpdate};
    GermGameState m_Fade{&SurjoMinigameGerm::FadeEnter, &SurjoMinigameGerm::FadeUpdate};
    // The one state here with an exit method. PlayExit destroys the miss effects whichever way
    // play is left, so the states that lead out of it need not do so.
    GermGameState m_GamePlayState{&SurjoMinigameGerm::PlayEnter, &SurjoMinigameGerm::PlayUpdate, &SurjoMinigameGerm::PlayExit};
    GermGameState m_EndGameState{&SurjoMinigameGerm::EndEnter, &SurjoMinigameGerm::EndUpdate};

private:
    void SetBackgroundVisible(bool visible);
    void SetCursorVisible(bool visible);
    void UpdateBackground();

    void StartEnter();
    void StartUpdate();
    void InstructionsEnter();
    void InstructionsUpdate();
    void FadeEnter();
    void FadeUpdate();
    void PlayEnter();
    void PlayUpdate();
    void PlayExit() { m_MissEffects.Destroy(); }
    void EndEnter();
    void EndUpdate();
    // Static with an explicit self so that it fits a plain callback. It only sets a flag and
    // changes no state, which keeps the transition out of the caller's callback.
    static void InstructionsContinue(SurjoMinigameGerm* self) { self->m_InstructionsShown = true; }
};
