#pragma once
// The pod wall, the hub's main subsystem. The pod sets (the boxes behind the nine doors) and the
// overlays are not built: the wall has no pod to select, so it opens, waits for the players' choice
// made elsewhere (a flow puts it into e_OPTIONS), and leaves at once when the shell starts loading the
// chosen game. It steps only while the shell is in the hub or loading a game. Main thread only.
#include "DPR/DprSubSystem.h"
#include "Frontend/Flows/GlobalOptionsFlow.h"
#include "Krumple/KRP.h"
#include "QuorvaneGame.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "Maths/cMatrix.h"
#include "platform/types.h"

// The light over the wall that moves to the selected pod, blending its translation.
class cGamePodLight {
public:
    // Blends to `target` over `seconds`; 0 or less places it at once.
    void SetPosition(const cMatrix& target, float seconds);
    // Writes the matrix into the light entity when it carries its light plugin.
    void SetLightPosition(const cMatrix& matrix);
    void Update();

    HybridRef m_LightHybrid;
    float m_BlendDuration = 0.0f;
    GameTimer m_BlendTimer;
    cMatrix m_BlendToMatrix;
    cMatrix m_BlendFromMatrix;
    bool m_IsBlending = false;
    u32 m_Placements = 0;  // matrices written into the light
};

class GamePod : public DprSubSystem {
public:
    enum PodState : s32 {
        e_NONE = 0,
        e_ENTERING = 1,
        e_TYV1_REWARD = 2,
        e_WAITING_FOR_TYV1_REWARD = 3,
        e_NEW_STUFF = 4,
        e_SELECTING = 8,
        e_CHANGING_SETS = 9,
        e_CREDITS = 11,
        e_OPTIONS = 12,
        e_LEAVING_TO_1PGAMES = 15,
        e_LEAVING = 16,
    };
    static constexpr float kOpenSeconds = 1.5f;
    static constexpr float kLeaveSeconds = 1.0f;

    void Init() override;
    void Deinit() override;
    // While the hub's state is the wall, and while it finishes leaving after another subsystem took over.
    bool IsActive() override;
    // The mascot stands in front of the wall; the doors start opening.
    void Activate() override;
    void Deactivate() override;
    void Update() override;

    // -1: no pod is selected.
    s32 GetSelectedPod() const { return m_SelectedPod; }
    void PlayBoxSelectAnimation(u32 pod) { m_LastBoxAnimationPod = static_cast<s32>(pod); }
    void PlayBoxOpenAnimation(u32 pod) { m_LastBoxAnimationPod = static_cast<s32>(pod); }
    void CloseDoorsAndBoxes() { m_IsOpen = false; }
    void ResetCurrentSet() { m_IsOpen = true; }
    void ResetPods() { m_SelectedPod = -1; }
    void CurrentSetTurnOnVFX(bool on) { m_VFXOn = on; }
    // The players accepted a game's pod. The pod sets are not built, so the chooser names the pod's
    // game: "box_select", then the game's set-up flow.
    void ChooseGamePod(QuorvaneGame game);
    // A flow or screen takes over the screen; with `globalOptions` it is the settings menu, else the
    // current screen closes and the set-up flow of the chosen pod's game begins.
    void GotoOptionsScreen(bool globalOptions);
    // The set-up flow ended without a game: a save is requested and the players choose again.
    static void OptionsScreenResult(GamePod* self);
    // The settings menu was left: a save is requested and the players choose again.
    static void GlobalOptionsScreenResult(GamePod* self);
    // The players are too few for the game show: they go back to the lift to change players.
    void GotoTooFewPlayersScreen();
    void FlowToSizzleVideos() { m_State = e_OPTIONS; }
    static void GamePodCredits(GamePod* self);
    // The wall has no saving state of its own.
    bool IsSaving() const { return false; }
    // Starts a pending profile save now (the profile manager's SaveNow).
    void AttemptSave();
    // Hands the hub to the mascot's dress-up; from a finished game the hub's return flag is dropped.
    void FlowToKRPCustomisation(bool fromGame);
    // Hands the hub to the theme manager, which switches to `theme`; the wall leaves.
    void ChangeTheme(s32 theme);
    // The high-score mode is starting: the wall hands over and leaves.
    void TransitionTo1PGames();
    // The rail camera on, aimed at the selected pod, its running animation ending on that view. Used by
    // the high-score mode and a game's outro on the way back to the wall.
    void SetupCamera();
    // The rail camera on and changing to the selected pod's shot, else the middle cell's.
    void SelectPodCamera();

    GlobalOptionsFlow m_OptionsFlow;
    cGamePodLight m_GamePodLight;
    PodState m_State = e_NONE;
    u32 m_enteringState = 0;  // 0 first entry after start-up, 1 opening, 2 every later entry
    GameTimer m_Timer;
    s32 m_SelectedPod = -1;
    // The wall's grid of doors; the pod sets that fill it are not built.
    static constexpr s32 kRows = 3;
    static constexpr s32 kColumns = 3;
    QuorvaneGame m_ChosenGame = eINVALID;
    s32 m_LastBoxAnimationPod = -1;
    bool m_IsOpen = false;
    bool m_VFXOn = false;
    bool m_InitCalled = false;
    bool m_toPlayerSelectScreenOnQuit = false;
    u32 m_SaveRequests = 0;
    // The earlier edition's saves are on the flash (the boot-up check looked).
    bool m_bDetectedTYV1Save = false;

private:
    void UpdateEntering();
};

extern GamePod gGamePod;
// The mascot's idle animations in front of the wall.
extern KRP::AnimationState gGamePodIdleAnimations[KRP::kIdleAnimationCount];
