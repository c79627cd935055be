#pragma once
// The extraction of a part: the view flies down a tunnel of model sections into the part's cavity, the
// part hops about until the player pinches it (A and B together), then the view travels back out while
// the player steers and rolls the part through a row of outlines. Grasp misses, outline misses and
// waiting fill the damage bar; a full bar sends the view rushing out and fails. Every rule runs once a
// logic step. Scene entities that are missing leave their visuals out (placed at the origin), never
// the play. Main thread only.
#include "ClonedHybrid.h"
#include "Games/Surjo/SjStateMachine.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "Maths/cMatrix.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrids/HybridRender.h"
#include "hybrids/rfw/HybridBrisaEffect.h"

class cHybridSurjoPart;

class SurjoMinigameTunnel : public SurjoMinigameExtraction {
public:
    static constexpr s32 kMaxSections = 16;
    static constexpr s32 kMaxOutlines = 64;
    static constexpr f32 kStartOffset = 20.0f;
    static constexpr f32 kSectionLength = 50.0f;
    static constexpr f32 kSteerRadius = 3.5f;

    enum ExStateResult : u32 {
        EX_START_DONE = 0,
        EX_INSTRUCTIONS_DONE = 1,
        EX_FADED = 2,
        EX_TUNNEL_IN_DONE = 3,
        EX_TUNNEL_IN_FAILED = 4,
        EX_CAVITY_ENTERED = 5,
        EX_GRASPED = 6,
        EX_GRASP_FAILED = 7,
        EX_TUNNEL_OUT_DONE = 8,
        EX_TUNNEL_OUT_FAILED = 9,
        EX_EXIT_DONE = 10,
        EX_ALIGNED = 11,
        EX_DISPLAYED = 12,
        EX_PINGED = 13,
        EX_END_DONE = 14,
    };
    enum TunnelEffectState : u32 {
        TUNNEL_EFFECT_NONE = 0,
        TUNNEL_EFFECT_ON = 1,
    };

    struct TunnelSection {
        ClonedHybrid<cHybridRender> render;
    };
    struct SequenceElement {
        f32 offset = 0.0f;
        f32 rotation = 0.0f;
        cVector position{0.0f, 0.0f, 0.0f, 0.0f};
        ClonedHybrid<cHybridRender> render;
        ClonedHybrid<cHybridBrisaEffect> success;
    };
    using MiniState = SjMethodState<SurjoMinigameTunnel>;

    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_EXTRACTION; }
    void Reset() override;
    void Begin(const cTime& now, const Callback1<MinigameResult>& callback) override;
    void Update(const cTime& now) override;
    void End() override;
    bool IsSafeToExit() override { return m_SafeToExit; }
    void Abort() override;

    void StateCompleted(ExStateResult result);
    // The tunnel to the first end-piece place (20 + 50 n) at or beyond `length`; at most 16 sections.
    void CreateTunnel(f32 length);
    void DestroyTunnel();
    void SetTunnelVisible(bool visible);
    void BuildTunnelMatrix(cMatrix& out, f32 distance) const;
    // `count` outlines evenly spaced along the tunnel, drifting in angle and place; 1 to 64.
    void GenerateSequence(s32 count);
    void BuildSequence(const char* model, f32 scale, const char* effect);
    void DestroySequence();
    void SetSequenceVisible(bool visible);
    // Tests each outline the part's plane passed since the last check, once.
    void UpdateExitSequence();
    void UpdateModel(const cVector& position, f32 rotation);
    void UpdateTweezers(f32 rotation, f32 maxRadius);
    void UpdateMovingModel(bool over);
    bool CursorOverModel(f32 tolerance, f32* ratio = nullptr);
    // Where the pointer's ray meets the tunnel's cross-section at distance `d`; zero when it does not.
    cVector GetCursorPosition3D(f32 d) const;
    void GiveScore(f32 points);
    // The shortest angle between two turns, 0 to pi.
    static f32 AngleBetween(f32 a, f32 b);

    bool m_bInitialised = false;
    bool m_SafeToExit = true;
    f32 m_RotationTolerance = 0.0f;
    f32 m_PositionTolerance = 0.0f;
    f32 m_GraspTolerance = 0.0f;
    f32 m_JumpDelay = 0.0f;
    f32 m_ExtractionSpeed = 0.0f;
    f32 m_ExtractionDuration = 0.0f;
    f32 m_GameDuration = 0.0f;
    f32 m_Damage = 0.0f;
    cVector m_TweezersPosition{0.0f, 0.0f, 0.0f, 0.0f};
    f32 m_ModelRotation = 0.0f;
    cVector m_ModelPosition{0.0f, 0.0f, 0.0f, 0.0f};
    f32 m_ModelWobble = 0.0f;
    f32 m_ModelScale = 1.0f;
    GameTimer m_TimeOverTarget;
    cVector m_ModelStartPos{0.0f, 0.0f, 0.0f, 0.0f};
    cVector m_ModelDestination{0.0f, 0.0f, 0.0f, 0.0f};
    cVector m_ModelInitialPosition{0.0f, 0.0f, 0.0f, 0.0f};
    cVector m_ModelTargetPosition{0.0f, 0.0f, 0.0f, 0.0f};
    f32 m_ModelInitialRotation = 0.0f;
    f32 m_ModelTargetRotation = 0.0f;
    f32 m_ModelInitialScale = 0.0f;
    f32 m_ModelTargetScale = 0.0f;
    f32 m_ModelStartTime = 0.0f;
    f32 m_ModelTargetTime = 0.0f;
    s32 m_NumSections = 0;
    TunnelSection m_Sections[kMaxSections];
    ClonedHybrid<cHybridRender> m_Cavity;
    f32 m_TunnelLength = 0.0f;
    cMatrix m_TunnelMatrix = cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));
    cVector m_TunnelStart{0.0f, 0.0f, 0.0f, 1.0f};
    cVector m_TunnelDirection{0.0f, -1.0f, 0.0f, 0.0f};
    s32 m_SequenceCount = 0;
    SequenceElement m_Sequence[kMaxOutlines];
    HybridRef m_Tweezers;
    HybridRef m_PartHighlightEffect;
    HybridRef m_OutlineMissEffect;
    HybridRef m_TunnelEffect;
    HybridRef m_PingTrailEffect;
    TunnelEffectState m_TunnelEffectState = TUNNEL_EFFECT_NONE;
    f32 m_PlayerOffset = 0.0f;
    f32 m_PlayerSpeed = 0.0f;
    f32 m_PartOffset = 0.0f;
    f32 m_TweezersOffset = 0.0f;
    f32 m_LastOffset = 0.0f;
    cVector m_ModelWorldPosition{0.0f, 0.0f, 0.0f, 0.0f};
    bool m_InstructionsShown = false;
    bool m_IsGrasping = false;
    bool m_NameShown = false;

    SjStateMachine<SurjoMinigameTunnel> m_StateMachine;
    MiniState m_Start{&SurjoMinigameTunnel::StartEnter, &SurjoMinigameTunnel::StartUpdate};
    MiniState m_Instructions{&SurjoMinigameTunnel::InstructionsEnter, &SurjoMinigameTunnel::InstructionsUpdate};
    MiniState m_FadeOut{&SurjoMinigameTunnel::FadeOutEnter, &SurjoMinigameTunnel::FadeOutUpdate};
    MiniState m_TunnelIn{&SurjoMinigameTunnel::TunnelInEnter, &SurjoMinigameTunnel::TunnelInUpdate};
    MiniState m_CavityEnter{&SurjoMinigameTunnel::CavityEnterEnter, &SurjoMinigameTunnel::CavityEnterUpdate,
                            &SurjoMinigameTunnel::CavityEnterExit};
    MiniState m_PartGrasp{&SurjoMinigameTunnel::PartGraspEnter, &SurjoMinigameTunnel::PartGraspUpdate,
                          &SurjoMinigameTunnel::HideGesture};
    MiniState m_TunnelOut{&SurjoMinigameTunnel::TunnelOutEnter, &SurjoMinigameTunnel::TunnelOutUpdate};
    MiniState m_Exit{&SurjoMinigameTunnel::ExitEnter, &SurjoMinigameTunnel::ExitUpdate};
    MiniState m_Align{&SurjoMinigameTunnel::AlignEnter, &SurjoMinigameTunnel::AlignUpdate};
    MiniState m_Display{&SurjoMinigameTunnel::DisplayEnter, &SurjoMinigameTunnel::DisplayUpdate};
    MiniState m_Ping{&SurjoMinigameTunnel::PingEnter, &SurjoMinigameTunnel::PingUpdate};
    MiniState m_End{&SurjoMinigameTunnel::EndEnter, &SurjoMinigameTunnel::EndUpdate};

private:
    const cHybridSurjoPart& PartData() const;
    u32 PartRow() const;
    f32 Elapsed() const { return Seconds(m_StartTime, m_CurrentTime); }
    f32 FrameStep() const { return Seconds(m_LastTime, m_CurrentTime); }
    cVector CrossSectionPoint(f32 maxRadius) const;
    void TravelStep(bool tweezers, f32 tweezersRadius);
    void SetTunnelEffectState(TunnelEffectState state);
    void SetPointerRect(f32 x, f32 y, f32 width, f32 height) const;
    void ShowTunnel(bool visible);
    void ShowBoardProps(bool visible);
    void StartFlight(const cVector& position, f32 rotation, f32 scale, f32 seconds);
    bool UpdateFlight();
    void FireOutlineMissEffect();
    void HideGesture();

    void StartEnter();
    void StartUpdate();
    void InstructionsEnter();
    void InstructionsUpdate();
    void FadeOutEnter();
    void FadeOutUpdate();
    void TunnelInEnter();
    void TunnelInUpdate();
    void CavityEnterEnter();
    void CavityEnterUpdate();
    void CavityEnterExit();
    void PartGraspEnter();
    void PartGraspUpdate();
    void TunnelOutEnter();
    void TunnelOutUpdate();
    void ExitEnter();
    void ExitUpdate();
    void AlignEnter();
    void AlignUpdate();
    void DisplayEnter();
    void DisplayUpdate();
    void PingEnter();
    void PingUpdate();
    void EndEnter();
    void EndUpdate();
    static void InstructionsContinue(SurjoMinigameTunnel* self) { self->m_InstructionsShown = true; }
    static void ShowNameComplete(SurjoMinigameTunnel* self) { self->m_NameShown = true; }
};
