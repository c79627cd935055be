// The layout editor: a turn state no game flow enters, in which the first remote walks a cursor over the
// tower grid, adds and removes blocks, lets the physics test the tower and steps through the stored
// layouts; every change goes into the selected layout at once. Main thread only.
#include <cstdarg>

#include "Games/Torrel/Torrel.h"
#include "OrbitCamera.h"
#include "input/InputManager.h"
#include "plugins/physics/PluginPhysics.h"

namespace {

// The shell's logical inputs the editor reads.
enum EditorInput : u32 {
    // The values index aInputMappings, which turns a logical input into a button of the record.
    // They must keep the order of that table, or a key here would read another button.
    kLB = 2,
    kRB = 3,
    kUp = 6,
    kDown = 7,
    kLeft = 8,
    kRight = 9,
    kA = 10,
    kB = 11,
    kX = 12,
    kY = 13,
};

// Record 0 is read whatever seat is playing, so only the first remote drives the editor.
const sQuorvaneGameInput& EditorRecord() { return InputManager::mQuorvaneStruct[0]; }

bool Pressed(EditorInput input) { return EditorRecord().aButtons[aInputMappings[input]].Pressed(); }

constexpr u32 kHelpColour = 0xffff4f00;

}  // namespace

// Needs the tower built first, since both its height and its body are read here. The distance
// grows by 3 for each level above 18 and shrinks by 3 for each below: 18 levels give 40, 21 give
// 49.
void Torrel::SetupEditorCamera() {
    gOrbitCamera.Reset();
    gOrbitCamera.m_MinY = -0.1f;
    gOrbitCamera.m_MaxY = 0.5f;
    const float d = 3.0f * static_cast<float>(m_TowerHeight - 18) + 40.0f;
    gOrbitCamera.m_OrbitDistance = d;
    // A position blend still pending is rescaled to the new distance along its own direction from
    // the old target, so this must run before m_Target is replaced below. With no old target the
    // origin stands in for it.
    if (gOrbitCamera.m_bBlendToTargetPosition) {
        const cVector from = gOrbitCamera.m_Target != nullptr ? gOrbitCamera.m_Target->mPosition.wa : cVector(0.0f, 0.0f, 0.0f, 1.0f);
        cVector v = gOrbitCamera.m_PositionTarget - from;
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A target position that coincides with the centre has no direction, and scaling it would
        // divide by zero.
        if (length > 0.0f) {
            v = v * (d / length);
            gOrbitCamera.m_PositionTarget = cVector(from.x + v.x, from.y + v.y, from.z + v.z, 1.0f);
        }
    }
    Hybrid* tower = m_TorrelTower.GetpHybrid();
    gOrbitCamera.m_Target = tower;
    if (tower != nullptr) {
        gOrbitCamera.m_LookAtPosition = tower->mPosition.wa;
    }
    // Both blends are cancelled at the end, so the camera does not go on gliding towards a pose
    // from before the editor.
    gOrbitCamera.m_bBlendToAngles = false;
    gOrbitCamera.m_bBlendToTargetPosition = false;
    m_CameraState = eNormal;
    m_TargetCameraDistance = d;
}

namespace TorrelState {

// Order matters: the layouts are read first, then the selected one goes into the grid, then the
// tower is built from it and frozen so that it stands still for editing. The camera comes last
// because it aims at the finished tower.
void EditorState::Enter(Torrel* game) {
    m_SelectedX = m_SelectedY = 0;
    m_SelectedLayout = 0;
    m_StorageResult = 0;
    m_State = e_EDITING;
    game->m_bCameraZoominBlocked = true;
    ReadFromFile(game);
    game->ReadLayout(m_SelectedLayout);
    game->SetupTower();
    game->FreezeTower(true);
    game->SetupEditorCamera();
}

void EditorState::Exit(Torrel* game) { game->m_bCameraZoominBlocked = false; }

// The right stick feeds the orbit camera in every state, so the tower can be viewed from all sides
// during a test or in a menu too. The distance and offset are set again at each step.
void EditorState::Update(Torrel* game) {
    gOrbitCamera.SetOrbitDistance(75.0f);
    gOrbitCamera.m_InputX = EditorRecord().RightStickX;
    gOrbitCamera.m_InputY = EditorRecord().RightStickY;
    gOrbitCamera.m_OrbitOffset = cVector(0.0f, 14.0f, 0.0f, 0.0f);
    switch (m_State) {
        case e_SIMULATION: UpdateSimulation(game); break;
        case e_EDITING: UpdateEditing(game); break;
        case e_LOADMENU:
        case e_SAVEMENU: UpdateSaveLoad(game); break;
    }
    DrawHelp();
}

// Finds an unused block id by marking those in the grid and taking the first gap: with 0, 1 and 3
// placed it returns 2. When every id is placed it returns kEmpty, which the caller must check.
s8 EditorState::LowestFreeId(const Torrel& game) {
    bool used[Torrel::kNumBlocks] = {};
    for (const auto& level : game.m_BlockTower) {
        for (s8 id : level) {
            // Empty cells and ids out of range must not index the array.
            if (id >= 0 && id < Torrel::kNumBlocks) {
                used[id] = true;
            }
        }
    }
    for (s32 id = 0; id < Torrel::kNumBlocks; ++id) {
        if (!used[id]) {
            return static_cast<s8>(id);
        }
    }
    return Torrel::kEmpty;
}

void EditorState::UpdateEditing(Torrel* game) {
    if (Pressed(kLeft)) {
        // The cursor wraps at both ends on both axes. The sum is worked out as an int and cast
        // back to s8 only once it is in range, so m_SelectedX and m_SelectedY can index the grid
        // without a further check.
        m_SelectedX = static_cast<s8>(m_SelectedX + 1 >= Torrel::kSlots ? 0 : m_SelectedX + 1);
    } else if (Pressed(kRight)) {
        m_SelectedX = static_cast<s8>(m_SelectedX - 1 < 0 ? Torrel::kSlots - 1 : m_SelectedX - 1);
    }
    if (Pressed(kUp)) {
        m_SelectedY = static_cast<s8>(m_SelectedY + 1 >= Torrel::kNumLevels ? 0 : m_SelectedY + 1);
    } else if (Pressed(kDown)) {
        m_SelectedY = static_cast<s8>(m_SelectedY - 1 < 0 ? Torrel::kNumLevels - 1 : m_SelectedY - 1);
    }
    // Collects whether the grid was edited in this step, so the layout is written once at the end
    // even if several buttons were pressed together.
    bool changed = false;
    if (Pressed(kRB)) {
        game->SetupBoard();
        game->FreezeTower(true);
        changed = true;
    }
    if (Pressed(kLB)) {
        // Emptying the grid alone would leave the blocks standing; SetupTower then brings the
        // tower in line with it.
        for (auto& level : game->m_BlockTower) {
            for (s8& cell : level) {
                cell = Torrel::kEmpty;
            }
        }
        game->SetupTower();
        changed = true;
    }
    if (Pressed(kX)) {
        m_State = e_SAVEMENU;
    }
    if (Pressed(kY)) {
        m_State = e_LOADMENU;
    }
    if (Pressed(kA)) {
        m_State = e_SIMULATION;
        game->FreezeTower(false);
    }
    if (Pressed(kB)) {
        // A reference into the grid, so assigning to it edits the tower data directly. One button
        // both adds and removes: a cell whose block has a body is emptied, any other cell receives
        // a free id.
        s8& cell = game->m_BlockTower[m_SelectedY][m_SelectedX];
        TorrelBlock* block = game->GetTorrelBlock(cell);
        if (block != nullptr && block->GetHybrid() != nullptr) {
            cell = Torrel::kEmpty;
        } else {
            const s8 id = LowestFreeId(*game);
            // With all blocks already placed the cell keeps its value, so a block must be removed
            // before another can be added.
            if (id != Torrel::kEmpty) {
                cell = id;
            }
        }
        // The whole tower is rebuilt from the grid after each toggle, then frozen again so that a
        // half-finished layout cannot topple.
        game->SetupTower();
        game->FreezeTower(true);
        changed = true;
    }
    if (changed) {
        game->WriteLayout(m_SelectedLayout);
    }
}

// Stopping a test rebuilds the tower from the grid and freezes it. WriteLayout is not called here,
// so a test by itself does not alter the stored layout.
void EditorState::UpdateSimulation(Torrel* game) {
    if (Pressed(kA)) {
        m_State = e_EDITING;
        game->SetupTower();
        game->FreezeTower(true);
    }
}

// Turns the result code into up to two lines of text: 1 gives both, 2 only the first, and any
// other value, such as the initial 0, sets both pointers to null so the caller prints nothing.
void EditorState::StorageMessage(u8 result, const char** first, const char** second) {
    *first = result == 1 ? "SAVE FAILED" : result == 2 ? "SAVE SUCCESS" : nullptr;
    *second = result == 1 ? "CHECK-OUT TorrelLayouts.tzl" : nullptr;
}

// Serves both menus: the message and the way back are common, while A acts only in the save menu
// and the direction keys only in the load menu.
void EditorState::UpdateSaveLoad(Torrel* game) {
    const char* first = nullptr;
    const char* second = nullptr;
    StorageMessage(m_StorageResult, &first, &second);
    if (first != nullptr) {
        ScreenPrint2D(620, 230, kHelpColour, "%s", first);
    }
    if (second != nullptr) {
        ScreenPrint2D(620, 250, kHelpColour, "%s", second);
    }
    if (m_State == e_SAVEMENU && Pressed(kA)) {
        // The layouts stay in memory: no file is written.
        m_StorageResult = 1;
    }
    if (m_State == e_LOADMENU) {
        const u8 before = m_SelectedLayout;
        if (Pressed(kRight)) {
            // Wraps in both directions. Zero is tested before the subtraction because -1 cast to
            // u8 would become 255, far past the last layout.
            m_SelectedLayout = static_cast<u8>(m_SelectedLayout + 1 >= Torrel::kNumLayouts ? 0 : m_SelectedLayout + 1);
        } else if (Pressed(kLeft)) {
            m_SelectedLayout = static_cast<u8>(m_SelectedLayout == 0 ? Torrel::kNumLayouts - 1 : m_SelectedLayout - 1);
        }
        // The tower is rebuilt only when the index really changed. Edits to the layout being left
        // are not lost, since UpdateEditing wrote them as they were made.
        if (m_SelectedLayout != before) {
            game->ReadLayout(m_SelectedLayout);
            game->SetupTower();
            game->FreezeTower(true);
        }
    }
    if (Pressed(kB)) {
        // Clearing the result keeps an old message from showing when a menu is next opened.
        m_StorageResult = 0;
        m_State = e_EDITING;
    }
}

void EditorState::DrawHelp() {
    DrawRect2D(600.0f, 137.0f, 200.0f, 20.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    // The index counts from 0 but is shown from 1, so layout 0 reads as "Layout 1".
    ScreenPrint2D(620, 140, kHelpColour, "== Layout %d ==", static_cast<int>(m_SelectedLayout) + 1);
    switch (m_State) {
        case e_SIMULATION:
            DrawRect2D(600.0f, 150.0f, 200.0f, 50.0f, 1.0f, 1.0f, 1.0f, 0.75f);
            ScreenPrint2D(620, 170, 0xff00ff00, "(A) Stop");
            break;
        case e_EDITING:
            DrawRect2D(600.0f, 150.0f, 200.0f, 160.0f, 1.0f, 1.0f, 1.0f, 0.75f);
            ScreenPrint2D(620, 170, 0xff00ff00, "(A) Test Simulation");
            ScreenPrint2D(620, 190, 0xff0000ff, "(B) Add/Remove Block");
            ScreenPrint2D(620, 210, 0xff777777, "(LB) Clear Tower");
            ScreenPrint2D(620, 230, 0xff777777, "(RB) Full Tower Reset");
            ScreenPrint2D(620, 250, 0xffff0000, "(X) Save");
            ScreenPrint2D(620, 270, 0xff00ffff, "(Y) Load");
            break;
        case e_SAVEMENU:
            DrawRect2D(600.0f, 150.0f, 200.0f, 120.0f, 1.0f, 1.0f, 1.0f, 0.75f);
            ScreenPrint2D(620, 170, 0xff00ff00, "(A) Save");
            ScreenPrint2D(620, 190, 0xff0000ff, "(B) Back");
            break;
        case e_LOADMENU:
            DrawRect2D(600.0f, 150.0f, 200.0f, 120.0f, 1.0f, 1.0f, 1.0f, 0.75f);
            ScreenPrint2D(620, 170, 0xff777777, "(DPAD) Prev/Next");
            ScreenPrint2D(620, 190, 0xff0000ff, "(B) Back");
            break;
    }
}

// The help overlay and the storage messages are not drawn: the editor is a tool for the layouts' author.
void EditorState::ScreenPrint2D(s32, s32, u32, const char*, ...) {}
void EditorState::DrawRect2D(float, float, float, float, float, float, float, float) {}

}  // namespace TorrelState
