/*
 * Keeps a list of wanted zones apart from the slots that stream them, and matches the two in
 * Update. SetSlot writes a wanted zone into an entry and marks it unplaced; Update then picks a
 * slot for it and LoadZone requests the zone's stream with the zone as the slot's user data. The
 * residency queries read that user data back from slots that are no longer busy. An entry index is
 * therefore not a slot index: mAssignedSlot links them. A movie context takes slots 0 and 1 out of
 * this matching, and the level handler sets and clears the level the zones belong to.
 */
#include "Policy/ZoneSlotGroupManager.h"

#include <new>

#include "Common/PlatformTrace.h"
#include "Slots/GlobalSlotManager.h"
#include "Slots/SasAllocator.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/console_memory.h"

namespace SAS {

namespace {

constexpr const char* kLevelTypeName = "ZDFR";

// Copies at most length - 1 characters and then terminates: with length 4, "abcdef" becomes "abc".
// A null text gives an empty string, which LoadZone takes as a zone without a stream.
void CopyBounded(char* out, int length, const char* text) {
    if (out == nullptr || length <= 0) {
        return;
    }
    int i = 0;
    for (; text != nullptr && text[i] != '\0' && i < length - 1; ++i) {
        out[i] = text[i];
    }
    out[i] = '\0';
}

}  // namespace

// [SECTION] Level handler

bool LevelHandler::Init(void* data, u32 size, const cRillFileIdentifier*) {
    Visibility::VisibilityModule& visibility = Visibility::VisibilityModule::msSingleton;
    // The range is checked before the pointer is turned into a console address for Level::Load.
    if (data == nullptr || !Platform::IsConsoleMemory(data, size)) {
        PlatformTrace("SAS::LevelHandler::Init - WARNING level of %u bytes refused\n", size);
        return false;
    }
    // A damaged level says why itself, in its one line.
    if (!Visibility::Level::Load(Platform::ToConsoleAddress(data), size)) {
        return false;
    }
    // The level becomes current only after it has loaded. On a false return the asset manager
    // leaves the asset not set up, so unloading a refused block does not reach DeInit and the
    // current level stays.
    visibility.mLevel = static_cast<Visibility::Level*>(data);
    return true;
}

// With mLevel null, GetResidentCells returns an empty mask and the zone policy manager stops
// running its policies. The zone array is dropped too, as it must not outlive the level's data.
bool LevelHandler::DeInit(void*, u32, const cRillFileIdentifier*) {
    Visibility::VisibilityModule::msSingleton.mLevel = nullptr;
    Visibility::Zone::mZoneArrayStart = nullptr;
    Visibility::Zone::mZoneArrayCount = 0;
    return true;
}

// [SECTION] Set-up

ZoneSlotGroupManager::~ZoneSlotGroupManager() {
    ZoneSlotGroupManager::UnInit();
    if (mpLevelHandler != nullptr) {
        // The registry links to the handler itself, so it has to be unlinked before its memory
        // goes.
        gRillAssetManager.AssetHandlerRemove(mpLevelHandler);
        // The handler was built with placement new in allocator memory, so it is destroyed by hand
        // and then freed through that allocator; delete would not match.
        mpLevelHandler->~LevelHandler();
        Morwel::GlobalAllocator::GetSingleton()->Free(mpLevelHandler, 0);
        mpLevelHandler = nullptr;
    }
}

void ZoneSlotGroupManager::FreeDesiredZones() {
    if (mDesiredZoneList != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(mDesiredZoneList, 0);
        mDesiredZoneList = nullptr;
    }
}

bool ZoneSlotGroupManager::Init() {
    // The handler survives UnInit and goes only in the destructor, so a second Init finds it and
    // does not register another.
    if (mpLevelHandler == nullptr) {
        void* memory = Morwel::GlobalAllocator::GetSingleton()->Alloc(sizeof(LevelHandler), "LevelHandler", 0, 16, 0);
        mpLevelHandler = new (memory) LevelHandler();
        gRillAssetManager.AssetHandlerAdd(mpLevelHandler, kLevelTypeName);
    }
    // The group is taken before GetSlotNum sizes the list. An earlier list is freed first, so a
    // repeated Init does not leak it.
    iSlotGroupManager::Init();
    FreeDesiredZones();
    const int count = GetSlotNum();
    if (count > 0) {
        void* memory = Morwel::GlobalAllocator::GetSingleton()->Alloc(
            static_cast<u32>(sizeof(DesiredZone)) * static_cast<u32>(count), "ZoneSlotGroupManager::mDesiredZoneList", 0, 16, 0);
        mDesiredZoneList = static_cast<DesiredZone*>(memory);
        // The allocator returns raw memory; constructing each entry gives it the -1 that means not
        // placed.
        for (int i = 0; i < count; ++i) {
            new (&mDesiredZoneList[i]) DesiredZone();
        }
    }
    mPause = false;
    mFMVContext = nullptr;
    return true;
}

bool ZoneSlotGroupManager::UnInit() {
    iSlotGroupManager::UnInit();
    FreeDesiredZones();
    return true;
}

// The bounds check for callers with an index from outside: null when there is no list or i is out
// of range. Here i is an entry index, not a slot index.
const ZoneSlotGroupManager::DesiredZone* ZoneSlotGroupManager::GetDesiredZone(int i) const {
    if (mDesiredZoneList == nullptr || i < 0 || i >= GetSlotNum()) {
        return nullptr;
    }
    return &mDesiredZoneList[i];
}

// [SECTION] Wanted zones

void ZoneSlotGroupManager::Reset(void* userData) {
    if (!IsManagerInitialised()) {
        return;
    }
    iSlotGroupManager::Reset(userData);
    // With no entry left that wants a zone, the next Update places nothing.
    for (int i = 0; i < GetSlotNum(); ++i) {
        mDesiredZoneList[i] = DesiredZone();
    }
}

void ZoneSlotGroupManager::SetSlot(int i, const Visibility::Zone* zone, s32 priority) {
    if (GetDesiredZone(i) == nullptr) {
        if (IsManagerInitialised()) {
            PlatformTrace("SAS::ZoneSlotGroupManager::SetSlot - WARNING slot %d is outside the group of %d\n", i,
                          GetSlotNum());
        }
        return;
    }
    DesiredZone& entry = mDesiredZoneList[i];
    // The policies repeat their requests on each update, so an unchanged one must keep its
    // placement. Resetting mAssignedSlot here would make Update place the whole list again each
    // time.
    if (entry.mDesiredZone == zone && entry.mPriority == priority) {
        return;
    }
    entry.mDesiredZone = const_cast<Visibility::Zone*>(zone);
    entry.mPriority = priority;
    // The mark that Update looks for. A change of priority alone sets it too, so that the zone is
    // requested again with the new value.
    entry.mAssignedSlot = -1;
}

// Loads a file straight into slot i, past the wanted list. The null user data means that no zone
// is tied to the load, so residency queries do not count it.
s32 ZoneSlotGroupManager::SetSlot(int i, const FileName& name, s32 priority) {
    if (!IsManagerInitialised()) {
        return 0;
    }
    Slot* slot = CheckedSlot(i, "ZoneSlotGroupManager::SetSlot");
    return slot != nullptr ? slot->LoadFile(name, ResolvePriority(priority), nullptr) : 0;
}

void ZoneSlotGroupManager::ClearSlot(const Visibility::Zone* zone) {
    if (zone == nullptr || !IsManagerInitialised()) {
        return;
    }
    for (int i = 0; i < GetSlotNum(); ++i) {
        DesiredZone& entry = mDesiredZoneList[i];
        if (entry.mDesiredZone != zone) {
            continue;
        }
        // An entry not yet placed has -1 here and so no slot to clear; its request is still
        // withdrawn below.
        if (Slot* slot = GetSlot(entry.mAssignedSlot)) {
            slot->LoadFile(FileName(), kClearPriority, nullptr);
        }
        entry = DesiredZone();
    }
    // A slot can hold the zone, or be on its way to it, after its entry has moved on to another
    // zone, so the slots are searched by user data as well.
    for (int i = 0; i < GetSlotNum(); ++i) {
        Slot* slot = GetSlot(i);
        if (slot->GetUserData() == zone || slot->GetDesiredUserData() == zone) {
            slot->LoadFile(FileName(), kClearPriority, nullptr);
        }
    }
}

void ZoneSlotGroupManager::ReloadSlot(int i) {
    if (GetDesiredZone(i) != nullptr) {
        LoadZone(mDesiredZoneList[i]);
    }
}

// Returns the first matching entry, not the slot that holds the zone. Null is turned away first
// because it would match an unused entry.
s32 ZoneSlotGroupManager::FindSlotIndx(const Visibility::Zone* zone) const {
    if (zone == nullptr || mDesiredZoneList == nullptr) {
        return -1;
    }
    for (int i = 0; i < GetSlotNum(); ++i) {
        if (mDesiredZoneList[i].mDesiredZone == zone) {
            return i;
        }
    }
    return -1;
}

void ZoneSlotGroupManager::GenerateStreamNameForZone(char* out, int length, const Visibility::Zone* zone) const {
    CopyBounded(out, length, zone != nullptr ? zone->mName.Get() : nullptr);
}

void ZoneSlotGroupManager::GenerateStreamNameForShadowZone(char* out, int length, const Visibility::Zone* zone) const {
    CopyBounded(out, length, zone != nullptr ? zone->mName.Get() : nullptr);
}

bool ZoneSlotGroupManager::LoadZone(DesiredZone& entry) {
    // An entry that is unplaced, empty or placed in a movie slot makes no request, so callers need
    // not check for these.
    if (entry.mAssignedSlot < 0 || entry.mAssignedSlot >= GetSlotNum() || entry.mDesiredZone == nullptr ||
        IsSlotFMVLocked(entry.mAssignedSlot)) {
        return false;
    }
    char name[kStreamNameSize] = {};
    GenerateStreamNameForZone(name, kStreamNameSize, entry.mDesiredZone);
    if (name[0] == '\0') {
        return false;
    }
    if (!IsManagerInitialised()) {
        return true;
    }
    const FileName file(name);
    if (file.IsEmpty()) {
        return false;  // refused by FileName, which traced it
    }
    // The zone goes along as user data; this is what later lets Update, IsZoneResident and
    // GetResidentCells recognise the slot's content.
    GetSlot(entry.mAssignedSlot)->LoadFile(file, ResolvePriority(entry.mPriority), entry.mDesiredZone);
    return true;
}

bool ZoneSlotGroupManager::HasUnplacedZone() const {
    for (int i = 0; i < GetSlotNum(); ++i) {
        if (mDesiredZoneList[i].mDesiredZone != nullptr && mDesiredZoneList[i].mAssignedSlot < 0) {
            return true;
        }
    }
    return false;
}

// Does nothing until some entry is unplaced, and then places all of them anew in two passes. Zones
// already in a slot are settled first; otherwise a new zone early in the list could take the slot
// of a zone further down.
void ZoneSlotGroupManager::Update() {
    if (!IsManagerInitialised() || mDesiredZoneList == nullptr || !HasUnplacedZone()) {
        return;
    }
    const int count = GetSlotNum();
    for (int i = 0; i < count; ++i) {
        mDesiredZoneList[i].mAssignedSlot = -1;
    }
    const s32 now = GlobalSlotManager::It().GetFrameCount();

    // Zones stay where they are.
    for (int i = 0; i < count; ++i) {
        DesiredZone& entry = mDesiredZoneList[i];
        if (entry.mDesiredZone == nullptr) {
            continue;
        }
        for (int s = 0; s < count; ++s) {
            if (IsSlotFMVLocked(s)) {
                continue;
            }
            const Slot* slot = GetSlot(s);
            if (slot->GetUserData() == entry.mDesiredZone) {
                entry.mAssignedSlot = s;
                // A slot last requested in an earlier frame is requested again, which passes on
                // the entry's current priority; one requested in this frame needs no repeat.
                if (slot->GetTimeStamp() < now) {
                    LoadZone(entry);
                }
                break;
            }
        }
    }
    // The rest go to a slot on its way to the zone's stream, else to the least recently requested one.
    for (int i = 0; i < count; ++i) {
        DesiredZone& entry = mDesiredZoneList[i];
        if (entry.mDesiredZone == nullptr || entry.mAssignedSlot >= 0) {
            continue;
        }
        char name[kStreamNameSize] = {};
        GenerateStreamNameForZone(name, kStreamNameSize, entry.mDesiredZone);
        const FileName file(name);
        // Without a usable stream name the entry stays unplaced, so the next Update tries it
        // again.
        if (file.IsEmpty()) {
            continue;
        }
        int chosen = -1;
        for (int s = 0; s < count && chosen < 0; ++s) {
            const Slot* slot = GetSlot(s);
            // A stamp equal to now means the slot was already requested in this frame, perhaps for
            // another entry, so it is not taken.
            if (!IsSlotFMVLocked(s) && slot->GetTimeStamp() != now && SlotHasFile(slot, file.GetHash())) {
                chosen = s;
            }
        }
        if (chosen < 0) {
            // Starting at now rules out slots requested in this frame. With now at 100 and stamps
            // 100, 97 and 99, slot 1 is chosen; on a tie the lower slot wins. If no slot
            // qualifies, the entry stays unplaced until a later Update.
            s32 oldest = now;
            for (int s = 0; s < count; ++s) {
                const s32 stamp = GetSlot(s)->GetTimeStamp();
                if (!IsSlotFMVLocked(s) && stamp < oldest) {
                    oldest = stamp;
                    chosen = s;
                }
            }
        }
        if (chosen >= 0) {
            entry.mAssignedSlot = chosen;
            LoadZone(entry);
        }
    }
}

// [SECTION] Queries

bool ZoneSlotGroupManager::IsSlotBusy(int i) const {
    // i names the entry, whose assigned slot is then asked. An entry not yet placed counts as not
    // busy.
    const DesiredZone* entry = GetDesiredZone(i);
    if (entry == nullptr || entry->mAssignedSlot < 0) {
        return false;
    }
    const Slot* slot = GetSlot(entry->mAssignedSlot);
    return slot != nullptr && slot->IsBusy();
}

bool ZoneSlotGroupManager::IsBusy() const {
    for (int i = 0; i < GetSlotNum(); ++i) {
        if (GetSlot(i)->IsBusy()) {
            return true;
        }
    }
    return false;
}

bool ZoneSlotGroupManager::IsZoneResident(const Visibility::Zone* zone, bool mustBeDesired) const {
    if (zone == nullptr) {
        return false;
    }
    for (int i = 0; i < GetSlotNum(); ++i) {
        const Slot* slot = GetSlot(i);
        // A busy slot does not count even when its user data matches, since its load has not
        // finished. With mustBeDesired, an entry must still want the zone as well.
        if (!slot->IsBusy() && slot->GetUserData() == zone) {
            return !mustBeDesired || FindSlotIndx(zone) >= 0;
        }
    }
    return false;
}

Visibility::CellMask ZoneSlotGroupManager::GetResidentCells() const {
    Visibility::CellMask cells;
    const Visibility::VisibilityModule& visibility = Visibility::VisibilityModule::msSingleton;
    const Visibility::Level* level = visibility.mLevel;
    if (level == nullptr) {
        return cells;
    }
    for (int i = 0; i < GetSlotNum(); ++i) {
        const Slot* slot = GetSlot(i);
        // User data may point to a zone of an earlier level; the cast turns such a pointer into
        // null, so it is not read.
        const Visibility::Zone* zone = slot->IsBusy() ? nullptr : visibility.DynamicCastToZone(slot->GetUserData());
        if (zone == nullptr) {
            continue;
        }
        for (u32 c = 0; c < zone->mNumCells; ++c) {
            cells.Set(level->GetCellIndex(zone->mCells.Get()[c].Get()));
        }
    }
    return cells;
}

// [SECTION] Movie slots

void ZoneSlotGroupManager::LockMovieHeaps(bool locked) const {
    // The last two zone heaps, unless they are the movie's own first two.
    for (s32 i = gSasAllocator.mZoneNum - 2; i < gSasAllocator.mZoneNum; ++i) {
        if (i >= 2) {
            gSasAllocator.SetLocked(i, locked);
        }
    }
}

bool ZoneSlotGroupManager::AttemptLockingFMVSlots(bool lock, void* context) {
    // Only the context that holds the lock can release it; another one gets false and changes
    // nothing.
    if (!lock) {
        if (context != mFMVContext) {
            return false;
        }
        mFMVContext = nullptr;
        LockMovieHeaps(false);
        return true;
    }
    // The clearing happens once, on the call that takes the lock. Later calls only check again
    // whether both slots have gone idle, so the movie player can repeat the call until it returns
    // true.
    if (mFMVContext == nullptr) {
        // Set before the loop below, because IsSlotFMVLocked reports no slot as locked while the
        // context is null.
        mFMVContext = context;
        for (int i = 0; i < 2; ++i) {
            if (Slot* slot = GetSlot(i)) {
                slot->LoadFile(FileName(), kClearPriority, nullptr);
            }
        }
        LockMovieHeaps(true);
        // Zones placed in the cleared slots are placed again (elsewhere now, or there once unlocked).
        for (int i = 0; mDesiredZoneList != nullptr && i < GetSlotNum(); ++i) {
            if (IsSlotFMVLocked(mDesiredZoneList[i].mAssignedSlot)) {
                mDesiredZoneList[i].mAssignedSlot = -1;
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        const Slot* slot = GetSlot(i);
        if (slot != nullptr && slot->IsBusy()) {
            return false;
        }
    }
    return true;
}

}  // namespace SAS
