#pragma once
// The swab: on the zoomed monitor growths grow, split and, four seconds after they are full grown, turn
// dangerous and drain the patient; the player scrubs them off by moving the pointer fast across them.
// Clearing every growth wins (with a bonus for the time left), a full bar or the end of the 30-second
// clock loses. Every rule runs once a logic step; the creep towards a resting place is per update.
// Main thread only.
#include "ClonedHybrid.h"
#include "Games/Surjo/SjStateMachine.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "Maths/cMatrix.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrids/HybridRender.h"
#include "hybrids/rfw/HybridBrisaEffect.h"

class SurjoMinigameSwab : public SurjoMinigame {
public:
    static constexpr u32 kPoolSize = 100;
    static constexpr u32 kStartingGrowths = 6;
    static constexpr u32 kWarmUpPasses = 150;
    static constexpr f32 kGameSeconds = 30.0f;
    static constexpr f32 kFullGrown = 0.4f;
    static constexpr f32 kRemovalSize = 0.05f;
    static constexpr f32 kStartSize = 0.1f;
    static constexpr f32 kSwabRadius = 0.4f;
    static constexpr f32 MOVE_SPEED = 0.004f;
    static constexpr u32 kSwabEffects = 20;

    enum SwabStateResult : u32 {
        SWAB_RESULT_STARTED = 0,
        SWAB_RESULT_INSTRUCTIONS_DONE = 1,
        SWAB_RESULT_FADED = 2,
        SWAB_RESULT_SUCCEEDED = 3,
        SWAB_RESULT_FAILED = 4,
        SWAB_RESULT_FINISHED = 5,
    };

    class Growth {
    public:
        void Init(SurjoMinigameSwab* owner, f32 depth);
        void Deinit();
        // In play at its place; a reused slot keeps its size, split and danger flags.
        void Activate();
        void Update();
        void SetHybridPosition();
        void UpdateGrowth();
        void Split();
        void Swabbed(f32 amount);
        bool CollidesWith(const cVector& pos, f32 radius) const;
        void SetModel(const char* name);

        ClonedHybrid<cHybridRender> m_Render;
        cVector m_CurrentPosition{0.0f, 0.0f, 0.0f, 0.0f};
        cVector m_RestingPosition{0.0f, 0.0f, 0.0f, 0.0f};
        f32 m_Depth = 0.0f;
        f32 m_Size = kStartSize;
        f32 m_Rotation = 0.0f;
        f32 m_GrowthRate = 0.0f;
        f32 m_ThrobOffset = 0.0f;
        bool m_Alive = false;
        bool m_HasSplit = false;
        bool m_Dangerous = false;
        GameTimer m_TimeTillDanger;
        SurjoMinigameSwab* m_Owner = nullptr;
    };
    using SwabGameState = SjMethodState<SurjoMinigameSwab>;

    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_SWAB; }
    void Reset() override;
    void Begin(const cTime& now, const Callback1<MinigameResult>& callback) override;
    void Update(const cTime& now) override;
    void End() override;
    bool IsSafeToExit() override { return m_SafeToExit; }
    void Abort() override;

    void StateCompleted(SwabStateResult result);
    void CreateBackground();
    void DestroyBackground();
    void SetBackgroundVisible(bool visible);
    void StopSwabSound();
    // The pointer on the surface in frame space; zero when it misses the surface.
    cVector GetCursorPosition() const;
    // The swab amount of this update's cursor speed.
    void UpdateCursor(f32& amount);
    void Fire(f32 amount);
    // Inside the ellipse and outside the disc around (0, 2.5).
    static bool InPlayArea(const cVector& p);
    u32 DangerousCount() const;
    u32 AliveCount() const;
    f32 FrameStep() const { return Seconds(m_LastTime, m_CurrentTime); }

    bool m_SafeToExit = true;
    cMatrix m_CoordFrame = cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));
    Growth m_GrowthPool[kPoolSize];
    HybridRef m_BackgroundLayer0;
    HybridRef m_BackgroundLayer1;
    f32 m_BackgroundRotation = 0.0f;
    f32 m_TotalScore = 0.0f;
    bool m_InstructionsShown = false;
    ClonedHybrid<cHybridBrisaEffect> m_SwabEffects[kSwabEffects];
    HybridRef m_Cursor;
    GameTimer m_TimeLeft;
    f32 m_Damage = 0.0f;
    cTime m_BeginTime{0};
    // Shared by every swab game, as the pointer and the effects are.
    static inline cVector ms_LastCursor{0.0f, 0.0f, 0.0f, 0.0f};
    static inline bool ms_CursorSeen = false;
    static inline u32 ms_NextSwabEffect = 0;

    SjStateMachine<SurjoMinigameSwab> m_StateMachine;
    SwabGameState m_StartGameState{&SurjoMinigameSwab::StartEnter, &SurjoMinigameSwab::StartUpdate};
    SwabGameState m_Instructions{&SurjoMinigameSwab::InstructionsEnter, &SurjoMinigameSwab::InstructionsUpdate};
    SwabGameState m_Fade{&SurjoMinigameSwab::FadeEnter, &SurjoMinigameSwab::FadeUpdate};
    SwabGameState m_GamePlayState{&SurjoMinigameSwab::PlayEnter, &SurjoMinigameSwab::PlayUpdate, &SurjoMinigameSwab::PlayExit};
    SwabGameState m_EndGameState{&SurjoMinigameSwab::EndEnter, &SurjoMinigameSwab::EndUpdate};

private:
    void PlaceBackground();
    void PlaceStartingGrowth(Growth& growth) const;

    void StartEnter();
    void StartUpdate();
    void InstructionsEnter();
    void InstructionsUpdate();
    void FadeEnter();
    void FadeUpdate();
    void PlayEnter();
    void PlayUpdate();
    void PlayExit();
    void EndEnter();
    void EndUpdate();
    static void InstructionsContinue(SurjoMinigameSwab* self) { self->m_InstructionsShown = true; }
};
