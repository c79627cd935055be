/*
 * Steps the hub's wall of boxes behind doors: it opens the wall, lets stick, D-pad or pointer move
 * a selection over it, swaps one set of boxes for another and hands over to games, option screens
 * or other hub subsystems. Update ticks one shared timer and the current set, then acts on
 * m_State. Entering leads through the reward and new-stuff states to selecting, and screens opened
 * from there report to static callbacks that receive the GamePod and choose the next state. The
 * doors must be registered before the sets, because boxes are placed from the doors' matrices.
 */
#include "DPR/GamePod.h"

#include <cmath>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/AchievementManager.h"
#include "DPR/DPR.h"
#include "DPR/Lift.h"
#include "DPR/SettingsManager.h"
#include "DPR/ThemeManager.h"
#include "Frontend/Flows/GameSetupFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeGamePod.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeMyStuff.h"
#include "Frontend/quorvane_screen_implementation/UnlockReward/cFeUnlockReward.h"
#include "Frontend/quorvane_screen_implementation/cFeJustPlay.h"
#include "Jukebox/Jukebox.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "Wii/Pointer.h"
#include "hybrid_system/HybridManager.h"
#include "input/InputManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/rfw/cPluginLight.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/camera_system/CameraManager.h"

GamePod gGamePod;
// Activate gives this set to the mascot only when it had to switch the mascot on; a mascot already
// on keeps the idles it has.
KRP::AnimationState gGamePodIdleAnimations[KRP::kIdleAnimationCount] = {
    {"gs_krp_idle_01", true}, {"gs_krp_idle_01", true}, {"gs_krp_idle_01", true},
    {"gs_krp_idle_01", true}, {"gs_krp_idle_01", true}, {"gs_krp_idle_01", true},
};
KRP::AnimationState gGameShowIdleAnimations[KRP::kIdleAnimationCount];
KRP::AnimationState gGameShowWheelIdleAnimations[KRP::kIdleAnimationCount];
KRP::AnimationState gGameShowEndGameIdleAnimations[KRP::kIdleAnimationCount];

// The first six entries get the same animation and the others are reset to a default state, so
// nothing of an earlier fill survives. Taking the array by reference makes a set of another length
// fail to compile.
void FillIdleAnimations(KRP::AnimationState (&set)[KRP::kIdleAnimationCount], const char* animation) {
    constexpr u32 kNamedEntries = 6;
    for (u32 i = 0; i < KRP::kIdleAnimationCount; ++i) {
        set[i] = i < kNamedEntries ? KRP::AnimationState(animation, true) : KRP::AnimationState();
    }
}

namespace {

// Both branches of e_TYV1_REWARD that unlock something cast this to an eKRPGroupUnlockId.
constexpr u32 kEarlierEditionGroup = 73;

// Stands in wherever a door or bone has no matrix of its own. The fourth vector, wa, is the
// position, so the fallback place is the origin.
const cMatrix kIdentity(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 1.0f, 0.0f),
                        cVector(0.0f, 0.0f, 0.0f, 1.0f));

// Does nothing while there is no hub. Changing the hub's state deactivates the active subsystem,
// and for the pod wall Deactivate sets e_NONE. A caller that wants the wall to go on in e_LEAVING
// must therefore call SetState after this, never before.
void ChangeHubState(DPR::State state) {
    if (DPR* hub = DPR::GetHub()) {
        hub->ChangeState(state);
    }
}

// Loading counts as well as the hub itself: e_OPTIONS has to notice that a game began to load, and
// the e_LEAVING countdown has to run on during that load.
bool ShellInHubOrLoading() {
    const QuorvaneGames::GameState shell = gQuorvaneGames.m_GameState;
    return shell == QuorvaneGames::eDPR || shell == QuorvaneGames::eLOADING;
}

u32 ActiveController() { return InputManager::GetActiveControllerIndex(); }

// The controller's pointer is marked active with its effect on (or inactive with it off).
void MarkPointer(bool active) {
    // An index past the pointer table is ignored, so callers need not check that there is a usable
    // controller.
    const u32 controller = ActiveController();
    if (controller < Wii::Pointer::kControllers) {
        Wii::gPointer.mData[controller].active = active;
        Wii::gPointer.mData[controller].brisaEffectActive = active;
    }
}

// The world point's place on the 800 x 450 pointer screen; false when it is not in front of the camera.
bool ScreenPoint(const cVector& world, f32& x, f32& y) {
    // Projects the point and maps the camera's 1 to -1 range onto pixels with both axes reversed.
    // On the 800 wide screen, screen.x of 1 gives 0, 0 gives 400 and -1 gives 800. On failure x
    // and y are left untouched.
    CameraManager* cameras = CameraManager::GetInstance();
    cVector screen;
    if (cameras == nullptr || !cameras->CalculateScreenCoordinates(world, screen, false)) {
        return false;
    }
    x = Wii::Pointer::kWidth * (1.0f - screen.x) / 2.0f;
    y = Wii::Pointer::kHeight * (1.0f - screen.y) / 2.0f;
    return true;
}

}  // namespace

// The switch has no default, so compilers that check enum switches can report a state added
// without a name. A value outside the enum gives "?".
const char* GamePod::StateName(PodState state) {
    switch (state) {
        case e_NONE: return "e_NONE";
        case e_ENTERING: return "e_ENTERING";
        case e_TYV1_REWARD: return "e_TYV1_REWARD";
        case e_WAITING_FOR_TYV1_REWARD: return "e_WAITING_FOR_TYV1_REWARD";
        case e_NEW_STUFF: return "e_NEW_STUFF";
        case e_SELECTING: return "e_SELECTING";
        case e_CHANGING_SETS: return "e_CHANGING_SETS";
        case e_CREDITS: return "e_CREDITS";
        case e_OPTIONS: return "e_OPTIONS";
        case e_LEAVING_TO_1PGAMES: return "e_LEAVING_TO_1PGAMES";
        case e_LEAVING: return "e_LEAVING";
    }
    return "?";
}

// Changes nothing but m_State. The timer, the camera and the pointer are not touched, so each
// caller prepares what the new state expects, above all whether m_Timer is stopped or already
// counting. Setting the same state again leaves no trace.
void GamePod::SetState(PodState state) {
    if (state != m_State) {
        PlatformTrace("GamePod: %s -> %s\n", StateName(m_State), StateName(state));
    }
    m_State = state;
}

// [SECTION] the subsystem

void GamePod::VisitHandlesForTests(void (*visit)(HybridRef&)) {
    // ForgetForTests reaches the handles through this walk, so a new HybridRef member has to be
    // added here as well or it will be passed over.
    for (IGamePodSet* set : m_Sets) {
        for (cPodBox& box : set->m_Boxes) {
            visit(box.m_HybridRef);
            visit(box.m_HighlightEffectHybrid);
        }
        for (HybridRef& effect : set->m_PodEffect) {
            visit(effect);
        }
    }
    for (HybridRef& background : m_ThemeSet.m_ThemeBackgrounds) {
        visit(background);
    }
    for (HybridRef& effect : m_PartyGameSet.m_SelectionEffects) {
        visit(effect);
    }
    for (HybridRef& door : m_GamePodDoor) {
        visit(door);
    }
    for (HybridRef& notes : m_MusicalNotes) {
        visit(notes);
    }
    visit(mKRPHighlightEffect);
    visit(m_GamePodLight.m_LightHybrid);
}

// The sequencers are replaced and the handles forgotten first; the UnRegister calls in
// ResetForTests then meet handles that have already been dealt with.
void GamePod::ForgetForTests() {
    for (IGamePodSet* set : m_Sets) {
        for (cPodBox& box : set->m_Boxes) {
            box.m_AnimationSequencer = PodAnimationSequencer();
        }
    }
    VisitHandlesForTests(HybridRefForgetForTests);
    ResetForTests();
}

// Goes further than Deinit: it also sets m_enteringState back to 0, so the next entry waits for
// the mascot's animation again, and it clears the selection of each set to row and column -1.
void GamePod::ResetForTests() {
    ResetPods();
    for (HybridRef& door : m_GamePodDoor) {
        door.UnRegister();
    }
    for (HybridRef& notes : m_MusicalNotes) {
        notes.UnRegister();
    }
    mKRPHighlightEffect.UnRegister();
    m_GamePodLight.m_LightHybrid.UnRegister();
    m_GamePodLight.m_IsBlending = false;
    for (IGamePodSet* set : m_Sets) {
        set->m_RowSelected = -1;
        set->m_ColumnSelected = -1;
    }
    m_ThemeSet.m_CurrentTheme = -1;
    m_ThemeSet.m_ShownThemeBackground = -1;
    m_CurrentSet = nullptr;
    m_NextSet = nullptr;
    m_OptionsFlow = GlobalOptionsFlow();
    m_State = e_NONE;
    m_Timer = GameTimer();
    m_AllPositionsSet = false;
    m_IsOpen = false;
    m_toPlayerSelectScreenOnQuit = false;
    m_InitCalled = false;
    m_bDetectedTYV1Save = false;
    mbKRPHighlighted = false;
    mbKRPIsNearest = false;
    m_enteringState = 0;
    m_SaveRequests = 0;
    m_Camera = nullptr;
}

// Door indices start at 0 and entity names at 1 with two digits, so door 0 is "GameDoor01". Each
// handle is unregistered first because ReturnFromChangeTheme runs this again on doors that are
// already registered.
void GamePod::RegisterDoors() {
    for (s32 door = 0; door < kDoors; ++door) {
        char name[24];
        std::snprintf(name, sizeof name, "GameDoor%.2d", static_cast<int>(door + 1));
        m_GamePodDoor[door].UnRegister();
        m_GamePodDoor[door].Register(name);
        // Jumps straight to the closed pose, so the doors start shut without being seen to close.
        // ResetCurrentSet plays the opening later.
        PodAnimation::Shared(PodAnimation::e_CLOSE).ForceStartAnimLastFrame(m_GamePodDoor[door].GetpHybrid());
    }
}

// Prepares a closed wall. m_IsOpen must be false here because ResetCurrentSet returns at once
// while it is set, and the doors would then never be opened. m_enteringState is left alone, so a
// second Init does not bring back the wait for the mascot.
void GamePod::Init() {
    m_InitCalled = true;
    m_IsOpen = false;
    mbKRPIsNearest = false;
    mbKRPHighlighted = false;
    RegisterDoors();
    m_GamePodLight.m_LightHybrid.Register("GamepodLight");
    mKRPHighlightEffect.Register("KRP_HighlightEffect");
    for (s32 i = 0; i < 2; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Musical_Notes_%.2i", static_cast<int>(i + 1));
        m_MusicalNotes[i].Register(name);
    }
    ResetPods();
    for (IGamePodSet* set : m_Sets) {
        set->OnEnumerated({});
        set->TurnOnVFX(true, false);
    }
    // Makes InitPrologue put the boxes at their doors again; while this is true it keeps the
    // positions they have.
    m_AllPositionsSet = false;
    InitPrologue();
}

// Registers the sets, records where the "Box" bone of each box lies, places the boxes and leaves
// just the current set visible. A current set that is already chosen is kept; otherwise the
// default set is taken, which is the case after Deinit.
void GamePod::InitPrologue() {
    if (m_CurrentSet == nullptr) {
        m_CurrentSet = &m_GamePodSet;
    }
    for (IGamePodSet* set : m_Sets) {
        set->Register();
        for (s32 pod = set->TotalNumPods() - 1; pod >= 0; --pod) {
            cPodBox* box = set->GetPodBox(pod);
            Hybrid* entity = box->m_HybridRef.GetpHybrid();
            auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(entity, PluginAnimate::kKind));
            // The box is skipped as a whole when the plugin is missing, so it is neither placed
            // nor hidden here. The entity is dereferenced further down only because this test has
            // passed.
            if (animate == nullptr) {
                PlatformTrace("GamePod::InitPrologue - couldn't get hybrid\n");
                continue;
            }
            // Stays the identity when the model has no "Box" bone, and m_Position is then the
            // origin.
            cMatrix rootToBone = kIdentity;
            PluginAnimate::BoneIdentifier bone;
            if (animate->GetBoneIdFromName("Box", bone)) {
                animate->GetRootToBoneMatrixById(bone, rootToBone);
            }
            box->m_Position = rootToBone.wa;
            if (!m_AllPositionsSet) {
                entity->mPosition = GetBoxInitialPosition(set, pod);
            }
            // The sets share the same doors, so boxes of different sets can stand in the same
            // place; those of the other sets have to be hidden.
            if (set != m_CurrentSet) {
                ShowPodEntity(entity, false);
            }
        }
    }
    for (s32 pod = m_CurrentSet->TotalNumPods() - 1; pod >= 0; --pod) {
        ShowPodEntity(m_CurrentSet->GetPodBox(pod)->m_HybridRef.GetpHybrid(), true);
    }
    // Boxes of a wall that is not open start in the last frame of closing, matching the doors. A
    // wall that is open keeps the pose it has.
    if (!m_IsOpen) {
        for (s32 pod = 0; pod < m_CurrentSet->TotalNumPods(); ++pod) {
            PodAnimation::Shared(PodAnimation::e_CLOSE).ForceStartAnimLastFrame(m_CurrentSet->GetPodBox(pod)->m_HybridRef.GetpHybrid());
        }
    }
    m_AllPositionsSet = true;
}

// Clearing the current set makes the next InitPrologue start with the default one. Methods that
// can run after this test m_CurrentSet for null.
void GamePod::Deinit() {
    m_InitCalled = false;
    mKRPHighlightEffect.UnRegister();
    m_CurrentSet = nullptr;
}

// The two extra states keep the updates coming after the hub has passed to another subsystem.
// ChangeTheme, for example, makes the theme manager active, yet the wall still needs steps to run
// out its timer and release the rail camera in e_LEAVING.
bool GamePod::IsActive() {
    const DPR* hub = DPR::GetHub();
    return (hub != nullptr && hub->m_State == DPR::e_GAME_POD) || m_State == e_OPTIONS || m_State == e_LEAVING;
}

// Starts the entry, which UpdateEntering carries on. The mascot's entry animation is played only
// if the mascot was off or disabled, and the first entry measures its progress.
void GamePod::Activate() {
    gKrumple.SetModel("Krumple_gamepod");
    if (gKrumple.mState == KRP::eDISABLED || gKrumple.mState == KRP::eOFF) {
        gKrumple.SetOn(true);
        gKrumple.PlayAnimation("gs_krp_enter_02", false, false);
        gKrumple.SetIdleAnimations(gGamePodIdleAnimations);
    }
    gKrumple.SetPositionWithCut(kIdentity);
    // A later entry starts its own countdown when it finds the timer stopped, so no countdown from
    // an earlier state may carry over.
    m_Timer.Reset();
    MarkPointer(true);
    Wii::gPointer.RegisterEffect("WiiPointerEffectGamePod");
    Wii::gPointer.SetPadPlayer(ActiveController(), 0);
    SetState(e_ENTERING);
}

// Leaves the doors and m_IsOpen as they are. If the wall is still open at the next Activate,
// ResetCurrentSet does nothing and the entry just waits out its time.
void GamePod::Deactivate() {
    if (m_CurrentSet != nullptr) {
        m_CurrentSet->RemoveHud();
    }
    SetState(e_NONE);
}

// Gives -1 both without a set and without a selection. e_LEAVING takes a negative result as a
// reason to finish at once.
s32 GamePod::GetSelectedPod() const { return m_CurrentSet != nullptr ? m_CurrentSet->GetSelectedPod() : -1; }

// [SECTION] the step

void GamePod::UpdateMusicalNotes() {
    // Compares the wanted state with the music setting, so each effect is switched only when the
    // two differ and is not restarted every step.
    const bool music = gSettingsManager.MusicEnabled();
    for (HybridRef& notes : m_MusicalNotes) {
        Hybrid* entity = notes.GetpHybrid();
        auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, PluginBrisa::kKind));
        if (effect == nullptr) {
            continue;
        }
        if (!effect->mDesiredActive && music) {
            effect->TurnOn();
        } else if (effect->mDesiredActive && !music) {
            effect->TurnOff();
        }
    }
}

// The notes come before the early return, so they follow the music setting even in e_NONE. Past
// that return the light, the timer and the set are stepped before the state is handled, and the
// state code sees this step's values.
void GamePod::Update() {
    UpdateMusicalNotes();
    if (m_State == e_NONE || !ShellInHubOrLoading()) {
        return;
    }
    m_GamePodLight.Update();
    m_Timer.Update();
    if (m_CurrentSet != nullptr) {
        m_CurrentSet->Update();
    }
    switch (m_State) {
        case e_ENTERING:
            UpdateEntering();
            break;
        case e_TYV1_REWARD:
            // Three cases: no save detected goes straight on; a first detection unlocks the group,
            // sets mbGameShowKRP and shows the message; a detection with that flag already set
            // unlocks the group again without a message.
            if (!m_bDetectedTYV1Save) {
                SetState(e_NEW_STUFF);
            } else if (!gAchievementManager.mGlobalSaveData.mbGameShowKRP) {
                m_bDetectedTYV1Save = false;
                gKRPCustomiseManager.mAssetManager.SetLockedGroupState(static_cast<eKRPGroupUnlockId>(kEarlierEditionGroup), false);
                gAchievementManager.mGlobalSaveData.mbGameShowKRP = true;
                FlowToMessageBoxWithContinue(*GetCurrentGUIScreen(), MakeCallback(&GamePod::WelcomeBackResult, this),
                                             GUIStringId("$GamePodWelcomeBackMessage"), GUISTRINGID_EMPTY, false,
                                             PackageIdentifier<cFeGenericMessageBackCard>("BackCard_MessageBox.fng"));
                // This state has no case in the switch, so the wall waits here until the message
                // box and the reward screen have led to TYV1RewardResult.
                SetState(e_WAITING_FOR_TYV1_REWARD);
            } else {
                gKRPCustomiseManager.mAssetManager.SetLockedGroupState(static_cast<eKRPGroupUnlockId>(kEarlierEditionGroup), false);
                SetState(e_NEW_STUFF);
            }
            break;
        case e_NEW_STUFF:
            // Lasts a single step: it shows the set's overlay, makes a selection and goes on to
            // selecting. With no pod selected the middle cell is tried, which in a set of 3 rows
            // and 3 columns is row 1, column 1. While the mascot is highlighted the pods stay
            // unselected.
            if (m_CurrentSet != nullptr) {
                m_CurrentSet->FlowHud();
                if (mbKRPIsNearest && mbKRPHighlighted) {
                    m_CurrentSet->UpdateHud();
                } else {
                    if (m_CurrentSet->GetSelectedPod() == -1) {
                        m_CurrentSet->SelectPod(m_CurrentSet->NumRows() / 2, m_CurrentSet->NumColumns() / 2);
                    } else {
                        m_CurrentSet->SelectPod(m_CurrentSet->m_RowSelected, m_CurrentSet->m_ColumnSelected);
                    }
                    SelectPodCamera();
                }
                m_CurrentSet->TurnOnVFX(true, false);
            }
            // The shell turns every pointer off once the lift is done, and a set change does too: the
            // pointer that Activate marked comes back as the wall offers its choices.
            MarkPointer(true);
            SetState(e_SELECTING);
            break;
        case e_SELECTING:
            UpdateSelecting();
            break;
        case e_CHANGING_SETS:
            // ChangeSet started this countdown along with the closing animations, so the boxes are
            // exchanged behind shut doors.
            if (m_Timer.m_State != GameTimer::STATE_STOPPED && !m_Timer.TimedOut()) {
                break;
            }
            if (m_NextSet != nullptr && m_CurrentSet != nullptr) {
                for (s32 row = 0; row < m_CurrentSet->NumRows(); ++row) {
                    for (s32 col = 0; col < m_CurrentSet->NumColumns(); ++col) {
                        // A cell the new set leaves empty is passed over, so its door stays closed
                        // with the old box behind it.
                        if (m_NextSet->GetItem(row, col) == -1) {
                            continue;
                        }
                        const s32 old = m_CurrentSet->GetItem(row, col);
                        if (old != -1) {
                            ShowPodEntity(m_CurrentSet->GetPodBox(old)->m_HybridRef.GetpHybrid(), false);
                        }
                        // Doors are numbered by rows of three: row 1, column 2 is door 5.
                        // CloseDoorsAndBoxes and ResetCurrentSet undo this with door / 3 and door
                        // % 3.
                        PlayDoorAnimation(row * 3 + col, PodAnimation::e_OPEN);
                    }
                }
                // The swap has to come before the next loop, because PlayBoxOpenAnimation works on
                // m_CurrentSet.
                m_CurrentSet = m_NextSet;
                m_NextSet = nullptr;
                bool spun = false;
                for (s32 pod = 0; pod < m_CurrentSet->TotalNumPods(); ++pod) {
                    if (!m_CurrentSet->IsPodValid(pod)) {
                        continue;
                    }
                    ShowPodEntity(m_CurrentSet->GetPodBox(pod)->m_HybridRef.GetpHybrid(), true);
                    PlayBoxOpenAnimation(pod);
                    if (!spun) {
                        gAudioInterface.PlaySFX("game_pod_spin");
                        spun = true;
                    }
                }
                // The wall counts as open from here, so when e_ENTERING follows, ResetCurrentSet
                // does not open it a second time. That state then merely waits until the
                // animations have had their time.
                m_IsOpen = true;
            }
            m_Timer.CountDownSeconds(kOpenSeconds);
            SetState(e_ENTERING);
            break;
        case e_CREDITS: {
            const sQuorvaneGameInput* input = InputManager::GetActiveControllerQuorvaneInput();
            // Button 1 ends the credits: the screen is cleared, the pointer returns, the camera
            // goes back to the pods and the options open. GotoOptionsScreen also sets the state,
            // so none is set here.
            if (input != nullptr && input->aButtons[eButton1].Pressed()) {
                GetCurrentGUIScreen()->Clear();
                SetGUIPointerActive(true);
                if (m_Camera != nullptr) {
                    m_Camera->EnableRailCam(true);
                    m_Camera->ForceEndAnim(false);
                }
                SelectPodCamera();
                m_Timer.Reset();
                GotoOptionsScreen(true);
            } else if (m_Camera != nullptr && m_Camera->m_Blending == QuorvaneRailCamera::e_NONE) {
                // The shot is started again each time the camera reports no blending, so the
                // credits keep a moving view until the button is pressed.
                if (AnimAssetClient* camera = g_AnimManager.GetAnimData("DPR_Credits_Camera")) {
                    m_Camera->StartPlayingAnimFile(camera, true);
                }
            }
            break;
        }
        case e_OPTIONS:
            // The chosen game is loading: the wall makes way.
            if (gQuorvaneGames.m_GameState == QuorvaneGames::eLOADING) {
                // e_LEAVING starts its kLeaveSeconds countdown when it finds the timer stopped, so
                // an old countdown must not be left running.
                m_Timer.Reset();
                MarkPointer(false);
                Wii::gPointer.SetPadPlayer(ActiveController(), 0);
                SetState(e_LEAVING);
            }
            break;
        case e_LEAVING_TO_1PGAMES:
            // The hub comes first: its change deactivates the wall and sets e_NONE, which the next
            // line replaces. In the other order e_LEAVING would be lost and the rail camera would
            // not be released.
            ChangeHubState(DPR::e_1PGAMES_MANAGER);
            SetState(e_LEAVING);
            break;
        case e_LEAVING:
            // With a pod selected this takes several steps: a stopped timer is started, and once
            // it has run out the camera is released and the wall goes to e_NONE. A countdown
            // already started by the caller, as in ChangeTheme, is used as it is. Without a
            // selected pod it ends on the first step.
            if (m_Timer.TimedOut() || GetSelectedPod() < 0) {
                if (m_Camera != nullptr) {
                    m_Camera->EnableRailCam(false);
                }
                SetState(e_NONE);
            } else if (m_Timer.m_State == GameTimer::STATE_STOPPED) {
                m_Timer.CountDownSeconds(kLeaveSeconds);
            }
            break;
        default:
            break;
    }
}

// m_enteringState 0 waits for the mascot, 1 for the opening, and 2 serves later entries.
// Deactivate and Deinit leave it at 2, so the mascot is waited for once and not at each return to
// the wall.
void GamePod::UpdateEntering() {
    switch (m_enteringState) {
        case 0:
            // The first entry waits for the mascot's entry animation.
            if (gKrumple.GetProportionOfCurAnimationElapsed() > kMascotEntryFraction) {
                ResetCurrentSet();
                m_Timer.CountDownSeconds(kOpenSeconds);
                m_enteringState = 1;
            }
            break;
        case 1:
            if (m_Timer.TimedOut() || m_Timer.m_State == GameTimer::STATE_STOPPED) {
                m_enteringState = 2;
                SetState(e_TYV1_REWARD);
            }
            break;
        default:
            // Later entries wait for the camera to settle before the doors open.
            if (m_Camera != nullptr && m_Camera->m_CameraActive && m_Camera->m_Blending != QuorvaneRailCamera::e_NONE) {
                // Resetting on each step of the blend holds the countdown back. Once the camera is
                // still, the stopped timer leads to the last branch, which opens the wall and
                // starts counting; when that time is up the reward state follows.
                m_Timer.Reset();
            } else if (m_Timer.TimedOut()) {
                SetState(e_TYV1_REWARD);
            } else if (m_Timer.m_State == GameTimer::STATE_STOPPED) {
                ResetCurrentSet();
                m_Timer.CountDownSeconds(kOpenSeconds);
            }
            break;
    }
}

void GamePod::UpdateSelecting() {
    if (m_CurrentSet == nullptr) {
        return;
    }
    // Works on a copy, because UpdateWiiInput adds D-pad presses to it that must not reach the
    // shared input. Without an active controller the copy is empty and nothing moves.
    const sQuorvaneGameInput* active = InputManager::GetActiveControllerQuorvaneInput();
    sQuorvaneGameInput input = active != nullptr ? *active : sQuorvaneGameInput{};
    if (ActiveController() < Wii::Pointer::kControllers && Wii::gPointer.IsPointerOnScreen(static_cast<s32>(ActiveController()), 1)) {
        UpdateWiiInput(input);
    }
    s32 rowStep = 0;
    s32 columnStep = 0;
    // A direction is read only while the timer is stopped, and taking one starts the
    // kRepeatSeconds countdown. A held stick therefore does not move the selection on every logic
    // step, and presses made by the pointer obey the same limit.
    if (m_Timer.m_State == GameTimer::STATE_STOPPED) {
        if (input.LeftStickX > 0.5f || input.aButtons[eDPadRight].State()) {
            columnStep = 1;
        } else if (input.LeftStickX < -0.5f || input.aButtons[eDPadLeft].State()) {
            columnStep = -1;
        }
        // Rows count downwards, so a positive stick Y raises the row just as D-pad down does.
        if (input.LeftStickY > 0.5f || input.aButtons[eDPadDown].State()) {
            rowStep = 1;
        } else if (input.LeftStickY < -0.5f || input.aButtons[eDPadUp].State()) {
            rowStep = -1;
        }
        if (rowStep != 0 || columnStep != 0) {
            m_Timer.CountDownSeconds(kRepeatSeconds);
        }
    }
    // The mascot and the pods are never chosen together. The inner block runs once, since
    // TurnOnKRPHighlightVFX sets mbKRPHighlighted; after that the effect just follows the mascot,
    // and the return keeps the grid from moving.
    if (mbKRPIsNearest) {
        if (!mbKRPHighlighted) {
            m_CurrentSet->UnselectPod(m_CurrentSet->GetSelectedPod());
            TurnOnKRPHighlightVFX(true);
            gAudioInterface.PlaySFX("box_highlight");
            m_CurrentSet->UpdateHud();
        }
        if (Hybrid* effect = mKRPHighlightEffect.GetpHybrid(); effect != nullptr && gKrumple.GetHybrid() != nullptr) {
            effect->mPosition.wa = gKrumple.GetHybrid()->mPosition.wa;
        }
        return;
    }
    if (mbKRPHighlighted) {
        TurnOnKRPHighlightVFX(false);
        // Off the grid: the next step selects a cell again.
        m_CurrentSet->m_RowSelected = m_CurrentSet->NumRows() + 1;
        m_CurrentSet->m_ColumnSelected = m_CurrentSet->NumColumns() + 1;
    }
    const auto clamp = [](s32 v, s32 n) { return v < 0 ? 0 : (v > n - 1 ? n - 1 : v); };
    const s32 rows = m_CurrentSet->NumRows();
    const s32 columns = m_CurrentSet->NumColumns();
    s32 row = clamp(m_CurrentSet->m_RowSelected + rowStep, rows);
    s32 col = clamp(m_CurrentSet->m_ColumnSelected + columnStep, columns);
    // Also true without any direction when the stored cell lies off the grid. After leaving the
    // mascot in a set of 3 rows the row is 4; it clamps to 2, which differs from 4, so a cell is
    // selected in this same step.
    if (row != m_CurrentSet->m_RowSelected || col != m_CurrentSet->m_ColumnSelected) {
        // Moving right from column 0 onto an empty column 1 goes on to column 2. At the edge the
        // second clamp keeps the cell where it is.
        if (m_CurrentSet->GetItem(row, col) == -1) {
            // One gap is skipped.
            row = clamp(row + rowStep, rows);
            col = clamp(col + columnStep, columns);
        }
        m_CurrentSet->SelectPod(row, col);
        SelectPodCamera();
    }
}

// Turns the cursor's place into D-pad presses, so pointer and pad share the movement code in
// UpdateSelecting. It finds the pod nearest to the cursor on screen, lets the mascot compete with
// it, and presses towards the winner's row and column.
void GamePod::UpdateWiiInput(sQuorvaneGameInput& input) {
    const u32 controller = ActiveController();
    MarkPointer(true);
    Wii::gPointer.SetScreenRect(static_cast<s32>(controller), 0.0f, 0.0f, 805.0f, 455.0f);
    s32 cursorX = 0;
    s32 cursorY = 0;
    Wii::gPointer.GetCursorPosition(static_cast<s32>(controller), &cursorX, &cursorY);
    const auto distance = [&](f32 x, f32 y) {
        const f32 dx = x - static_cast<f32>(cursorX);
        const f32 dy = y - static_cast<f32>(cursorY);
        return std::sqrt(dx * dx + dy * dy);
    };
    s32 best = -1;
    f32 bestDistance = 0.0f;
    for (s32 pod = 0; pod < m_CurrentSet->TotalNumPods(); ++pod) {
        const s32 door = m_CurrentSet->GetDoorIndexFromPodIndex(pod);
        const Hybrid* doorEntity = door >= 0 && door < kDoors ? m_GamePodDoor[door].GetpHybrid() : nullptr;
        // A pod whose door is unknown is measured from the origin plus the set's offset. The point
        // aimed at lies 9 units above the resulting position.
        cMatrix m = doorEntity != nullptr ? doorEntity->mPosition : kIdentity;
        m_CurrentSet->GetPosModelOffset(m);
        cVector at = m.wa;
        at.y += 9.0f;
        f32 x = 0.0f;
        f32 y = 0.0f;
        if (!ScreenPoint(at, x, y)) {
            continue;
        }
        const f32 d = distance(x, y);
        // On equal distances the lower pod keeps the place.
        if (best == -1 || d < bestDistance) {
            best = pod;
            bestDistance = d;
        }
    }
    mbKRPIsNearest = false;
    if (const Hybrid* mascot = gKrumple.GetHybrid()) {
        f32 x = 0.0f;
        f32 y = 0.0f;
        if (ScreenPoint(mascot->mPosition.wa, x, y)) {
            const f32 d = distance(x, y);
            // The mascot has to be strictly nearer than the best pod, so a tie goes to the pod. It
            // must also be within kMascotPointerRange, or it would win from any distance when no
            // pod is in view.
            mbKRPIsNearest = (best == -1 || d < bestDistance) && d < kMascotPointerRange;
        }
    }
    const s32 selected = m_CurrentSet->GetSelectedPod();
    // Nothing to press: no pod could be projected, the nearest one is already selected, or the
    // mascot has won.
    if (best == -1 || best == selected || mbKRPIsNearest) {
        return;
    }
    const s32 row = m_CurrentSet->GetPodRow(best);
    const s32 col = m_CurrentSet->GetPodColumn(best);
    // Only the direction is given, not the target. From cell (0, 0) towards (2, 1) this presses
    // down and right, leading to (1, 1), and after the repeat time just down. Far pods are thus
    // reached cell by cell.
    if (row > m_CurrentSet->m_RowSelected) {
        input.aButtons[eDPadDown].Set(true, true);
    } else if (row < m_CurrentSet->m_RowSelected) {
        input.aButtons[eDPadUp].Set(true, true);
    }
    if (col > m_CurrentSet->m_ColumnSelected) {
        input.aButtons[eDPadRight].Set(true, true);
    } else if (col < m_CurrentSet->m_ColumnSelected) {
        input.aButtons[eDPadLeft].Set(true, true);
    }
}

// [SECTION] doors, boxes, camera

void GamePod::SetupCamera() {
    // The shot is chosen before the target view matrix is read, so ExtendAnim receives the view of
    // the newly chosen shot.
    if (m_Camera == nullptr) {
        return;
    }
    m_Camera->EnableRailCam(true);
    SelectPodCamera();
    m_Camera->ExtendAnim(m_Camera->GetTargetViewMatrix());
}

// Looks at the selected pod, else at the pod in the middle cell, else at the first one found.
// Shots are numbered from the door plus one: door 4 uses "GamePodCamera5", and a set without pods
// uses "GamePodCamera0".
void GamePod::SelectPodCamera() {
    if (m_Camera == nullptr) {
        return;
    }
    m_Camera->EnableRailCam(true);
    s32 door = -1;
    if (m_CurrentSet != nullptr) {
        s32 pod = m_CurrentSet->GetSelectedPod();
        if (pod == -1) {
            pod = m_CurrentSet->GetItem(m_CurrentSet->NumRows() / 2, m_CurrentSet->NumColumns() / 2);
        }
        if (pod == -1) {
            pod = m_CurrentSet->FindFirstItem(nullptr, nullptr);
        }
        // No pod: door -1, without reading a pod -1.
        door = pod == -1 ? -1 : m_CurrentSet->GetDoorIndexFromPodIndex(pod);
    }
    char shot[32];
    std::snprintf(shot, sizeof shot, "GamePodCamera%d", static_cast<int>(door + 1));
    m_Camera->ChangeCamera(shot, 1.0f);
}

void GamePod::CurrentSetTurnOnVFX(bool on) {
    if (m_CurrentSet != nullptr) {
        m_CurrentSet->TurnOnVFX(on, false);
    }
}

// Only begins the change; the exchange happens in e_CHANGING_SETS when the countdown ends. Closing
// works on the set still current, so m_CurrentSet must not be replaced here. Asking for the
// current set does nothing.
void GamePod::ChangeSet(IGamePodSet* set) {
    if (set == m_CurrentSet) {
        return;
    }
    if (m_CurrentSet != nullptr) {
        m_CurrentSet->RemoveHud();
        m_CurrentSet->TurnOnVFX(false, false);
    }
    CloseDoorsAndBoxes();
    m_Timer.CountDownSeconds(kOpenSeconds);
    m_NextSet = set;
    SetState(e_CHANGING_SETS);
    Wii::gPointer.TurnOffAllPointers();
}

void GamePod::CloseDoorsAndBoxes() {
    if (m_CurrentSet == nullptr) {
        m_IsOpen = false;
        return;
    }
    for (s32 pod = 0; pod < m_CurrentSet->TotalNumPods(); ++pod) {
        // The running sequence, such as the endless idle, is ended before the closing animation is
        // started on the same box.
        m_CurrentSet->GetPodBox(pod)->m_AnimationSequencer.End();
        PlayBoxCloseAnimation(pod);
        if (pod == 0) {
            gAudioInterface.PlaySFX("game_pod_spin");
        }
    }
    m_CurrentSet->m_SelectedHoverTimer.Stop();
    for (s32 door = 0; door < kDoors; ++door) {
        // Only doors the set has a pod for are moved; the others were not opened for it.
        if (m_CurrentSet->GetItem(door / 3, door % 3) != -1) {
            PlayDoorAnimation(door, PodAnimation::e_CLOSE);
        }
    }
    m_IsOpen = false;
}

// Opens the current set if the wall is shut, and does nothing if it is open, so calling it twice
// does not replay the doors. m_IsOpen is set at the start rather than when the animations end.
void GamePod::ResetCurrentSet() {
    if (m_IsOpen || m_CurrentSet == nullptr) {
        return;
    }
    m_IsOpen = true;
    m_CurrentSet->RemoveHud();
    // During a game show the wall opens without the spin sound.
    const bool show = gQuorvaneGames.m_DPR.m_State != DPR::e_GAMESHOW_MANAGER;
    for (s32 pod = 0; pod < m_CurrentSet->TotalNumPods(); ++pod) {
        ShowPodEntity(m_CurrentSet->GetPodBox(pod)->m_HybridRef.GetpHybrid(), true);
        PlayBoxOpenAnimation(pod);
        if (pod == 0 && show) {
            gAudioInterface.PlaySFX("game_pod_spin");
        }
    }
    for (s32 door = 0; door < kDoors; ++door) {
        if (m_CurrentSet->GetItem(door / 3, door % 3) != -1) {
            PlayDoorAnimation(door, PodAnimation::e_OPEN);
        }
    }
}

void GamePod::ResetPods() {
    for (IGamePodSet* set : m_Sets) {
        set->Unregister();
    }
}

void GamePod::PlayDoorAnimation(s32 door, PodAnimation::State state) {
    if (door < 0 || door >= kDoors) {
        return;
    }
    PodAnimation::Shared(state).Start(m_GamePodDoor[door].GetpHybrid(), Callback0<void>());
}

// The set's offset is applied only to a real door matrix; without a door the box goes to the
// origin.
cMatrix GamePod::GetBoxInitialPosition(IGamePodSet* set, s32 pod) {
    cMatrix m = kIdentity;
    const s32 door = set->GetDoorIndexFromPodIndex(pod);
    if (door >= 0 && door < kDoors && m_GamePodDoor[door].GetpHybrid() != nullptr) {
        m = m_GamePodDoor[door].GetpHybrid()->mPosition;
        set->GetPosModelOffset(m);
    }
    return m;
}

// The selection animation depends on the door and not on the pod, so boxes behind the same door in
// different sets use the same entry. The two pointers form a range of one animation.
void GamePod::PlayBoxSelectAnimation(s32 pod) {
    const s32 door = m_CurrentSet != nullptr ? m_CurrentSet->GetDoorIndexFromPodIndex(pod) : -1;
    if (door >= 0 && door < kDoors) {
        m_CurrentSet->StartBoxList(pod, &PodBoxAnimations::kSelect[door], &PodBoxAnimations::kSelect[door] + 1, false, 0);
    }
}

void GamePod::PlayBoxUnpackAnimation(s32 pod) {
    if (m_CurrentSet != nullptr) {
        m_CurrentSet->StartBoxList(pod, PodBoxAnimations::kUnpack, PodBoxAnimations::kUnpack + 2, true, 0);
    }
}

void GamePod::PlayBoxOpenAnimation(s32 pod) {
    if (m_CurrentSet != nullptr && pod >= 0 && pod < IGamePodSet::kMaxPods) {
        // "Open", then the pod's own idle for ever.
        static const char* lists[IGamePodSet::kMaxPods][2];
        // Entry 0 is the opening shared by the pods, and the idles follow from 1, so pod 0 uses
        // entry 1. The table is static with a row for each pod: the range given to StartBoxList
        // stays valid after the return, and pods do not overwrite each other's lists.
        lists[pod][0] = PodBoxAnimations::kOpen[0];
        lists[pod][1] = PodBoxAnimations::kOpen[pod + 1];
        m_CurrentSet->StartBoxList(pod, lists[pod], lists[pod] + 2, true, 0);
    }
}

void GamePod::PlayBoxCloseAnimation(s32 pod) {
    if (m_CurrentSet != nullptr) {
        m_CurrentSet->StartBoxList(pod, PodBoxAnimations::kClose, PodBoxAnimations::kClose + 1, false, 0);
    }
}

void GamePod::AttemptSave() {
    ++m_SaveRequests;
    SaveNow();
}

void GamePod::SaveNow() {
    gQuorvaneProfileManager.mSaveDelayTimer.Reset();
    gQuorvaneProfileManager.SaveNow();
}

// The hub activates the customise manager first, and only then is StartFromGame called on it. That
// start uses up the return request, so m_returnToKRPCustomise is cleared.
void GamePod::FlowToKRPCustomisation(bool fromGame) {
    ChangeHubState(DPR::e_KRP_CUSTOMISE_MANAGER);
    if (fromGame) {
        gKRPCustomiseManager.StartFromGame();
        if (DPR* hub = DPR::GetHub()) {
            hub->m_returnToKRPCustomise = false;
        }
    }
}

// The hub's change sets the wall to e_NONE, so e_LEAVING is set last. The countdown started here
// replaces kLeaveSeconds. Closing the wall also clears m_IsOpen, without which
// ReturnFromChangeTheme could not open it again.
void GamePod::ChangeTheme(s32 theme) {
    gLift.OpenDoors();
    ChangeHubState(DPR::e_THEME_MANAGER);
    gThemeManager.TriggerAutomatedSelection(theme);
    m_Timer.CountDownSeconds(kOpenSeconds);
    CloseDoorsAndBoxes();
    SetGUIPointerActive(false);
    SetState(e_LEAVING);
}

// Registers the doors anew, which shows them closed, and then lets the current set open if the
// wall is marked as shut.
void GamePod::ReturnFromChangeTheme() {
    RegisterDoors();
    if (m_CurrentSet != nullptr) {
        ResetCurrentSet();
    }
}

// The callbacks of the overlay still on screen are emptied so that no further press can start
// something else during the switch. The hub itself is changed by the next Update in
// e_LEAVING_TO_1PGAMES, not from inside this call.
void GamePod::TransitionTo1PGames() {
    if (auto* overlay = dynamic_cast<cFeGamePod*>(GetCurrentGUIScreen()->m_Package)) {
        overlay->m_Continue = Callback0<>();
        overlay->m_Cancel = Callback0<>();
        overlay->m_MyStuffCallback = Callback0<>();
    } else if (auto* myStuff = dynamic_cast<cFeMyStuff*>(GetCurrentGUIScreen()->m_Package)) {
        myStuff->m_Continue = Callback0<>();
        myStuff->m_Cancel = Callback0<>();
        myStuff->m_GamesCallback = Callback0<>();
    }
    SetState(e_LEAVING_TO_1PGAMES);
    m_Timer.Reset();
}

// Besides the effect this sets the flag by which UpdateSelecting tells entering and leaving the
// mascot apart, so the effect should not be switched past this method.
void GamePod::TurnOnKRPHighlightVFX(bool on) {
    mbKRPHighlighted = on;
    SwitchPodEffect(mKRPHighlightEffect, on, !on);
}

// [SECTION] flows

void GamePod::GotoOptionsScreen(bool globalOptions) {
    // e_OPTIONS keeps the wall updated while a screen is up, so it can notice a game starting to
    // load. Global options return through GlobalOptionsScreenResult to the options overlay, a
    // game's setup through OptionsScreenResult to the current set.
    SetState(e_OPTIONS);
    if (globalOptions) {
        m_OptionsFlow.m_Screen = &GUIScreenStack::m_Screen;
        m_OptionsFlow.m_Callback = MakeCallback(&GamePod::GlobalOptionsScreenResult, this);
        m_OptionsFlow.m_Game = eINVALID;
        m_OptionsFlow.m_InPause = false;
        m_OptionsFlow.FlowToOptions();
        return;
    }
    // Without a selected pod in the default set there is no game to set up.
    const QuorvaneGame game = m_GamePodSet.GetSelectedGame();
    if (game == eINVALID) {
        return;
    }
    GetCurrentGUIScreen()->Clear();
    gGameSetupFlow.Begin(game, MakeCallback(&GamePod::OptionsScreenResult, this));
}

void GamePod::OptionsScreenResult(GamePod* self) {
    self->AttemptSave();
    self->GoBackToGamePod();
}

void GamePod::GlobalOptionsScreenResult(GamePod* self) {
    self->AttemptSave();
    self->GoBackToMyStuff();
}

void GamePod::GotoJukeBoxScreen() {
    SetState(e_OPTIONS);
    // JukeBoxScreenResult undoes this; another way out of the jukebox would have to do so too.
    gKrumple.Mute(true);
    QuorvaneMusic::gJukebox.OpenJukebox(GUIScreenStack::m_Screen, MakeCallback(&GamePod::JukeBoxScreenResult, this));
}

void GamePod::JukeBoxScreenResult(GamePod* self) {
    gKrumple.Mute(false);
    self->GoBackToMyStuff();
}

void GamePod::GotoTooFewPlayersScreen() {
    FlowToMessageBoxYesNo(*GetCurrentGUIScreen(), MakeCallback(&GamePod::TooFewPlayersResult, this),
                          GUIStringId("$TooManyPlayersText"), GUIStringId("$TooFewPlayersTitle"), true);
    SetState(e_OPTIONS);
    // LeaveTheGamePod passes this on to the lift if the player answers yes.
    m_toPlayerSelectScreenOnQuit = true;
}

void GamePod::TooFewPlayersResult(GamePod* self, MessageBoxChoice choice) {
    if (choice == MESSAGEBOXCHOICE_YES) {
        self->LeaveTheGamePod();
        gAudioInterface.PlaySFX("accept");
        return;
    }
    self->GoBackToGamePod();
}

void GamePod::GamePodCredits(GamePod* self) {
    GUIScreen* screen = GetCurrentGUIScreen();
    if (screen->m_Package != nullptr && screen->m_Package->GetPackage() != nullptr) {
        screen->m_Package->SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
    }
    AnimAssetClient* camera = g_AnimManager.GetAnimData("DPR_Credits_Camera");
    if (camera != nullptr && self->m_Camera != nullptr) {
        self->SetState(e_CREDITS);
        self->m_Camera->StartPlayingAnimFile(camera, true);
    }
    screen->SetPackage(PackageIdentifier<cFeCredits>(cFeCredits::kPackage));
    SetGUIPointerActive(false);
}

void GamePod::GamePodTrophyRoom() {
    GUIScreen* screen = GetCurrentGUIScreen();
    if (screen->m_Package != nullptr && screen->m_Package->GetPackage() != nullptr) {
        screen->m_Package->GetPackage()->Controllers = 0;
        screen->m_Package->SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
    }
    ChangeHubState(DPR::e_TROPHY_MANAGER);
    SetState(e_LEAVING);
    Wii::gPointer.TurnOffAllPointers();
}

void GamePod::FlowToConfirmQuit(bool toPlayerSelect) {
    FlowToMessageBoxYesNo(*GetCurrentGUIScreen(), MakeCallback(&GamePod::ConfirmQuitResult, this),
                          GUIStringId("$QuitGameConfirmMessage"), GUIStringId("$QuitGameConfirmTitle"), true);
    SetState(e_OPTIONS);
    // Written on each question, so a value left by an earlier one cannot decide where this quit
    // leads.
    m_toPlayerSelectScreenOnQuit = toPlayerSelect;
}

void GamePod::ConfirmQuitResult(GamePod* self, MessageBoxChoice choice) {
    if (choice == MESSAGEBOXCHOICE_YES) {
        self->LeaveTheGamePod();
        gAudioInterface.PlaySFX("accept");
    } else if (choice == MESSAGEBOXCHOICE_NO || choice == MESSAGEBOXCHOICE_BACK) {
        self->ReturnToGamePodFromLeavingScreens();
        gAudioInterface.PlaySFX("back");
    }
}

// The options set needs its own way back, because GoBackToMyStuff also tells the new overlay which
// pod is selected.
void GamePod::ReturnToGamePodFromLeavingScreens() {
    GetCurrentGUIScreen()->Clear();
    if (m_CurrentSet == &m_OptionsSet) {
        GoBackToMyStuff();
    } else {
        GoBackToGamePod();
    }
}

// Setting the hub to e_NONE deactivates the wall, which removes its overlay and stops its steps.
// The player-select flag is cleared only after the lift has received it.
void GamePod::LeaveTheGamePod() {
    GetCurrentGUIScreen()->Clear();
    ChangeHubState(DPR::e_NONE);
    Wii::gPointer.TurnOffAllPointers();
    if (m_CurrentSet != nullptr) {
        m_CurrentSet->TurnOnVFX(false, false);
    }
    // Guards against entering the lift a second time when the shell is already there.
    if (gQuorvaneGames.m_GameState != QuorvaneGames::eLIFT) {
        gLift.Enter(false, false, m_toPlayerSelectScreenOnQuit);
        gQuorvaneGames.m_GameState = QuorvaneGames::eLIFT;
    }
    gQuorvaneProfileManager.Save();
    SaveNow();
    m_toPlayerSelectScreenOnQuit = false;
}

// [SECTION] overlays

void GamePod::FlowHudToGamePod() {
    auto* overlay = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFeGamePod>(cFeGamePod::kPackage));
    if (overlay == nullptr) {
        return;
    }
    overlay->m_Continue = MakeCallback(&GamePod::GamePodContinue, this);
    overlay->m_Cancel = MakeCallback(&GamePod::GamePodCancel, this);
    overlay->m_MyStuffCallback = MakeCallback(&GamePod::ToggleMyStuff, this);
    if (overlay->m_MyStuffHighlight.object != nullptr) {
        const bool fresh = gSettingsManager.HaveNewThemes();
        // Only bit 0 changes: it is cleared while there are new themes and set otherwise. Flags of
        // 5 become 4 with new themes, and 4 becomes 5 without.
        overlay->m_MyStuffHighlight.object->Flags = fresh ? (overlay->m_MyStuffHighlight.object->Flags & ~1u)
                                                          : (overlay->m_MyStuffHighlight.object->Flags | 1u);
    }
}

void GamePod::FlowHudToMyStuff() {
    auto* overlay = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFeMyStuff>(cFeMyStuff::kPackage));
    if (overlay == nullptr) {
        return;
    }
    overlay->m_Continue = MakeCallback(&GamePod::GamePodContinue, this);
    overlay->m_Cancel = MakeCallback(&GamePod::GamePodCancel, this);
    overlay->m_GamesCallback = MakeCallback(&GamePod::ToggleMyStuff, this);
    overlay->SetAsMyStuff();
    overlay->ShowBackButtonPrompt();
}

// Uses the same package as the options overlay but sets no games callback; the way back is
// GamePodCancel, which returns from the themes to the options set.
void GamePod::FlowHudToThemes() {
    auto* overlay = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFeMyStuff>(cFeMyStuff::kPackage));
    if (overlay == nullptr) {
        return;
    }
    overlay->m_Continue = MakeCallback(&GamePod::GamePodContinue, this);
    overlay->m_Cancel = MakeCallback(&GamePod::GamePodCancel, this);
    overlay->SetAsThemes();
}

void GamePod::GoBackToGamePod() {
    if (m_CurrentSet != nullptr) {
        m_CurrentSet->FlowHud();
    }
    SetState(e_SELECTING);
}

void GamePod::GoBackToMyStuff() {
    FlowHudToMyStuff();
    SetState(e_SELECTING);
    // The cast gives null when the overlay could not be set, and the selected pod is then not
    // passed on.
    if (auto* overlay = dynamic_cast<cFeMyStuff*>(GetCurrentGUIScreen()->m_Package)) {
        overlay->SetOptionsPod(GetSelectedPod());
    }
}

// Ignored while sets change, since the current set is about to be replaced. The mascot comes
// before the pods. ChooseSelectedPod acts on the choice, and its result picks the sound.
void GamePod::GamePodContinue(GamePod* self) {
    if (self->m_State == e_CHANGING_SETS) {
        return;
    }
    if (self->mbKRPIsNearest) {
        self->TurnOnKRPHighlightVFX(false);
        self->FlowToKRPCustomisation(false);
        return;
    }
    if (self->m_CurrentSet == nullptr) {
        return;
    }
    gAudioInterface.PlaySFX(self->m_CurrentSet->ChooseSelectedPod() ? "box_select_true" : "box_select_false");
}

// Steps back one level: themes lead to the options set, while the default and options sets ask
// whether to quit. In other sets cancel does nothing.
void GamePod::GamePodCancel(GamePod* self) {
    if (self->m_State == e_CHANGING_SETS) {
        return;
    }
    if (self->m_CurrentSet == &self->m_GamePodSet || self->m_CurrentSet == &self->m_OptionsSet) {
        self->FlowToConfirmQuit(false);
    } else if (self->m_CurrentSet == &self->m_ThemeSet && self->m_State == e_SELECTING) {
        self->ChangeSet(&self->m_OptionsSet);
    }
}

void GamePod::ToggleMyStuff(GamePod* self) {
    if (self->m_State == e_CHANGING_SETS || self->m_CurrentSet == nullptr) {
        return;
    }
    self->m_CurrentSet->RemoveHud();
    // The default set and the themes lead to the options set; from there, or from another set, it
    // goes to the default one.
    if (self->m_CurrentSet == &self->m_GamePodSet || self->m_CurrentSet == &self->m_ThemeSet) {
        self->ChangeSet(&self->m_OptionsSet);
    } else {
        self->ChangeSet(&self->m_GamePodSet);
    }
}

void GamePod::WelcomeBackResult(GamePod* self, MessageBoxChoice) {
    auto* reward = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFeUnlockTYV1Reward>(cFeUnlockTYV1Reward::kPackage));
    // Without the reward screen nobody would call TYV1RewardResult, and the wall would stay in
    // e_WAITING_FOR_TYV1_REWARD, so it is called directly.
    if (reward == nullptr) {
        TYV1RewardResult(self);
        return;
    }
    reward->m_Continue = MakeCallback(&GamePod::TYV1RewardResult, self);
}

void GamePod::TYV1RewardResult(GamePod* self) {
    // Saves the unlock and the flag that Update set before it showed the message.
    gQuorvaneProfileManager.Save();
    self->SetState(e_NEW_STUFF);
}

// [SECTION] the pod light

void cGamePodLight::SetPosition(const cMatrix& target, float seconds) {
    // A blend starts from where the light is now, so a new target given halfway causes no jump.
    // With zero or negative seconds the light is placed at once, with the whole matrix.
    if (seconds > 0.0f) {
        if (const Hybrid* light = m_LightHybrid.GetpHybrid()) {
            m_BlendFromMatrix = light->mPosition;
        }
        m_BlendToMatrix = target;
        m_BlendDuration = seconds;
        m_BlendTimer.CountDownSeconds(seconds);
        m_IsBlending = true;
    } else {
        SetLightPosition(target);
    }
}

void cGamePodLight::SetLightPosition(const cMatrix& matrix) {
    Hybrid* light = m_LightHybrid.GetpHybrid();
    // The matrix is written only to an entity that carries a light plugin; otherwise nothing moves
    // and m_Placements is not raised.
    if (light != nullptr && gHybridManager.GetpPlugin(light, cPluginLight::kKind) != nullptr) {
        light->mPosition = matrix;
        ++m_Placements;
    }
}

void cGamePodLight::Update() {
    if (!m_IsBlending) {
        m_BlendTimer.ResetTickTime();
        return;
    }
    m_BlendTimer.Update();
    Hybrid* light = m_LightHybrid.GetpHybrid();
    if (m_BlendDuration != 0.0f && light != nullptr && gHybridManager.GetpPlugin(light, cPluginLight::kKind) != nullptr) {
        // The timer counts down in milliseconds, so t runs from 0 to 1. With a duration of 2
        // seconds and 500 left, t is 1 - 0.5 / 2 = 0.75, and x between 10 and 30 becomes 25. Just
        // the position is blended; the light keeps its orientation.
        const float t = 1.0f - (static_cast<float>(m_BlendTimer.m_Time) / 1000.0f) / m_BlendDuration;
        const cVector& from = m_BlendFromMatrix.wa;
        const cVector& to = m_BlendToMatrix.wa;
        light->mPosition.wa = cVector(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z), 1.0f);
        ++m_Placements;
    }
    // Tested after the placement, so the step that reaches 0 still puts the light exactly on the
    // target before the blend ends.
    if (m_BlendTimer.m_Time == 0) {
        m_IsBlending = false;
    }
}
