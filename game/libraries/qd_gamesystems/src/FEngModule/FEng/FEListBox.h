#pragma once
// Scrolling grids. FEListBox: columns and rows of their own widths and heights, a view that scrolls
// smoothly to the selected cell. FECodeListBox: a window of visible cells over a larger virtual grid
// whose contents the game fills on demand; moving the window by one line shifts the cells (reusing
// their strings) and asks only for the entering line. Both pulse their highlight alpha (-1/720 per
// UI tick at start). Cells are state that screen code reads and fills; nothing here draws.
#include "FEngModule/FEng/FEObject.h"

class FEGameInterface;
struct FEResourceRequest;

struct ListBoxResource {
    std::uintptr_t Handle = 0;
    std::uintptr_t UserParam = 0;
    s32 ResourceIndex = -1;
};

constexpr u32 FELISTCELL_Resource = 1;
constexpr u32 FELISTCELL_String = 2;

struct FEListBoxCell {
    u32 ulColor = 0xFFFFFFFFu;
    FEPoint stScale{1.0f, 1.0f};
    ListBoxResource stResource;
    u32 ulType = 0;
    u32 ulJustification = 0;
    union {
        FERect rect;
        struct {
            char16_t* string;
            s32 resourceIndex;
        } str;
    } u{.str = {nullptr, -1}};
};

struct FEListEntryData {
    float fValue = 0.0f;
    float fCummulativeValue = 0.0f;
    u32 ulJustification = 0;
};

constexpr float kFEListAlphaDelta = -0.0013888889f;  // -1/720 per UI tick: a 0.6 s fade

class FEListBox : public FEObject {
public:
    static constexpr u32 kInitialised = 1, kScrolling = 2, kNoWrap = 4, kColumnsWrapped = 8, kRowsWrapped = 0x10,
                         kColumnPending = 0x20, kRowPending = 0x40;

    FEListBox() { Type = FE_List; }
    FEListBox(const FEListBox& src, bool reference);
    ~FEListBox() override { Terminate(); }
    FEObject* Clone(bool reference) override;

    bool Initialize(u32 columns, u32 rows);
    void Terminate();
    bool SetNumColumns(u32 n);
    bool SetNumRows(u32 n);
    void SetColumnWidth(float w);
    void SetRowHeight(float h);
    void SetAutoWrap(bool wrap) { mulFlags = wrap ? (mulFlags & ~kNoWrap) : (mulFlags | kNoWrap); }
    void SetCellType(u32 type);
    void SetCellString(const char16_t* text);
    void IncrementCellByRow();
    void IncrementCellByColumn();
    FEListBoxCell* GetCell(u32 column, u32 row) const;
    u32 GetFirstVisibleColumn() const;
    u32 GetFirstVisibleRow() const;
    u32 GetLastVisibleColumn() const;
    u32 GetLastVisibleRow() const;
    bool GetCellInfo(u32 column, u32 row, FERect& cellRect, FERect& clipRect, FEListBoxCell& cell, u32& flags) const;
    void ConnectResources(const FEResourceRequest* requests, u32 count);
    void RecalculateCummulative();

    void ScrollSelection(s32 dx, s32 dy);
    void Update(float dt);
    void CompleteScroll();

    u32 mulFlags = kNoWrap;
    u32 mulNumColumns = 0;
    u32 mulNumRows = 0;
    FEPoint mstViewDimensions;
    FEPoint mstCurrentLocation;
    FEListEntryData* mpstColumnData = nullptr;
    FEListEntryData* mpstRowData = nullptr;
    FEPoint mstSelectionSpeed;
    u32 mulCurrentColumn = 0;
    u32 mulCurrentRow = 0;
    FEListBoxCell* mpstCells = nullptr;
    FEPoint mstTargetLocation;
    FEPoint mstDirection;
    float mfCurrentAlpha = 1.0f;
    float mfAlphaDelta = kFEListAlphaDelta;

private:
    // The speed of the running scroll along its direction.
    float ScrollSpeed() const;
    static bool ResizeEntries(FEListEntryData*& data, u32 oldCount, u32 newCount);
    static void RecalculateCummulative(FEListEntryData* data, u32 count);
    bool ResizeCells(u32 columns, u32 rows);
    // One axis of ScrollSelection: entries, current index, location and target on that axis.
    void ScrollAxis(s32 d, const FEListEntryData* data, u32 count, float view, u32& current, float& location,
                    float& target, u32 wrappedBit, u32 pendingBit);
    u32 FirstVisible(const FEListEntryData* data, u32 count, float location, bool wrapped) const;
    u32 LastVisible(const FEListEntryData* data, u32 count, float location, float view, bool wrapped) const;
};

class FECodeListBox : public FEObject {
public:
    static constexpr u32 kStopAtEnds = 2, kPageMode = 4, kCentred = 8, kNoSelectionColour = 0x10;
    // Direction and pending bits of GetNewVirtual.
    static constexpr u32 kMovedForwardColumn = 0x100, kMovedForwardRow = 0x200, kColumnPending = 0x400,
                         kRowPending = 0x800;

    using SelectionCallback = void (*)(FECodeListBox* list);
    using SetCellCallback = void (*)(void* data, FECodeListBox* list, u32 column, u32 row);

    FECodeListBox() { Type = FE_CodeList; }
    FECodeListBox(const FECodeListBox& src, bool reference);
    ~FECodeListBox() override;
    FEObject* Clone(bool reference) override;
    void CopyProperties(const FECodeListBox& src);

    bool Initialize(u32 visibleColumns, u32 visibleRows);
    void SetTotalNumColumns(u32 n);
    void SetTotalNumRows(u32 n);
    void SetCurrent(u32 column, u32 row);
    void SetCurrentColumn(u32 column) { SetCurrent(column, mulTargetRow); }
    void SetCurrentRow(u32 row) { SetCurrent(mulTargetColumn, row); }
    void Reset();
    bool IsCurrent(u32 column, u32 row) const;
    // The virtual column or row a visible cell shows; -1 for an empty axis.
    s32 GetVirtualColumn(u32 visibleColumn) const;
    s32 GetVirtualRow(u32 visibleRow) const;
    bool GetCellInfo(u32 column, u32 row, FERect& rect, FEListBoxCell& cell) const;
    FEListBoxCell* GetVisibleCell(u32 column, u32 row) const;
    // The visible cell showing virtual (column, row), or null.
    FEListBoxCell* FindCell(u32 virtualColumn, u32 virtualRow) const;

    void SetCellColor(u32 column, u32 row, u32 color);
    void SetCellScale(u32 column, u32 row, const FEPoint& scale);
    void SetCellResource(u32 column, u32 row, const ListBoxResource& resource);
    void SetCellJustification(u32 column, u32 row, u32 justification);
    void SetCellType(u32 column, u32 row, u32 type);
    void SetAllTypeResource(const ListBoxResource& resource);
    void SetAllType(u32 type);
    void SetAllColor(u32 color);
    void SetAllScale(const FEPoint& scale);
    void SetAllJustication(u32 justification);

    bool AllocateStrings(u32 count, u32 size);
    char16_t* AllocateString();
    void DeallocateString(char16_t* text);

    void ScrollSelection(s32 dx, s32 dy);
    void Update(float dt);
    void FillAllCells();
    // Clamps target to the grid and returns the window start for it.
    u32 CalculateCurrentFromTarget(u32& target, u32 total, u32 visible) const;
    bool CheckMovement(s32 d, u32 window, u32 selection, u32 total, u32 visible);
    bool MakeMove(s32 d, u32& window, u32& selection, u32 total, u32 visible);
    u32 GetNewVirtual(s32 d, u32 current, u32 total, u32 directionBit, u32 pendingBit);
    static void DefaultSelectCallback(FECodeListBox* list);

    FEGameInterface* mpobRenderer = nullptr;
    u32 mulNumVisibleColumns = 0;
    u32 mulNumVisibleRows = 0;
    u32 mulFlags = kStopAtEnds;
    u32 mulNumTotalColumns = 0;
    u32 mulNumTotalRows = 0;
    u32 mulCurrentVirtualColumn = 0;
    u32 mulCurrentVirtualRow = 0;
    u32 mulTargetColumn = 0;
    u32 mulTargetRow = 0;
    FEPoint mstViewDimensions;
    FEListBoxCell* mpstCells = nullptr;
    u32 mulNumStrings = 0;
    u32 mulStringSize = 0;
    u32 mulCurrentString = 0;  // free strings on the stack below
    char16_t** mppsStringData = nullptr;
    char16_t* mpsStrings = nullptr;
    float mfCurrentAlpha = 1.0f;
    float mfAlphaDelta = kFEListAlphaDelta;
    FEColor mstSelectionColor{255, 255, 255, 255};
    SelectionCallback mpSelectionCallback = &DefaultSelectCallback;
    SetCellCallback mpSetCellCallback = nullptr;
    void* mpvCallbackData = nullptr;

private:
    void FillCell(u32 column, u32 row);
    void Notify(const char* name);
    // One axis move; true when the window moved.
    void Move(s32 d, bool horizontal);
    void ShiftCells(s32 d, bool horizontal);
    void FreeStrings();
};

// The shared highlight pulse of both list kinds.
void FEPulseAlpha(float& alpha, float& delta, float dt);
