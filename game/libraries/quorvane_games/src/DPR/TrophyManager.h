#pragma once
// The hub's trophy cabinet: 17 trophies on a grid of 6 rows by 4 columns, three for each hosted game,
// one for the game show and the trophy book (the global item, always unlocked), which opens the
// leader boards. A trophy stays locked (a padlock stands in its place) until the main profile unlocks
// the achievement that awards it; nothing of the cabinet is saved. As a hub subsystem it is the visit:
// the hub camera flies to the cabinet, the player moves a highlight over the grid with the stick or the
// d-pad (one step per 0.55 s while held), opens a trophy's information or the leader boards, and
// leaves back to the pod wall. Main thread only.
#include "DPR/DprSubSystem.h"
#include "Frontend/GUIStringId.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "input/InputRecords.h"
#include "platform/types.h"

class Hybrid;
class cFeTrophyRoomButtonOverlay;

class TrophyManager : public DprSubSystem {
public:
    enum Item : s32 {
        e_NO_TROPHY = -1,
        eQUADREL_TROPHY1 = 0,
        eQUADREL_TROPHY2 = 1,
        eQUADREL_TROPHY3 = 2,
        eTORREL_TROPHY1 = 3,
        eTORREL_TROPHY2 = 4,
        eTORREL_TROPHY3 = 5,
        eGLIMSY_TROPHY1 = 6,
        eGLIMSY_TROPHY2 = 7,
        eGLIMSY_TROPHY3 = 8,
        eSURJO_TROPHY1 = 9,
        eSURJO_TROPHY2 = 10,
        eSURJO_TROPHY3 = 11,
        eVIMBO_TROPHY1 = 12,
        eVIMBO_TROPHY2 = 13,
        eVIMBO_TROPHY3 = 14,
        eGAMESHOW_TROPHY = 15,
        eGLOBAL_TROPHY = 16,
        e_NUM_TROPHIES = 17,
    };
    enum ETrophyState : s32 { eTROPHY_UNLOCKED = 0, eTROPHY_LOCKED = 1 };
    enum State : s32 {
        e_NONE = 0,
        e_ENTERING = 1,
        e_VIEWING_WHOLE_WALL = 2,
        e_SELECTING = 3,
        e_CENTERING = 4,
        e_ZOOMINGOUT = 5,
        e_DELAY_KRUMPLE = 6,
        e_LEAVING = 7,
        e_WAITINGONGUI = 8,
    };
    struct Trophy {
        HybridRef hybridRef;
    };

    static constexpr s32 kRows = 6;
    static constexpr s32 kColumns = 4;
    static constexpr s32 kCells = kRows * kColumns;
    static constexpr float kRepeatSeconds = 0.55f;
    static constexpr float kLeaveDelaySeconds = 2.8f;

    virtual ~TrophyManager() = default;

    // Binds the trophies, padlocks, markers and highlight, unlocks what the main profile earned, shows
    // the pattern and places each trophy (and padlock) at its cell's marker.
    void Init() override;
    bool IsActive() override { return m_State != e_NONE; }
    // Flies to the cabinet with the trophy book selected.
    void Activate() override;
    void Deactivate() override;
    void Update() override;

    // Every trophy locked but the global one.
    void SetDefaults();
    void SetLocked(Item item, bool locked);
    bool IsLocked(Item item) const;
    void SetTrophyCabinetVisibility(bool visible);
    // The trophy's name; the empty text for an item outside the table.
    static GUIStringId GetTrophyName(Item trophy);
    // Null while unresolved, or for an item outside the table.
    Hybrid* GetTrophyHybrid(Item trophy) const;
    // The model id the trophy entity's render plugin holds; false without the entity or the plugin.
    bool GetTrophyModelId(Item trophy, u32& modelId) const;
    // Selects the cell when it holds a trophy; otherwise nothing changes.
    void SelectTrophy(s32 row, s32 col);
    // The next cell holding a trophy from (row, col) in the direction; true, with row and col moved,
    // when one differs from the current cell.
    bool FindNext(s32 dx, s32 dy, s32& row, s32& col) const;
    // The trophy flow has ended: the visit settles again.
    static void TrophyGuiResult(TrophyManager* self);
    void UpdateWiiInput(sQuorvaneGameInput&) {}

    // The item in a cell, e_NO_TROPHY for an empty cell or one off the grid.
    static Item ItemAt(s32 row, s32 col);

    State m_State = e_NONE;
    Trophy m_Trophy[e_NUM_TROPHIES];
    HybridRef m_Padlock[e_NUM_TROPHIES];
    HybridRef m_TrophyMarkers[kCells];
    HybridRef m_TrophyHighlightFX;
    ETrophyState m_TrophyState[e_NUM_TROPHIES] = {};
    // The handles live as long as the process while the entities they wait for come and go with tests.
    void VisitHandlesForTests(void (*visit)(HybridRef&));
    GameTimer m_Timer;
    s32 m_RowSelected = -1;
    s32 m_ColumnSelected = -1;
    GameTimer m_KrumpleDelayTimer;
    float m_krumpleDelay = kLeaveDelaySeconds;
    s32 m_NumTrophiesUnlockedbyLocalPlayer = 0;
    bool mbTrophyCabinetVisible = true;
    cFeTrophyRoomButtonOverlay* m_TrophySelectScreen = nullptr;

private:
    void ApplyVisibility(Item item);
    void UpdateSelection();
    void HandleInput();
    bool CameraStopped() const;
    void ReleaseOverlay();
};

extern TrophyManager gTrophyManager;
