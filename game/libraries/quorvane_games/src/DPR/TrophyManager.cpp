/*
 * Shows the trophies on a cabinet wall of six rows by four columns, each one as either its trophy
 * or its padlock, and runs the visit in which the player moves between them. Init takes lock
 * states from the achievement record, binds the entities by name and moves them to the wall's
 * markers. Update is the visit's state machine: it waits for the camera, shows the whole wall,
 * lets the player select, and then backs out in stages to the pod wall. Opening a trophy parks the
 * machine until TrophyGuiResult sends it back to e_ENTERING. The selected cell links the parts,
 * since item, marker and camera shot are all looked up from it.
 */
#include "DPR/TrophyManager.h"

#include <cmath>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/AchievementManager.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "Frontend/Flows/TrophyFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeTrophyRoomButtonOverlay.h"
#include "Krumple/KRP.h"
#include "QuorvaneRailCamera.h"
#include "Wii/Pointer.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/Quorvane/HybridRotatingEntity.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "input/InputManager.h"
#include "plugins/render/PluginRender.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/camera_system/shots/CameraShotBase.h"

TrophyManager gTrophyManager;

namespace {

// Indexed by Item, as are the padlock and name tables, so all three have to keep the enum's order:
// item 9 is SurjoTrophy1 and item 16 the TrophyBook.
constexpr const char* cTrophyRegistration[TrophyManager::e_NUM_TROPHIES] = {
    "QuadrelTrophy1", "QuadrelTrophy2", "QuadrelTrophy3", "TorrelTrophy1", "TorrelTrophy2", "TorrelTrophy3",
    "GlimsyTrophy1",  "GlimsyTrophy2",  "GlimsyTrophy3",  "SurjoTrophy1",  "SurjoTrophy2",  "SurjoTrophy3",
    "VimboTrophy1",   "VimboTrophy2",   "VimboTrophy3",   "GameshowTrophy1", "TrophyBook",
};

// The global trophy has no padlock.
constexpr const char* cPadlockRegistration[TrophyManager::e_NUM_TROPHIES] = {
    "QuadrelTrophy1_Padlock", "QuadrelTrophy2_Padlock", "QuadrelTrophy3_Padlock", "TorrelTrophy1_Padlock",
    "TorrelTrophy2_Padlock",  "TorrelTrophy3_Padlock",  "GlimsyTrophy1_Padlock",  "GlimsyTrophy2_Padlock",
    "GlimsyTrophy3_Padlock",  "SurjoTrophy1_Padlock",   "SurjoTrophy2_Padlock",   "SurjoTrophy3_Padlock",
    "VimboTrophy1_Padlock",   "VimboTrophy2_Padlock",   "VimboTrophy3_Padlock",   "GameshowTrophy1_Padlock",
    nullptr,
};

constexpr const char* TROPHYMANAGER_TROPHYNAMES[TrophyManager::e_NUM_TROPHIES] = {
    "$QuadrelRewardTrophy01Name", "$QuadrelRewardTrophy02Name", "$QuadrelRewardTrophy03Name",
    "$TorrelRewardTrophy01Name",  "$TorrelRewardTrophy02Name",  "$TorrelRewardTrophy03Name",
    "$GlimsyRewardTrophy01Name",  "$GlimsyRewardTrophy02Name",  "$GlimsyRewardTrophy03Name",
    "$SurjoRewardTrophy01Name",   "$SurjoRewardTrophy02Name",   "$SurjoRewardTrophy03Name",
    "$VimboRewardTrophy01Name",   "$VimboRewardTrophy02Name",   "$VimboRewardTrophy03Name",
    "$GameShowRewardTrophy01Name", "$GlobalRewardTrophy01Name",
};

// The item in each cell, row 0 at the top; -1 an empty cell.
constexpr s32 cTrophyMapping[TrophyManager::kRows][TrophyManager::kColumns] = {
    {-1, -1, -1, 16}, {6, 7, 8, 9}, {12, 13, 15, 14}, {0, 1, 2, 10}, {-1, 3, 4, 5}, {-1, -1, -1, 11},
};

// Marker and camera-shot numbers by cell; 0 where the cell has none.
constexpr s32 cTrophyCellNumber[TrophyManager::kCells] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 17, 18, 19, 0, 0, 0, 20,
};

// Seconds from the start of the flight back to the pod wall until gKrumple gets its default idle
// state, by the cell selected on leaving.
constexpr float cTrophyDelayMapping[TrophyManager::kRows][TrophyManager::kColumns] = {
    {2.8f, 2.8f, 2.8f, 2.8f}, {2.8f, 2.8f, 2.8f, 2.8f}, {2.8f, 2.8f, 2.8f, 2.8f},
    {2.8f, 2.8f, 2.8f, 2.8f}, {2.8f, 2.8f, 2.8f, 2.8f}, {2.8f, 2.8f, 2.8f, 2.8f},
};

// Raises the point looked at, which is also where the highlight goes, 10 units above the trophy's
// own position.
const cVector LOOK_OFFSET(0.0f, 10.0f, 0.0f, 0.0f);
constexpr float kEnterWaitSeconds = 0.75f;
constexpr float kWholeWallSeconds = 1.0f;
constexpr float kCabinetBlendSeconds = 1.5f;
// Distance units per second: the blend back to TrophyCamera10 lasts the distance divided by this.
constexpr float kBackBlendSpeed = 40.0f;
constexpr float kStickThreshold = 0.5f;
constexpr const char* kToCabinetAnimation = "fe_gsw_tw_cam_04";
constexpr const char* kToPodWallAnimation = "fe_tw_gsw_cam_05";

// Guards each table indexed by item; the -1 of an empty cell fails it.
bool IsItem(s32 item) { return item >= 0 && item < TrophyManager::e_NUM_TROPHIES; }

// Does nothing without a camera or when the animation is not found, and CameraStopped then lets
// the visit go on.
void StartCameraAnimation(QuorvaneRailCamera* camera, const char* name) {
    if (camera == nullptr) {
        return;
    }
    if (AnimAssetClient* animation = g_AnimManager.GetAnimData(name)) {
        camera->StartPlayingAnimFile(animation, false);
    }
}

CameraShotBase* FindShot(const char* name) {
    const CameraManager* cameras = CameraManager::GetInstance();
    return cameras != nullptr ? cameras->GetShotByName(name) : nullptr;
}

// A trophy entity turns on its own: placing it restarts its turn; an entity of another kind is only
// moved.
void PlaceAt(Hybrid* entity, const cMatrix& matrix) {
    // The entity must not be null, since the fallback branch writes through it; Init checks before
    // calling.
    if (auto* rotating = dynamic_cast<cHybridRotatingEntity*>(entity)) {
        rotating->SetPositionAndReset(matrix);
    } else {
        entity->mPosition = matrix;
    }
}

}  // namespace

TrophyManager::Item TrophyManager::ItemAt(s32 row, s32 col) {
    // A cell off the wall reads the same as an empty one, so callers need a single test. Row 2,
    // column 2 gives item 15, while row 0, column 0 gives e_NO_TROPHY.
    if (row < 0 || row >= kRows || col < 0 || col >= kColumns) {
        return e_NO_TROPHY;
    }
    return static_cast<Item>(cTrophyMapping[row][col]);
}

GUIStringId TrophyManager::GetTrophyName(Item trophy) {
    return IsItem(trophy) ? GUIStringId(TROPHYMANAGER_TROPHYNAMES[trophy]) : GUISTRINGID_EMPTY;
}

Hybrid* TrophyManager::GetTrophyHybrid(Item trophy) const {
    return IsItem(trophy) ? m_Trophy[trophy].hybridRef.GetpHybrid() : nullptr;
}

// On false modelId is left untouched, so the caller has to check the result before using it.
bool TrophyManager::GetTrophyModelId(Item trophy, u32& modelId) const {
    const auto* render = static_cast<const PluginRender*>(gHybridManager.GetpPlugin(GetTrophyHybrid(trophy), ePLUGIN_RENDER));
    if (render == nullptr) {
        return false;
    }
    modelId = render->mLoadedResource.m_Data[0];
    return true;
}

void TrophyManager::VisitHandlesForTests(void (*visit)(HybridRef&)) {
    for (Trophy& trophy : m_Trophy) {
        visit(trophy.hybridRef);
    }
    for (HybridRef& handle : m_Padlock) {
        visit(handle);
    }
    for (HybridRef& handle : m_TrophyMarkers) {
        visit(handle);
    }
    visit(m_TrophyHighlightFX);
}

// Exactly one of the pair is meant to show: the trophy when unlocked, the padlock otherwise, and
// neither while the cabinet is hidden. The item is used as an index unchecked, so callers pass
// only valid ones.
void TrophyManager::ApplyVisibility(Item item) {
    const bool unlocked = m_TrophyState[item] == eTROPHY_UNLOCKED;
    // Lock states can be set before Init has registered the handles, and the global trophy never
    // gets a padlock handle, so each handle is tested first.
    if (m_Trophy[item].hybridRef.IsBound()) {
        cHybridScriptBase::SetOn(m_Trophy[item].hybridRef, unlocked && mbTrophyCabinetVisible);
    }
    if (m_Padlock[item].IsBound()) {
        cHybridScriptBase::SetOn(m_Padlock[item], !unlocked && mbTrophyCabinetVisible);
    }
}

void TrophyManager::SetLocked(Item item, bool locked) {
    if (!IsItem(item)) {
        return;
    }
    m_TrophyState[item] = locked ? eTROPHY_LOCKED : eTROPHY_UNLOCKED;
    ApplyVisibility(item);
}

// An item outside the table reports as not locked.
bool TrophyManager::IsLocked(Item item) const { return IsItem(item) && m_TrophyState[item] != eTROPHY_UNLOCKED; }

void TrophyManager::SetDefaults() {
    // The states are all settled before visibility is applied in the second loop, so the global
    // trophy is not shown locked on the way.
    for (s32 item = 0; item < e_NUM_TROPHIES; ++item) {
        m_TrophyState[item] = eTROPHY_LOCKED;
    }
    m_TrophyState[eGLOBAL_TROPHY] = eTROPHY_UNLOCKED;
    for (s32 item = 0; item < e_NUM_TROPHIES; ++item) {
        ApplyVisibility(static_cast<Item>(item));
    }
}

// Changes only what is shown. The lock states stay, so showing the cabinet again brings back the
// same trophies and padlocks.
void TrophyManager::SetTrophyCabinetVisibility(bool visible) {
    mbTrophyCabinetVisible = visible;
    for (s32 item = 0; item < e_NUM_TROPHIES; ++item) {
        ApplyVisibility(static_cast<Item>(item));
    }
    // The highlight is only ever switched off here; UpdateSelection turns it on again while a
    // trophy is being selected.
    if (!visible && m_TrophyHighlightFX.IsBound()) {
        cHybridScriptBase::SetOn(m_TrophyHighlightFX, false);
    }
}

void TrophyManager::Init() {
    mbTrophyCabinetVisible = true;
    // This pass only unlocks. A trophy whose achievement is still locked keeps the state it had,
    // as do all of them when there is no record.
    if (const AchievementManager_SaveData* record = gAchievementManager_SaveData.Get(-1)) {
        for (const AchievementManager::Achievement& row : AchievementManager::s_Achievements) {
            // mType is tested as a bit mask, so an achievement may carry other type bits and still
            // award a trophy.
            if ((row.mType & AchievementManager::kTypeTrophy) != 0 &&
                record->m_Locked[AchievementManager::GetAchievementId(&row)] == 0) {
                SetLocked(row.mTrophyReward, false);
            }
        }
    }
    for (s32 item = 0; item < e_NUM_TROPHIES; ++item) {
        m_Trophy[item].hybridRef.Register(cTrophyRegistration[item]);
        if (cPadlockRegistration[item] != nullptr) {
            m_Padlock[item].Register(cPadlockRegistration[item]);
        }
        // Writes the state back as it was, for the sake of the visibility update inside SetLocked:
        // the unlocking pass above ran before these handles were registered.
        SetLocked(static_cast<Item>(item), IsLocked(static_cast<Item>(item)));
    }
    for (s32 cell = 0; cell < kCells; ++cell) {
        // Numbers skip the cells that have no marker, so they drift from the cell index: cell 3 is
        // TrophyMarker4, cell 17 is TrophyMarker17 and cell 23 is TrophyMarker20.
        if (cTrophyCellNumber[cell] != 0) {
            char name[24];
            std::snprintf(name, sizeof name, "TrophyMarker%d", cTrophyCellNumber[cell]);
            m_TrophyMarkers[cell].Register(name);
        }
    }
    m_TrophyHighlightFX.Register("TrophySelectionEffect_1");
    if (m_TrophyHighlightFX.IsBound()) {
        cHybridScriptBase::SetOn(m_TrophyHighlightFX, false);
    }
    // Needs the trophies, padlocks and markers registered, hence a loop of its own after the
    // others.
    for (s32 cell = 0; cell < kCells; ++cell) {
        // Cells count along the rows: cell 9 is row 2, column 1, which holds item 13 and stands at
        // TrophyMarker10.
        const Item item = ItemAt(cell / kColumns, cell % kColumns);
        Hybrid* marker = m_TrophyMarkers[cell].GetpHybrid();
        Hybrid* trophy = GetTrophyHybrid(item);
        if (item == e_NO_TROPHY || marker == nullptr || trophy == nullptr) {
            continue;
        }
        PlaceAt(trophy, marker->mPosition);
        // The padlock shares the trophy's place, since ApplyVisibility never shows both.
        if (Hybrid* padlock = m_Padlock[item].GetpHybrid()) {
            PlaceAt(padlock, marker->mPosition);
        }
    }
    m_TrophySelectScreen = nullptr;
    m_NumTrophiesUnlockedbyLocalPlayer = 0;
}

void TrophyManager::Activate() {
    m_State = e_ENTERING;
    // The top row's only occupied cell, holding the global trophy. Row 0, column 0 is empty and
    // SelectTrophy would ignore it.
    SelectTrophy(0, 3);
    StartCameraAnimation(m_Camera, kToCabinetAnimation);
}

void TrophyManager::ReleaseOverlay() {
    if (m_TrophySelectScreen == nullptr) {
        return;
    }
    GUIScreen* screen = GetCurrentGUIScreen();
    // Clears the screen only while it still shows this overlay; another package set since then is
    // left alone.
    if (screen != nullptr && screen->m_Package == m_TrophySelectScreen) {
        screen->Clear();
    }
    m_TrophySelectScreen = nullptr;
}

void TrophyManager::Deactivate() {
    m_State = e_NONE;
    FE::gTrophyFlow.m_HighscoresFlow.End();
    ReleaseOverlay();
}

void TrophyManager::SelectTrophy(s32 row, s32 col) {
    // An empty or outside cell leaves the selection where it was, so a bad request cannot move it
    // off a trophy.
    if (ItemAt(row, col) == e_NO_TROPHY) {
        return;
    }
    m_RowSelected = row;
    m_ColumnSelected = col;
}

// Finds the nearest occupied cell in the direction pressed. A straight press first looks along its
// own row or column; if that is empty, or the press is diagonal, the whole area on that side is
// searched by row distance plus column distance. row and col are both start and result, and change
// only on success.
bool TrophyManager::FindNext(s32 dx, s32 dy, s32& row, s32& col) const {
    if (dx == 0 && dy == 0) {
        return false;
    }
    // The limits leave out the current row or column on the pressed axis and span the whole wall
    // on the other. Pressing right from column 3 gives 4 to 3, an empty range, so nothing is found
    // and the selection does not wrap.
    const s32 colFirst = dx > 0 ? col + 1 : 0;
    const s32 colLast = dx < 0 ? col - 1 : kColumns - 1;
    const s32 rowFirst = dy > 0 ? row + 1 : 0;
    const s32 rowLast = dy < 0 ? row - 1 : kRows - 1;
    const auto candidate = [&](s32 r, s32 c) { return (r != row || c != col) && ItemAt(r, c) != e_NO_TROPHY; };

    // Larger than any distance on the wall, where the most is 5 rows plus 3 columns, or 8, so the
    // first candidate is always taken.
    s32 best = 10;
    s32 bestRow = row;
    s32 bestCol = col;
    if (dy == 0) {
        for (s32 c = colFirst; c <= colLast; ++c) {
            const s32 distance = std::abs(c - col);
            if (candidate(row, c) && distance < best) {
                best = distance;
                bestCol = c;
            }
        }
    } else if (dx == 0) {
        for (s32 r = rowFirst; r <= rowLast; ++r) {
            const s32 distance = std::abs(r - row);
            if (candidate(r, col) && distance < best) {
                best = distance;
                bestRow = r;
            }
        }
    }
    // Nothing in line. Pressing up from row 1, column 0 finds row 0, column 0 empty, then settles
    // on row 0, column 3 at a distance of 1 + 3 = 4.
    if (bestRow == row && bestCol == col) {
        // Last row first and right to left, so among equal distances the lower, then the right, cell wins.
        for (s32 r = rowLast; r >= rowFirst; --r) {
            for (s32 c = colLast; c >= colFirst; --c) {
                const s32 distance = std::abs(r - row) + std::abs(c - col);
                if (candidate(r, c) && distance < best) {
                    best = distance;
                    bestRow = r;
                    bestCol = c;
                }
            }
        }
    }
    if (bestRow == row && bestCol == col) {
        return false;
    }
    row = bestRow;
    col = bestCol;
    return true;
}

void TrophyManager::TrophyGuiResult(TrophyManager* self) {
    // Going back to e_ENTERING repeats the wait for the camera and the whole-wall pause, and
    // e_VIEWING_WHOLE_WALL then sets the button overlay again. The selected cell is kept.
    self->m_State = e_ENTERING;
    Wii::gPointer.TurnOffAllPointers();
}

bool TrophyManager::CameraStopped() const {
    // No camera counts as stopped, so the states that wait for it still move on.
    return m_Camera == nullptr || !m_Camera->m_CameraActive || m_Camera->m_Blending == QuorvaneRailCamera::e_NONE;
}

void TrophyManager::HandleInput() {
    const u32 controller = InputManager::GetActiveControllerIndex();
    // Keeps the index inside mQuorvaneStruct when no valid controller is active.
    if (controller >= static_cast<u32>(InputManager::kMaxControllers)) {
        return;
    }
    const sQuorvaneGameInput& input = InputManager::mQuorvaneStruct[controller];
    const auto held = [&input](eQuorvaneInputs button) { return input.aButtons[button].State(); };
    s32 dx = 0;
    s32 dy = 0;
    if (m_Timer.m_State == GameTimer::STATE_STOPPED) {
        if (input.LeftStickX > kStickThreshold || held(eDPadRight)) {
            dx = 1;
        } else if (input.LeftStickX < -kStickThreshold || held(eDPadLeft)) {
            dx = -1;
        }
        // Read separately from left and right, so a diagonal push sets both dx and dy, and
        // FindNext then searches the quarter of the wall on that side.
        if (input.LeftStickY > kStickThreshold || held(eDPadDown)) {
            dy = 1;
        } else if (input.LeftStickY < -kStickThreshold || held(eDPadUp)) {
            dy = -1;
        }
        // The repeat delay starts on any direction, even when FindNext then finds nowhere to go.
        if (dx != 0 || dy != 0) {
            m_Timer.CountDownSeconds(kRepeatSeconds);
        }
    }
    const Item selected = ItemAt(m_RowSelected, m_ColumnSelected);
    if (input.aButtons[eButton1].Pressed()) {
        if (selected == e_NO_TROPHY) {
            return;
        }
        m_State = e_WAITINGONGUI;
        // Forgotten here so that e_VIEWING_WHOLE_WALL, which sets the overlay only when this is
        // null, sets it again once the flow reports back.
        m_TrophySelectScreen = nullptr;
        gAudioInterface.PlaySFX("box_select_true");
        GUIScreen* screen = GetCurrentGUIScreen();
        const Callback0<> done = MakeCallback(&TrophyManager::TrophyGuiResult, this);
        if (screen != nullptr) {
            if (selected == eGLOBAL_TROPHY) {
                FE::gTrophyFlow.BeginGlobal(*screen, done, IsLocked(eGLOBAL_TROPHY));
            } else {
                FE::gTrophyFlow.BeginTrophy(*screen, done, selected, IsLocked(selected));
            }
        }
        Wii::gPointer.SetActivePointer(controller);
        return;
    }
    if (input.aButtons[eButton2].Pressed()) {
        if (m_Camera != nullptr) {
            // Stays 0 when the shot is not found. Otherwise it makes the move take the same speed
            // from anywhere on the wall: 60 units away gives 60 / 40 = 1.5 seconds.
            float blend = 0.0f;
            if (const CameraShotBase* shot = FindShot("TrophyCamera10")) {
                const cVector from = m_Camera->m_PositionActual;
                const cVector to = shot->m_State.m_Position;
                const float x = to.x - from.x;
                const float y = to.y - from.y;
                const float z = to.z - from.z;
                blend = std::sqrt(x * x + y * y + z * z) / kBackBlendSpeed;
            }
            m_Camera->ChangeCamera("TrophyCamera10", blend);
        }
        if (m_TrophySelectScreen != nullptr) {
            m_TrophySelectScreen->PlayOutro();
        }
        m_State = e_CENTERING;
        Wii::gPointer.TurnOffAllPointers();
        return;
    }
    s32 row = m_RowSelected;
    s32 col = m_ColumnSelected;
    // FindNext works on copies, so the sound plays and the selection changes only when there is a
    // cell to move to.
    if ((dx != 0 || dy != 0) && FindNext(dx, dy, row, col)) {
        gAudioInterface.PlaySFX("trophy_nav_select");
        SelectTrophy(row, col);
    }
}

void TrophyManager::UpdateSelection() {
    // All input waits for the timer, the buttons included, during the opening pause as well as
    // between steps.
    if (m_Timer.m_State == GameTimer::STATE_STOPPED) {
        HandleInput();
    }
    // HandleInput may just have opened a trophy or begun to leave. Setting targets after that
    // would pull the camera back to the selected trophy.
    if (m_State != e_SELECTING) {
        return;
    }
    const Item selected = ItemAt(m_RowSelected, m_ColumnSelected);
    Hybrid* trophy = GetTrophyHybrid(selected);
    if (trophy == nullptr) {
        return;
    }
    const cVector& at0 = trophy->mPosition.GetAxisW();
    // A trophy at (5, 20, -3) is looked at, and highlighted, at (5, 30, -3).
    const cVector look(at0.x + LOOK_OFFSET.x, at0.y + LOOK_OFFSET.y, at0.z + LOOK_OFFSET.z, 0.0f);
    if (m_Camera != nullptr) {
        m_Camera->SetLookTarget(look);
    }
    if (Hybrid* highlight = m_TrophyHighlightFX.GetpHybrid()) {
        highlight->mPosition.SetTrans(look);
        cHybridScriptBase::SetOn(m_TrophyHighlightFX, true);
        cHybridScriptBase::SetBrisaEffectOn(m_TrophyHighlightFX, true);
    }
    // Row 5, column 3 is cell 5 * 4 + 3 = 23, whose number 20 selects TrophyCamera20.
    const s32 number = cTrophyCellNumber[m_RowSelected * kColumns + m_ColumnSelected];
    if (number != 0 && m_Camera != nullptr) {
        char name[24];
        std::snprintf(name, sizeof name, "TrophyCamera%d", number);
        // Without the shot the camera keeps its earlier position target and only the look target
        // follows the selection.
        if (const CameraShotBase* shot = FindShot(name)) {
            m_Camera->SetPositionTarget(shot->m_State.m_Position);
        }
    }
}

void TrophyManager::Update() {
    m_Timer.Update();
    switch (m_State) {
        case e_ENTERING:
            // Reached from Activate and again after each trophy flow, so it waits for whichever
            // camera move is running.
            if (CameraStopped()) {
                m_Timer.CountDownSeconds(kEnterWaitSeconds);
                m_State = e_VIEWING_WHOLE_WALL;
            }
            break;
        case e_VIEWING_WHOLE_WALL:
            if (m_Timer.m_State == GameTimer::STATE_STOPPED) {
                if (m_Camera != nullptr) {
                    // Done before selecting begins, because UpdateSelection steers the camera
                    // through look and position targets.
                    m_Camera->EnableRailCam(true);
                }
                if (m_TrophySelectScreen == nullptr) {
                    GUIScreen* screen = GetCurrentGUIScreen();
                    if (screen != nullptr) {
                        m_TrophySelectScreen = screen->SetPackage(
                            PackageIdentifier<cFeTrophyRoomButtonOverlay>("TrophyRoomButtonOverlay.fng"));
                    }
                }
                // Input is held for this second, but UpdateSelection already runs and gives the
                // camera the selected trophy's targets.
                m_Timer.CountDownSeconds(kWholeWallSeconds);
                m_State = e_SELECTING;
            }
            break;
        case e_SELECTING:
            UpdateSelection();
            break;
        case e_CENTERING:
            // Leaving takes two moves: the camera first reaches TrophyCamera10, asked for by
            // HandleInput, and only then blends to the whole cabinet.
            if (CameraStopped()) {
                if (m_Camera != nullptr) {
                    m_Camera->ChangeCamera("TrophyCabinetCamera", kCabinetBlendSeconds);
                }
                m_State = e_ZOOMINGOUT;
            }
            break;
        case e_ZOOMINGOUT:
            if (CameraStopped()) {
                StartCameraAnimation(m_Camera, kToPodWallAnimation);
                const Item selected = ItemAt(m_RowSelected, m_ColumnSelected);
                // The cell is checked first because the delay table is indexed directly by it;
                // m_krumpleDelay stands in when no item is selected.
                m_KrumpleDelayTimer.CountDownSeconds(selected != e_NO_TROPHY ? cTrophyDelayMapping[m_RowSelected][m_ColumnSelected]
                                                                             : m_krumpleDelay);
                m_State = e_DELAY_KRUMPLE;
            }
            break;
        case e_DELAY_KRUMPLE:
            // This timer is ticked only in this state, so the delay starts counting on the frame
            // after it is set.
            m_KrumpleDelayTimer.Update();
            if (m_KrumpleDelayTimer.TimedOut()) {
                gKrumple.SetIdleState(KRP::eDEFAULT);
                m_State = e_LEAVING;
            }
            break;
        case e_LEAVING:
            // The flight back goes on during the delay, and the hub takes over only after it has
            // ended.
            if (CameraStopped()) {
                if (m_TrophyHighlightFX.IsBound()) {
                    cHybridScriptBase::SetBrisaEffectOn(m_TrophyHighlightFX, false);
                }
                if (DPR* hub = DPR::GetHub()) {
                    hub->ChangeState(DPR::e_GAME_POD);
                } else {
                    // With no hub to change state, the visit has to end itself here; otherwise it
                    // would stay in e_LEAVING.
                    Deactivate();
                }
            }
            break;
        // e_WAITINGONGUI lands here and does nothing; TrophyGuiResult is what moves it on.
        default:
            break;
    }
}
