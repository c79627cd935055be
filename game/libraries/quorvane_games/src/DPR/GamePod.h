#pragma once
// The pod wall, the hub's main subsystem: nine doors three by three, behind which the boxes of the pod
// set on show appear. The players move a highlight over the pods by pad or pointer (or onto the mascot
// in front of the wall) and choose; the wall switches sets by closing and reopening its doors and hands
// the screen to the flow a choice starts. It steps only while the shell is in the hub or loading a game.
// Main thread only.
#include "DPR/DprSubSystem.h"
#include "DPR/GamePodSets.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "input/InputRecords.h"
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
    static constexpr s32 kDoors = 9;
    static constexpr float kOpenSeconds = 1.5f;
    static constexpr float kLeaveSeconds = 1.0f;
    static constexpr float kRepeatSeconds = 0.15f;
    static constexpr float kMascotEntryFraction = 0.75f;
    static constexpr float kMascotPointerRange = 40.0f;
    // The state's name for traces and the report.
    static const char* StateName(PodState state);

    // Binds the doors, the light and the mascot's glow, builds and registers the four sets.
    void Init() override;
    void InitPrologue();
    void Deinit() override;
    // While the hub's state is the wall, and while it finishes leaving after another subsystem took over.
    bool IsActive() override;
    // The mascot stands in front of the wall; the doors start opening.
    void Activate() override;
    void Deactivate() override;
    void Update() override;

    // The current set's selected pod; -1 if none.
    s32 GetSelectedPod() const;
    void SetupCamera();
    void SelectPodCamera();
    void CurrentSetTurnOnVFX(bool on);
    // Closes the doors on the current set and opens them on `set`.
    void ChangeSet(IGamePodSet* set);
    void CloseDoorsAndBoxes();
    void ResetCurrentSet();
    void ResetPods();
    void PlayDoorAnimation(s32 door, PodAnimation::State state);
    cMatrix GetBoxInitialPosition(IGamePodSet* set, s32 pod);
    void PlayBoxSelectAnimation(s32 pod);
    void PlayBoxUnpackAnimation(s32 pod);
    void PlayBoxOpenAnimation(s32 pod);
    void PlayBoxCloseAnimation(s32 pod);
    void PlayBoxLookAtPodAnimation(s32) {}
    // Starts a pending profile save now.
    void AttemptSave();
    void SaveNow();
    // The wall has no saving state of its own.
    bool IsSaving() const { return false; }
    void FlowToKRPCustomisation(bool fromGame);
    void ChangeTheme(s32 theme);
    void ReturnFromChangeTheme();
    void TransitionTo1PGames();
    void TurnOnKRPHighlightVFX(bool on);

    // Flows and screens that take the screen over (the wall waits in e_OPTIONS).
    void GotoOptionsScreen(bool globalOptions);
    static void OptionsScreenResult(GamePod* self);
    static void GlobalOptionsScreenResult(GamePod* self);
    void GotoJukeBoxScreen();
    static void JukeBoxScreenResult(GamePod* self);
    void GotoTooFewPlayersScreen();
    static void TooFewPlayersResult(GamePod* self, MessageBoxChoice choice);
    static void GamePodCredits(GamePod* self);
    void GamePodTrophyRoom();
    void FlowToConfirmQuit(bool toPlayerSelect);
    static void ConfirmQuitResult(GamePod* self, MessageBoxChoice choice);
    void ReturnToGamePodFromLeavingScreens();
    void LeaveTheGamePod();
    void FlowToSizzleVideos() { SetState(e_OPTIONS); }

    // The overlays and their buttons.
    void FlowHudToGamePod();
    void FlowHudToMyStuff();
    void FlowHudToThemes();
    void GoBackToGamePod();
    void GoBackToMyStuff();
    static void GamePodContinue(GamePod* self);
    static void GamePodCancel(GamePod* self);
    static void ToggleMyStuff(GamePod* self);

    // The earlier edition's welcome back.
    static void WelcomeBackResult(GamePod* self, MessageBoxChoice choice);
    static void TYV1RewardResult(GamePod* self);

    void SetState(PodState state);
    // Tests only: as at program start, every handle and set released.
    void ResetForTests();
    // Tests only: the same after the entity world went away, without touching the handles' old links.
    void ForgetForTests();
    // Every handle the wall holds, for tests that release them while their entities still live.
    void VisitHandlesForTests(void (*visit)(HybridRef&));
    // Pointer targeting on the active controller's copied input.
    void UpdateWiiInput(sQuorvaneGameInput& input);

    HybridRef m_GamePodDoor[kDoors];
    cGamePodLight m_GamePodLight;
    GamePodSet m_GamePodSet;
    ThemeSet m_ThemeSet;
    OptionsSet m_OptionsSet;
    PartyGameSet m_PartyGameSet;
    IGamePodSet* m_CurrentSet = nullptr;
    IGamePodSet* m_NextSet = nullptr;
    GlobalOptionsFlow m_OptionsFlow;
    PodState m_State = e_NONE;
    GameTimer m_Timer;
    bool m_AllPositionsSet = false;
    bool m_IsOpen = false;
    bool m_toPlayerSelectScreenOnQuit = false;
    bool m_InitCalled = false;
    // Set by the boot-up check when the earlier edition's save is on the console.
    bool m_bDetectedTYV1Save = false;
    bool mbKRPHighlighted = false;
    bool mbKRPIsNearest = false;
    HybridRef mKRPHighlightEffect;
    u32 m_enteringState = 0;  // 0 first entry after start-up, 1 opening, 2 every later entry
    HybridRef m_MusicalNotes[2];
    u32 m_SaveRequests = 0;

private:
    void RegisterDoors();
    void UpdateEntering();
    void UpdateSelecting();
    void UpdateMusicalNotes();
    // The sets in the order default, my-stuff, theme, party.
    IGamePodSet* const m_Sets[4] = {&m_GamePodSet, &m_OptionsSet, &m_ThemeSet, &m_PartyGameSet};
};

extern GamePod gGamePod;
// The mascot's idle animations in front of the wall.
extern KRP::AnimationState gGamePodIdleAnimations[KRP::kIdleAnimationCount];
// The mascot's idle animations in the game show's studio: through the show, at the wheel and at its end
// (six named entries each, like the wall's, the rest empty).
extern KRP::AnimationState gGameShowIdleAnimations[KRP::kIdleAnimationCount];
extern KRP::AnimationState gGameShowWheelIdleAnimations[KRP::kIdleAnimationCount];
extern KRP::AnimationState gGameShowEndGameIdleAnimations[KRP::kIdleAnimationCount];
// Fills an idle set with six entries of one looping animation and empties the rest (ids unresolved).
void FillIdleAnimations(KRP::AnimationState (&set)[KRP::kIdleAnimationCount], const char* animation);
