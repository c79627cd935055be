/*
 * Implements two scrolling grids that share a highlight pulse. FEListBox owns its cells and their
 * text: a scroll picks the new cell and a target offset, and Update moves the location until
 * CompleteScroll snaps it there. FECodeListBox stores the visible cells alone, and a move first
 * changes the window start, then shifts or refills cells through a callback or the game interface.
 * Its cell setters take virtual positions and look them up through the window start, so the window
 * has to be moved before cells are filled. Its text comes from a fixed pool that cells point into.
 */
#include "FEngModule/FEng/FEListBox.h"

#include <cmath>

#include "FEngModule/FEng/FEGameInterface.h"
#include "FEngModule/FEng/FEPackage.h"

// Bounces alpha between 0 and 1 by flipping delta at either end. The clamp matters: if alpha
// stayed at -0.01, a smaller next step could leave it below 0 and flip delta again, so it would
// stick there.
void FEPulseAlpha(float& alpha, float& delta, float dt) {
    alpha += delta * dt;
    if (alpha < 0.0f) {
        alpha = 0.0f;
        delta = -delta;
    } else if (alpha > 1.0f) {
        alpha = 1.0f;
        delta = -delta;
    }
}

namespace {

// The caller owns the copy and releases it with FEngFree. The result is null both for null text
// and for a failed allocation.
char16_t* CopyText(const char16_t* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const u32 n = FEWideString::GetStringLength(text);
    auto* copy = static_cast<char16_t*>(FEngMalloc(sizeof(char16_t) * (static_cast<std::size_t>(n) + 1)));
    if (copy != nullptr) {
        FEWideString::CopyString(copy, text);
    }
    return copy;
}

void FreeCellString(FEListBoxCell& cell) {
    // The type has to be tested first because the string shares a union with a rect, and for other
    // types those bytes need not be a pointer.
    if (cell.ulType == FELISTCELL_String) {
        FEngFree(cell.u.str.string);
        cell.u.str.string = nullptr;
    }
}

// A modulo that stays in 0..total-1 for negative values too: -1 with a total of 5 gives -1 % 5 =
// -1, then 4. The value is 64-bit so that callers can add a signed step to a u32 index without
// overflow.
s32 Wrap(s64 value, u32 total) {
    if (total == 0) {
        return 0;
    }
    const s64 m = value % static_cast<s64>(total);
    return static_cast<s32>(m < 0 ? m + total : m);
}

}  // namespace

// [SECTION] FEListBox: set-up

FEListBox::FEListBox(const FEListBox& src, bool reference) : FEObject(src, reference) {
    mulFlags = (mulFlags & ~kNoWrap) | (src.mulFlags & kNoWrap);
    mstViewDimensions = src.mstViewDimensions;
    mstSelectionSpeed = src.mstSelectionSpeed;
    // Initialize must come before the copying, as it allocates the three arrays and sets the
    // counts that the loops below run to.
    if ((src.mulFlags & kInitialised) == 0 || !Initialize(src.mulNumColumns, src.mulNumRows)) {
        return;
    }
    for (u32 i = 0; i < mulNumColumns; ++i) {
        mpstColumnData[i] = src.mpstColumnData[i];
    }
    for (u32 i = 0; i < mulNumRows; ++i) {
        mpstRowData[i] = src.mpstRowData[i];
    }
    for (u32 i = 0; i < mulNumColumns * mulNumRows; ++i) {
        // The plain assignment copies the string pointer, so text cells get their own duplicate
        // straight after. Otherwise both lists would free the same string in Terminate.
        mpstCells[i] = src.mpstCells[i];
        if (mpstCells[i].ulType == FELISTCELL_String) {
            mpstCells[i].u.str.string = CopyText(src.mpstCells[i].u.str.string);
        }
    }
}

FEObject* FEListBox::Clone(bool reference) { return new FEListBox(*this, reference); }

bool FEListBox::Initialize(u32 columns, u32 rows) {
    if ((mulFlags & kInitialised) != 0) {
        return SetNumColumns(columns) && SetNumRows(rows);
    }
    mulFlags |= kInitialised;
    // Columns are sized while a new list still has no rows, so cells first appear in the second
    // call: 3 columns and 2 rows go through ResizeCells(3, 0) and then ResizeCells(3, 2).
    return SetNumColumns(columns) && SetNumRows(rows);
}

// Frees the strings before the cell array that holds their pointers, and relies on the counts
// still matching that array. Clearing pointers and counts lets the destructor run after an
// explicit call, and lets Initialize build the list again.
void FEListBox::Terminate() {
    if (mpstCells != nullptr) {
        for (u32 i = 0; i < mulNumColumns * mulNumRows; ++i) {
            FreeCellString(mpstCells[i]);
        }
    }
    FEngFree(mpstCells);
    FEngFree(mpstColumnData);
    FEngFree(mpstRowData);
    mpstCells = nullptr;
    mpstColumnData = nullptr;
    mpstRowData = nullptr;
    mulNumColumns = 0;
    mulNumRows = 0;
    mulFlags &= ~kInitialised;
}

// Builds the new array before releasing the old one, so a failed allocation leaves data as it was.
// Entries past oldCount start with zero size, and entries past newCount are dropped. The caller
// updates its own count afterwards.
bool FEListBox::ResizeEntries(FEListEntryData*& data, u32 oldCount, u32 newCount) {
    FEListEntryData* entries = nullptr;
    if (newCount != 0) {
        entries = static_cast<FEListEntryData*>(FEngMalloc(sizeof(FEListEntryData) * newCount));
        if (entries == nullptr) {
            return false;
        }
        for (u32 i = 0; i < newCount; ++i) {
            entries[i] = i < oldCount ? data[i] : FEListEntryData{};
        }
    }
    FEngFree(data);
    data = entries;
    RecalculateCummulative(data, newCount);
    return true;
}

void FEListBox::RecalculateCummulative() {
    RecalculateCummulative(mpstColumnData, mulNumColumns);
    RecalculateCummulative(mpstRowData, mulNumRows);
}

// Each entry's offset is the sum of the sizes before it: sizes 10, 20, 30 give offsets 0, 10, 30.
// The first offset is therefore 0, and the last offset plus the last size is the full extent,
// which the scrolling code relies on.
void FEListBox::RecalculateCummulative(FEListEntryData* data, u32 count) {
    float sum = 0.0f;
    for (u32 i = 0; i < count; ++i) {
        data[i].fCummulativeValue = sum;
        sum += data[i].fValue;
    }
}

// Moves the cells into a grid of the new shape, keeping each at its column and row. Going from 2
// to 3 columns, cell (1, 1) moves from index 3 to index 4. GetCell and the freeing loop read the
// old counts, so callers must change mulNumColumns or mulNumRows only after this returns.
bool FEListBox::ResizeCells(u32 columns, u32 rows) {
    FEListBoxCell* cells = nullptr;
    if (columns * rows != 0) {
        cells = static_cast<FEListBoxCell*>(FEngMalloc(sizeof(FEListBoxCell) * columns * rows));
        if (cells == nullptr) {
            return false;
        }
        for (u32 r = 0; r < rows; ++r) {
            for (u32 c = 0; c < columns; ++c) {
                FEListBoxCell* old = GetCell(c, r);
                if (old != nullptr) {
                    cells[r * columns + c] = *old;
                    old->ulType = 0;  // the string moved to the new cell
                } else {
                    cells[r * columns + c] = FEListBoxCell{};
                }
            }
        }
    }
    // Moved cells had their type cleared above, so this frees only the strings of cells that fell
    // outside the new size.
    for (u32 i = 0; mpstCells != nullptr && i < mulNumColumns * mulNumRows; ++i) {
        FreeCellString(mpstCells[i]);
    }
    FEngFree(mpstCells);
    mpstCells = cells;
    return true;
}

bool FEListBox::SetNumColumns(u32 n) {
    if (n == mulNumColumns && (n == 0 || mpstColumnData != nullptr)) {
        return true;
    }
    if (!ResizeCells(n, mulNumRows) || !ResizeEntries(mpstColumnData, mulNumColumns, n)) {
        return false;
    }
    // Set only now, because both resize calls need the old count to read the old arrays.
    mulNumColumns = n;
    if (mulCurrentColumn >= n) {
        mulCurrentColumn = 0;
    }
    return true;
}

bool FEListBox::SetNumRows(u32 n) {
    if (n == mulNumRows && (n == 0 || mpstRowData != nullptr)) {
        return true;
    }
    if (!ResizeCells(mulNumColumns, n) || !ResizeEntries(mpstRowData, mulNumRows, n)) {
        return false;
    }
    mulNumRows = n;
    if (mulCurrentRow >= n) {
        mulCurrentRow = 0;
    }
    return true;
}

// Acts on the current column, and the offsets of the columns after it change with it, hence the
// recalculation. An empty list is left alone.
void FEListBox::SetColumnWidth(float w) {
    if (mulCurrentColumn < mulNumColumns) {
        mpstColumnData[mulCurrentColumn].fValue = w;
        RecalculateCummulative(mpstColumnData, mulNumColumns);
    }
}

void FEListBox::SetRowHeight(float h) {
    if (mulCurrentRow < mulNumRows) {
        mpstRowData[mulCurrentRow].fValue = h;
        RecalculateCummulative(mpstRowData, mulNumRows);
    }
}

// Cells are stored row by row. Out-of-range positions give null, which ResizeCells uses to tell
// new cells from existing ones.
FEListBoxCell* FEListBox::GetCell(u32 column, u32 row) const {
    if (mpstCells == nullptr || column >= mulNumColumns || row >= mulNumRows) {
        return nullptr;
    }
    return &mpstCells[row * mulNumColumns + column];
}

void FEListBox::SetCellType(u32 type) {
    if (FEListBoxCell* cell = GetCell(mulCurrentColumn, mulCurrentRow)) {
        // The old text has to be freed before ulType changes, since FreeCellString looks at the
        // type. A cell that is already a string keeps its text.
        if (type != FELISTCELL_String) {
            FreeCellString(*cell);
        } else if (cell->ulType != FELISTCELL_String) {
            // The union may hold rect data until now. Resetting it gives SetCellString a null
            // pointer to free instead of those bytes.
            cell->u.str = {nullptr, -1};
        }
        cell->ulType = type;
    }
}

void FEListBox::SetCellString(const char16_t* text) {
    if (FEListBoxCell* cell = GetCell(mulCurrentColumn, mulCurrentRow)) {
        // Must come first: it makes the union hold a string pointer, old or null, that the next
        // line can free. Since the old string goes before the copy is made, text must not point
        // into it.
        SetCellType(FELISTCELL_String);
        FEngFree(cell->u.str.string);
        cell->u.str.string = CopyText(text);
    }
}

// Steps the current cell in reading order, so that a screen can fill the grid with the setters
// that act on the current cell. In a grid of 3 columns and 2 rows, (2, 0) is followed by (0, 1),
// and (2, 1) by (0, 0).
void FEListBox::IncrementCellByRow() {
    if (mulNumColumns == 0 || mulNumRows == 0) {
        return;
    }
    if (++mulCurrentColumn >= mulNumColumns) {
        mulCurrentColumn = 0;
        mulCurrentRow = (mulCurrentRow + 1) % mulNumRows;
    }
}

void FEListBox::IncrementCellByColumn() {
    if (mulNumColumns == 0 || mulNumRows == 0) {
        return;
    }
    if (++mulCurrentRow >= mulNumRows) {
        mulCurrentRow = 0;
        mulCurrentColumn = (mulCurrentColumn + 1) % mulNumColumns;
    }
}

// Resolves each cell's ResourceIndex to the handle and user parameter of that request. An index
// that is negative, such as the default -1, or not below count clears both to 0, so no values from
// an earlier call remain.
void FEListBox::ConnectResources(const FEResourceRequest* requests, u32 count) {
    for (u32 r = 0; r < mulNumRows; ++r) {
        for (u32 c = 0; c < mulNumColumns; ++c) {
            ListBoxResource& res = GetCell(c, r)->stResource;
            const bool valid = res.ResourceIndex >= 0 && static_cast<u32>(res.ResourceIndex) < count;
            res.Handle = valid ? requests[res.ResourceIndex].Handle : 0;
            res.UserParam = valid ? requests[res.ResourceIndex].UserParam : 0;
        }
    }
}

// [SECTION] FEListBox: visibility

u32 FEListBox::FirstVisible(const FEListEntryData* data, u32 count, float location, bool wrapped) const {
    if (count == 0) {
        return 0;
    }
    const float total = data[count - 1].fCummulativeValue + data[count - 1].fValue;
    float at = location;
    if (wrapped && total > 0.0f) {
        at = std::fmod(location, total);
    }
    for (u32 i = 0; i < count; ++i) {
        if (data[i].fCummulativeValue > at) {
            return i == 0 ? 0 : i - 1;
        }
    }
    return count - 1;
}

// Returns the index after the last entry counted, so an unwrapped result can equal count. A
// wrapped result may lie before the first: sizes 10, 20, 30, location 30 and view 40 start at
// entry 2, add 30 and then 10, and return 1.
u32 FEListBox::LastVisible(const FEListEntryData* data, u32 count, float location, float view, bool wrapped) const {
    if (count == 0) {
        return 0;
    }
    u32 i = FirstVisible(data, count, location, wrapped);
    float extent = 0.0f;
    // The step limit ends the walk after one full turn when all entries together are narrower than
    // the view.
    for (u32 steps = 0; steps < count && extent < view; ++steps) {
        extent += data[i].fValue;
        ++i;
        if (i >= count) {
            if (!wrapped) {
                return count;
            }
            i = 0;
        }
    }
    return i;
}

u32 FEListBox::GetFirstVisibleColumn() const {
    return FirstVisible(mpstColumnData, mulNumColumns, mstCurrentLocation.h, (mulFlags & kColumnsWrapped) != 0);
}
u32 FEListBox::GetFirstVisibleRow() const {
    return FirstVisible(mpstRowData, mulNumRows, mstCurrentLocation.v, (mulFlags & kRowsWrapped) != 0);
}
u32 FEListBox::GetLastVisibleColumn() const {
    return LastVisible(mpstColumnData, mulNumColumns, mstCurrentLocation.h, mstViewDimensions.h,
                       (mulFlags & kColumnsWrapped) != 0);
}
u32 FEListBox::GetLastVisibleRow() const {
    return LastVisible(mpstRowData, mulNumRows, mstCurrentLocation.v, mstViewDimensions.v,
                       (mulFlags & kRowsWrapped) != 0);
}

// The cell rectangle is relative to the view, so a column at offset 30 with the location at 10
// starts at 20, and one scrolled past has negative coordinates. The returned flags combine column
// and row justification, not the cell's own. The copied cell still points at text owned by the
// list.
bool FEListBox::GetCellInfo(u32 column, u32 row, FERect& cellRect, FERect& clipRect, FEListBoxCell& cell,
                            u32& flags) const {
    const FEListBoxCell* source = GetCell(column, row);
    if (source == nullptr) {
        return false;
    }
    const FEListEntryData& col = mpstColumnData[column];
    const FEListEntryData& r = mpstRowData[row];
    cellRect.left = col.fCummulativeValue - mstCurrentLocation.h;
    cellRect.top = r.fCummulativeValue - mstCurrentLocation.v;
    cellRect.right = cellRect.left + col.fValue;
    cellRect.bottom = cellRect.top + r.fValue;
    clipRect = FERect{0.0f, 0.0f, mstViewDimensions.h, mstViewDimensions.v};
    cell = *source;
    flags = col.ulJustification | r.ulJustification;
    return true;
}

// [SECTION] FEListBox: scrolling

void FEListBox::ScrollAxis(s32 d, const FEListEntryData* data, u32 count, float view, u32& current, float& location,
                           float& target, u32 wrappedBit, u32 pendingBit) {
    if (d == 0 || count == 0) {
        return;
    }
    const float total = data[count - 1].fCummulativeValue + data[count - 1].fValue;
    const s64 wanted = static_cast<s64>(current) + d;
    if ((mulFlags & kNoWrap) != 0) {
        current = static_cast<u32>(wanted < 0 ? 0 : (wanted >= count ? count - 1 : wanted));
        target = data[current].fCummulativeValue;
    } else if (wanted < 0) {
        current = static_cast<u32>(Wrap(wanted, count));
        target = data[current].fCummulativeValue;
        // Shifting the location by one full extent shows the same picture but lets the view travel
        // backwards. With sizes 10, 20, 30, stepping back from entry 0 scrolls from 60 to 30
        // instead of forwards from 0 to 30.
        location += total;
        mulFlags |= wrappedBit;
    } else if (wanted >= count) {
        current = static_cast<u32>(Wrap(wanted, count));
        // Going past the end, the target lies beyond the full extent so the view keeps moving
        // forwards: from entry 2 to entry 0 it goes from 30 to 60. CompleteScroll then turns that
        // 60 back into 0.
        target = total + data[current].fCummulativeValue;
        mulFlags |= wrappedBit;
    } else {
        current = static_cast<u32>(wanted);
        target = data[current].fCummulativeValue;
    }
    const float remaining = total - data[current].fCummulativeValue;
    // The entries from the current one to the end do not fill the view. Without wrapping, the
    // target is pulled back until the last entry ends at the view's edge: total 60, view 40 and
    // offset 30 leave 30, so the target becomes 20. With wrapping, the first entries follow the
    // last, so the axis is marked as wrapped.
    if (remaining < view) {
        if ((mulFlags & kNoWrap) != 0) {
            target -= view - remaining;
            if (target < 0.0f) {
                target = 0.0f;
            }
        } else {
            mulFlags |= wrappedBit;
        }
    }
    mulFlags |= pendingBit;
}

// Starts a move on the axes that are not already scrolling. A step on one axis may join a running
// scroll on the other, and the direction is then worked out again from the present location to the
// combined target.
void FEListBox::ScrollSelection(s32 dx, s32 dy) {
    if ((mulFlags & (kColumnPending | kRowPending)) == (kColumnPending | kRowPending)) {
        return;
    }
    if ((mulFlags & kColumnPending) != 0) {
        dx = 0;
    }
    if ((mulFlags & kRowPending) != 0) {
        dy = 0;
    }
    if (dx == 0 && dy == 0) {
        return;
    }
    ScrollAxis(dx, mpstColumnData, mulNumColumns, mstViewDimensions.h, mulCurrentColumn, mstCurrentLocation.h,
               mstTargetLocation.h, kColumnsWrapped, kColumnPending);
    ScrollAxis(dy, mpstRowData, mulNumRows, mstViewDimensions.v, mulCurrentRow, mstCurrentLocation.v,
               mstTargetLocation.v, kRowsWrapped, kRowPending);
    // Measured after both ScrollAxis calls, since they can change the location as well as the
    // target.
    const float x = mstTargetLocation.h - mstCurrentLocation.h;
    const float y = mstTargetLocation.v - mstCurrentLocation.v;
    const float length = std::sqrt(x * x + y * y);
    // The lower limit also avoids dividing by a zero length, for example when a step at the end of
    // a non-wrapping list leaves the target where it was.
    if (length >= 0.1f) {
        mstDirection = FEPoint(x / length, y / length);
        mulFlags |= kScrolling;
    }
    // A scroll with no speed along its direction would never arrive (and its axis would take no more
    // moves): it completes at once.
    if (length < 0.1f || ScrollSpeed() == 0.0f) {
        CompleteScroll();
    }
}

// Projects the two axis speeds onto the direction. The absolute value keeps it positive for
// leftward and upward scrolls: direction (-1, 0) with speeds (4, 4) gives 4, and Update takes the
// sign from the direction.
float FEListBox::ScrollSpeed() const {
    return std::fabs(mstDirection.h * mstSelectionSpeed.h + mstDirection.v * mstSelectionSpeed.v);
}

void FEListBox::Update(float dt) {
    FEPulseAlpha(mfCurrentAlpha, mfAlphaDelta, dt);
    if ((mulFlags & kScrolling) == 0) {
        return;
    }
    const float speed = ScrollSpeed();
    mstCurrentLocation.h += mstDirection.h * speed * dt;
    mstCurrentLocation.v += mstDirection.v * speed * dt;
    // The remaining way measured along the direction. Zero or less means the target was reached or
    // passed: moving from 28 to 32 with the target at 30 gives -2, and CompleteScroll puts the
    // location back on 30.
    const float ahead = (mstTargetLocation.h - mstCurrentLocation.h) * mstDirection.h +
                        (mstTargetLocation.v - mstCurrentLocation.v) * mstDirection.v;
    if (ahead <= 0.0f || speed == 0.0f) {
        CompleteScroll();
    }
}

void FEListBox::CompleteScroll() {
    mstCurrentLocation = mstTargetLocation;
    mulFlags &= ~(kScrolling | kColumnPending | kRowPending);
    // Entry 0 starts at offset 0, so after a forward wrap the location, now one full extent, can
    // return to 0 with the same picture. This keeps it from growing with every turn. On other
    // entries the wrapped bit stays set for FirstVisible and LastVisible.
    if (mulCurrentColumn == 0) {
        mstCurrentLocation.h = 0.0f;
        mstTargetLocation.h = 0.0f;
        mulFlags &= ~kColumnsWrapped;
    }
    if (mulCurrentRow == 0) {
        mstCurrentLocation.v = 0.0f;
        mstTargetLocation.v = 0.0f;
        mulFlags &= ~kRowsWrapped;
    }
}

// [SECTION] FECodeListBox: set-up

FECodeListBox::FECodeListBox(const FECodeListBox& src, bool reference) : FEObject(src, reference) {
    CopyProperties(src);
}

// Cells only point into the string pool, so no cell text is freed one by one; FreeStrings releases
// it all with the pool.
FECodeListBox::~FECodeListBox() {
    FEngFree(mpstCells);
    FreeStrings();
}

FEObject* FECodeListBox::Clone(bool reference) { return new FECodeListBox(*this, reference); }

void FECodeListBox::CopyProperties(const FECodeListBox& src) {
    mpobRenderer = src.mpobRenderer;
    mulFlags = src.mulFlags;
    mulNumTotalColumns = src.mulNumTotalColumns;
    mulNumTotalRows = src.mulNumTotalRows;
    mulCurrentVirtualColumn = src.mulCurrentVirtualColumn;
    mulCurrentVirtualRow = src.mulCurrentVirtualRow;
    mulTargetColumn = src.mulTargetColumn;
    mulTargetRow = src.mulTargetRow;
    mstViewDimensions = src.mstViewDimensions;
    mfCurrentAlpha = src.mfCurrentAlpha;
    mfAlphaDelta = src.mfAlphaDelta;
    mstSelectionColor = src.mstSelectionColor;
    mpSelectionCallback = src.mpSelectionCallback;
    mpSetCellCallback = src.mpSetCellCallback;
    mpvCallbackData = src.mpvCallbackData;
    // Initialize sets the visible counts, which is why they are missing from the assignments
    // above. It also replaces any cells this list already had. The pool itself is not copied, so
    // the copy needs its own AllocateStrings before it can hand out text.
    if (src.mpstCells != nullptr && Initialize(src.mulNumVisibleColumns, src.mulNumVisibleRows)) {
        for (u32 i = 0; i < mulNumVisibleColumns * mulNumVisibleRows; ++i) {
            mpstCells[i] = src.mpstCells[i];
            // Strings belong to the source's pool.
            if (mpstCells[i].ulType == FELISTCELL_String) {
                mpstCells[i].u.str.string = nullptr;
            }
        }
    }
}

// Unlike FEListBox, resizing discards the old cells. The counts are zero while there is no array,
// so loops over the cells do nothing after a failed allocation. A centred window start depends on
// the visible counts, so call this before setting the totals or the selection.
bool FECodeListBox::Initialize(u32 visibleColumns, u32 visibleRows) {
    FEngFree(mpstCells);
    mpstCells = nullptr;
    mulNumVisibleColumns = 0;
    mulNumVisibleRows = 0;
    const u32 count = visibleColumns * visibleRows;
    if (count != 0) {
        mpstCells = static_cast<FEListBoxCell*>(FEngMalloc(sizeof(FEListBoxCell) * count));
        if (mpstCells == nullptr) {
            return false;
        }
        for (u32 i = 0; i < count; ++i) {
            mpstCells[i] = FEListBoxCell{};
        }
    }
    mulNumVisibleColumns = visibleColumns;
    mulNumVisibleRows = visibleRows;
    return true;
}

u32 FECodeListBox::CalculateCurrentFromTarget(u32& target, u32 total, u32 visible) const {
    if (total == 0) {
        target = 0;
        return 0;
    }
    if (target > total - 1) {
        target = total - 1;
    }
    if ((mulFlags & kCentred) != 0) {
        return static_cast<u32>(Wrap(static_cast<s64>(target) - visible / 2, total));
    }
    return target;
}

// Brings the selection into the new range and moves the window start to match, but leaves the
// cells as they are. SetCurrent, Reset or FillAllCells has to follow to load them.
void FECodeListBox::SetTotalNumColumns(u32 n) {
    mulNumTotalColumns = n;
    mulCurrentVirtualColumn = CalculateCurrentFromTarget(mulTargetColumn, n, mulNumVisibleColumns);
}

void FECodeListBox::SetTotalNumRows(u32 n) {
    mulNumTotalRows = n;
    mulCurrentVirtualRow = CalculateCurrentFromTarget(mulTargetRow, n, mulNumVisibleRows);
}

void FECodeListBox::SetCurrent(u32 column, u32 row) {
    mulTargetColumn = column;
    mulTargetRow = row;
    mulCurrentVirtualColumn = CalculateCurrentFromTarget(mulTargetColumn, mulNumTotalColumns, mulNumVisibleColumns);
    mulCurrentVirtualRow = CalculateCurrentFromTarget(mulTargetRow, mulNumTotalRows, mulNumVisibleRows);
    // Both axes must be settled first, because filling turns visible positions into virtual ones
    // through the window start.
    FillAllCells();
}

void FECodeListBox::Reset() {
    if ((mulFlags & kCentred) != 0) {
        SetCurrent(mulNumTotalColumns / 2, mulNumTotalRows / 2);
    } else {
        SetCurrent(0, 0);
    }
}

// The window runs on past the end of the grid: with 10 columns and a start of 9, visible column 2
// shows virtual column 1.
s32 FECodeListBox::GetVirtualColumn(u32 visibleColumn) const {
    return mulNumTotalColumns == 0 ? -1 : Wrap(static_cast<s64>(mulCurrentVirtualColumn) + visibleColumn, mulNumTotalColumns);
}

s32 FECodeListBox::GetVirtualRow(u32 visibleRow) const {
    return mulNumTotalRows == 0 ? -1 : Wrap(static_cast<s64>(mulCurrentVirtualRow) + visibleRow, mulNumTotalRows);
}

// On an empty axis the virtual index is -1 while the target is 0, so no cell counts as current.
bool FECodeListBox::IsCurrent(u32 column, u32 row) const {
    return GetVirtualColumn(column) == static_cast<s32>(mulTargetColumn) &&
           GetVirtualRow(row) == static_cast<s32>(mulTargetRow);
}

FEListBoxCell* FECodeListBox::GetVisibleCell(u32 column, u32 row) const {
    if (mpstCells == nullptr || column >= mulNumVisibleColumns || row >= mulNumVisibleRows) {
        return nullptr;
    }
    return &mpstCells[row * mulNumVisibleColumns + column];
}

// Compares each visible cell's virtual position with the one wanted. If the grid has fewer lines
// than the window, a line shows more than once and the first match in row order is returned.
FEListBoxCell* FECodeListBox::FindCell(u32 virtualColumn, u32 virtualRow) const {
    for (u32 r = 0; r < mulNumVisibleRows; ++r) {
        for (u32 c = 0; c < mulNumVisibleColumns; ++c) {
            if (GetVirtualColumn(c) == static_cast<s32>(virtualColumn) && GetVirtualRow(r) == static_cast<s32>(virtualRow)) {
                return GetVisibleCell(c, r);
            }
        }
    }
    return nullptr;
}

bool FECodeListBox::GetCellInfo(u32 column, u32 row, FERect& rect, FEListBoxCell& cell) const {
    const FEListBoxCell* source = GetVisibleCell(column, row);
    if (source == nullptr || GetVirtualColumn(column) < 0 || GetVirtualRow(row) < 0) {
        return false;
    }
    // All cells share the view equally and there is no scroll offset: a view 300 wide with 3
    // columns puts column 1 at 100 to 200.
    const float w = mstViewDimensions.h / static_cast<float>(mulNumVisibleColumns);
    const float h = mstViewDimensions.v / static_cast<float>(mulNumVisibleRows);
    rect = FERect{w * column, h * row, w * (column + 1), h * (row + 1)};
    cell = *source;
    // The highlight replaces the colour in the returned copy only, so the stored cell keeps its
    // own colour for when the selection moves on.
    if (IsCurrent(column, row) && (mulFlags & (kPageMode | kNoSelectionColour)) == 0) {
        cell.ulColor = mstSelectionColor.Packed();
    }
    return true;
}

// [SECTION] FECodeListBox: cell setters

void FECodeListBox::SetCellColor(u32 column, u32 row, u32 color) {
    if (FEListBoxCell* cell = FindCell(column, row)) {
        cell->ulColor = color;
    }
}

void FECodeListBox::SetCellScale(u32 column, u32 row, const FEPoint& scale) {
    if (FEListBoxCell* cell = FindCell(column, row)) {
        cell->stScale = scale;
    }
}

void FECodeListBox::SetCellResource(u32 column, u32 row, const ListBoxResource& resource) {
    if (FEListBoxCell* cell = FindCell(column, row)) {
        cell->stResource = resource;
    }
}

void FECodeListBox::SetCellJustification(u32 column, u32 row, u32 justification) {
    if (FEListBoxCell* cell = FindCell(column, row)) {
        cell->ulJustification = justification;
    }
}

void FECodeListBox::SetCellType(u32 column, u32 row, u32 type) {
    if (FEListBoxCell* cell = FindCell(column, row)) {
        cell->ulType = type;
    }
}

// The SetAll methods go over the stored cells directly, whatever virtual position they show. Lines
// that enter later keep these values unless the fill code changes them.
void FECodeListBox::SetAllTypeResource(const ListBoxResource& resource) {
    for (u32 i = 0; i < mulNumVisibleColumns * mulNumVisibleRows; ++i) {
        mpstCells[i].ulType = FELISTCELL_Resource;
        mpstCells[i].stResource = resource;
    }
}

void FECodeListBox::SetAllType(u32 type) {
    for (u32 i = 0; i < mulNumVisibleColumns * mulNumVisibleRows; ++i) {
        mpstCells[i].ulType = type;
    }
}

void FECodeListBox::SetAllColor(u32 color) {
    for (u32 i = 0; i < mulNumVisibleColumns * mulNumVisibleRows; ++i) {
        mpstCells[i].ulColor = color;
    }
}

void FECodeListBox::SetAllScale(const FEPoint& scale) {
    for (u32 i = 0; i < mulNumVisibleColumns * mulNumVisibleRows; ++i) {
        mpstCells[i].stScale = scale;
    }
}

void FECodeListBox::SetAllJustication(u32 justification) {
    for (u32 i = 0; i < mulNumVisibleColumns * mulNumVisibleRows; ++i) {
        mpstCells[i].ulJustification = justification;
    }
}

// [SECTION] FECodeListBox: string pool

void FECodeListBox::FreeStrings() {
    FEngFree(mppsStringData);
    FEngFree(mpsStrings);
    mppsStringData = nullptr;
    mpsStrings = nullptr;
    mulNumStrings = 0;
    mulStringSize = 0;
    mulCurrentString = 0;
}

// Replaces the pool with one block of count strings, each with room for size characters and a
// terminator. A zero count or size leaves an empty pool and still succeeds.
bool FECodeListBox::AllocateStrings(u32 count, u32 size) {
    FreeStrings();
    if (count == 0 || size == 0) {
        return true;
    }
    const std::size_t stride = static_cast<std::size_t>(size) + 1;
    mpsStrings = static_cast<char16_t*>(FEngMalloc(sizeof(char16_t) * stride * count));
    mppsStringData = static_cast<char16_t**>(FEngMalloc(sizeof(char16_t*) * count));
    if (mpsStrings == nullptr || mppsStringData == nullptr) {
        FreeStrings();
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        // Pointers are stacked in reverse so that the first one taken is the start of the block.
        // For 3 strings of size 4 the stride is 5 and the stack holds offsets 10, 5, 0.
        mppsStringData[i] = mpsStrings + stride * (count - 1 - i);
    }
    mulNumStrings = count;
    mulStringSize = size;
    mulCurrentString = count;
    return true;
}

// Pops a free string and empties it, or gives null when none is left. The caller must keep its
// text within mulStringSize characters, since the next string follows directly.
char16_t* FECodeListBox::AllocateString() {
    if (mulCurrentString == 0) {
        return nullptr;
    }
    char16_t* text = mppsStringData[--mulCurrentString];
    text[0] = 0;
    return text;
}

void FECodeListBox::DeallocateString(char16_t* text) {
    const std::size_t stride = static_cast<std::size_t>(mulStringSize) + 1;
    // Accepts only pointers to the start of a string in this pool, so null and text from elsewhere
    // are ignored. The last test keeps the stack from growing past its array when every string is
    // already free.
    if (text == nullptr || mpsStrings == nullptr || text < mpsStrings || text >= mpsStrings + stride * mulNumStrings ||
        (text - mpsStrings) % static_cast<std::ptrdiff_t>(stride) != 0 || mulCurrentString >= mulNumStrings) {
        return;
    }
    mppsStringData[mulCurrentString++] = text;
}

// [SECTION] FECodeListBox: moving

void FECodeListBox::FillCell(u32 column, u32 row) {
    const s32 vc = GetVirtualColumn(column);
    const s32 vr = GetVirtualRow(row);
    if (vc < 0 || vr < 0) {
        return;
    }
    // The callback takes precedence over the game interface. Both receive the virtual position, so
    // they can reach the cell through the SetCell methods or FindCell.
    if (mpSetCellCallback != nullptr) {
        mpSetCellCallback(mpvCallbackData, this, static_cast<u32>(vc), static_cast<u32>(vr));
    } else if (mpobRenderer != nullptr) {
        mpobRenderer->SetCellData(this, static_cast<u32>(vc), static_cast<u32>(vr));
    }
}

void FECodeListBox::FillAllCells() {
    for (u32 r = 0; r < mulNumVisibleRows; ++r) {
        for (u32 c = 0; c < mulNumVisibleColumns; ++c) {
            FillCell(c, r);
        }
    }
}

void FECodeListBox::Notify(const char* name) {
    if (mpobRenderer != nullptr) {
        mpobRenderer->NotificationMessage(FEHashUpper(name), this, 255, 0);
    }
}

bool FECodeListBox::CheckMovement(s32 d, u32 window, u32 selection, u32 total, u32 visible) {
    // In page mode a grid that fits in the window is at both ends at once, so both messages are
    // sent and the move is refused, even without kStopAtEnds.
    if ((mulFlags & kPageMode) != 0 && total <= visible) {
        Notify("CLB AT MIN");
        Notify("CLB AT MAX");
        return false;
    }
    if ((mulFlags & kStopAtEnds) == 0) {
        return true;
    }
    // Page mode limits the window start, other modes the selection. With 10 lines and 4 visible,
    // the last allowed value is 6 or 9. A step that would pass an end is refused whole, not
    // shortened: 8 + 5 = 13 leaves the selection at 8.
    const s64 wanted = static_cast<s64>((mulFlags & kPageMode) != 0 ? window : selection) + d;
    const s64 last = (mulFlags & kPageMode) != 0 ? static_cast<s64>(total) - visible : static_cast<s64>(total) - 1;
    if (wanted < 0) {
        Notify("CLB AT MIN");
        return false;
    }
    if (wanted > last) {
        Notify("CLB AT MAX");
        return false;
    }
    return true;
}

// Returns whether the window start changed, which tells Move if cells need new contents. A centred
// list moves window and selection together, and page mode moves the window alone.
bool FECodeListBox::MakeMove(s32 d, u32& window, u32& selection, u32 total, u32 visible) {
    if ((mulFlags & kCentred) != 0) {
        window = static_cast<u32>(Wrap(static_cast<s64>(window) + d, total));
        selection = static_cast<u32>(Wrap(static_cast<s64>(selection) + d, total));
        return true;
    }
    if ((mulFlags & kPageMode) != 0) {
        window = static_cast<u32>(Wrap(static_cast<s64>(window) + d, total));
        return true;
    }
    selection = static_cast<u32>(Wrap(static_cast<s64>(selection) + d, total));
    // The window shows `visible` rows from its start round the end of the grid, so a selection that
    // wrapped (bottom to top or back) is measured the same way and the window follows it by d.
    if (static_cast<u32>(Wrap(static_cast<s64>(selection) - window, total)) >= visible) {
        window = static_cast<u32>(Wrap(static_cast<s64>(window) + d, total));
        return true;
    }
    return false;
}

u32 FECodeListBox::GetNewVirtual(s32 d, u32 current, u32 total, u32 directionBit, u32 pendingBit) {
    mulFlags = d > 0 ? (mulFlags | directionBit) : (mulFlags & ~directionBit);
    mulFlags |= pendingBit;
    return static_cast<u32>(Wrap(static_cast<s64>(current) + d, total));
}

// Expects the window start to be moved already, since FillCell asks for the entering line by its
// new virtual position.
void FECodeListBox::ShiftCells(s32 d, bool horizontal) {
    const u32 lines = horizontal ? mulNumVisibleColumns : mulNumVisibleRows;
    const u32 across = horizontal ? mulNumVisibleRows : mulNumVisibleColumns;
    if (lines == 0) {
        return;
    }
    auto cellAt = [&](u32 line, u32 i) { return horizontal ? GetVisibleCell(line, i) : GetVisibleCell(i, line); };
    for (u32 i = 0; i < across; ++i) {
        if (d > 0) {
            const FEListBoxCell leaving = *cellAt(0, i);
            for (u32 line = 0; line + 1 < lines; ++line) {
                *cellAt(line, i) = *cellAt(line + 1, i);
            }
            // The leaving line's string goes to the entering cell, so each buffer stays with
            // exactly one cell. Rows holding A, B, C become B, C, A after a step down, and the
            // fill can then write over A.
            cellAt(lines - 1, i)->u.str.string = leaving.u.str.string;
        } else {
            const FEListBoxCell leaving = *cellAt(lines - 1, i);
            for (u32 line = lines - 1; line > 0; --line) {
                *cellAt(line, i) = *cellAt(line - 1, i);
            }
            cellAt(0, i)->u.str.string = leaving.u.str.string;
        }
    }
    const u32 entering = d > 0 ? lines - 1 : 0;
    for (u32 i = 0; i < across; ++i) {
        horizontal ? FillCell(entering, i) : FillCell(i, entering);
    }
}

void FECodeListBox::Move(s32 d, bool horizontal) {
    if (d == 0) {
        return;
    }
    // References, so that MakeMove updates the members of the chosen axis directly.
    u32& window = horizontal ? mulCurrentVirtualColumn : mulCurrentVirtualRow;
    u32& selection = horizontal ? mulTargetColumn : mulTargetRow;
    const u32 total = horizontal ? mulNumTotalColumns : mulNumTotalRows;
    const u32 visible = horizontal ? mulNumVisibleColumns : mulNumVisibleRows;
    if (total == 0 || visible == 0 || !CheckMovement(d, window, selection, total, visible)) {
        return;
    }
    // If only the selection moved, the cells still show the right lines, and IsCurrent picks up
    // the new selection by itself.
    if (!MakeMove(d, window, selection, total, visible)) {
        return;
    }
    // A single step keeps all but one line, so shifting saves fill calls. Larger steps ask for
    // every visible cell again.
    if (d == 1 || d == -1) {
        ShiftCells(d, horizontal);
    } else {
        FillAllCells();
    }
}

// The axes are handled one after the other, so a refused column step does not stop the row step.
void FECodeListBox::ScrollSelection(s32 dx, s32 dy) {
    Move(dx, true);
    Move(dy, false);
}

void FECodeListBox::Update(float dt) {
    if (mpSelectionCallback != nullptr) {
        // Runs before the pulse, so the default callback uses the alpha left by the previous
        // update.
        mpSelectionCallback(this);
    }
    FEPulseAlpha(mfCurrentAlpha, mfAlphaDelta, dt);
}

// Turns the pulse into the selection colour's alpha, dropping the fraction: 0.5 gives 127.
// GetCellInfo then passes that colour on for the current cell.
void FECodeListBox::DefaultSelectCallback(FECodeListBox* list) {
    list->mstSelectionColor.a = static_cast<s32>(255.0f * list->mfCurrentAlpha);
}
