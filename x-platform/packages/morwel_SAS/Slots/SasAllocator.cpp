/*
 * Turns the stream buffers of one slot group into heaps, one per slot. SasAllocator_Init sizes the
 * zone table and needs the slot groups built first; Activate lays a LocalAllocator over each
 * usable buffer, Alloc and DeAlloc work on those heaps, and DeActivate removes them. A heap and a
 * streamed file would occupy the same bytes, so a zone's slot must not be loading or holding a
 * file while its heap is in use. A locked zone is skipped by all four operations.
 */
#include "Slots/SasAllocator.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "Common/PlatformTrace.h"
#include "Slots/GlobalSlotManager.h"
#include "Stream/Stream.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"

namespace SAS {

constinit cSasAllocator gSasAllocator;
constinit SlotGroupId gZoneSlotGroupId;

namespace {

constexpr s32 kZoneHeapAlignment = 32;

// Takes down the heap object only; the memory under it belongs to the stream buffer. The object
// was built with placement new in global allocator memory, so its destructor is called by hand
// before Free. Blocks handed out from the heap are invalid afterwards.
void DeleteLocalAllocator(cSasZoneAllocator& zone) {
    zone.mpLocalAllocator->DeInit();
    zone.mpLocalAllocator->~LocalAllocator();
    Morwel::GlobalAllocator::GetSingleton()->Free(zone.mpLocalAllocator, 0);
    zone.mpLocalAllocator = nullptr;
    zone.mpBase = nullptr;
    zone.mSize = 0;
}

}  // namespace

// Zone i stands for slot i of the group's normal sub-group. If the group is not found, the zone
// count is 0 and the loops of the other methods do nothing.
void SasAllocator_Init(SlotGroupId zoneGroup) {
    gSasAllocator.Release();
    gZoneSlotGroupId = zoneGroup;
    const SlotGroupHandle group = GlobalSlotManager::It().GetSlotGroup(zoneGroup, eSST_NORMAL);
    gSasAllocator.mZoneNum = GlobalSlotManager::GetSlotGroupSize(group);
    if (gSasAllocator.mZoneNum <= 0) {
        gSasAllocator.mZoneNum = 0;
        return;
    }
    void* memory = Morwel::GlobalAllocator::GetSingleton()->Alloc(
        static_cast<u32>(sizeof(cSasZoneAllocator)) * static_cast<u32>(gSasAllocator.mZoneNum),
        "cSasAllocator::mZoneAllocator", 0, 16, 0);
    gSasAllocator.mZoneAllocator = static_cast<cSasZoneAllocator*>(memory);
    for (s32 i = 0; i < gSasAllocator.mZoneNum; ++i) {
        new (&gSasAllocator.mZoneAllocator[i]) cSasZoneAllocator();
    }
}

void cSasAllocator::Activate(bool flag) {
    const SlotGroupHandle group = GlobalSlotManager::It().GetSlotGroup(gZoneSlotGroupId, eSST_NORMAL);
    for (s32 i = 0; i < mZoneNum; ++i) {
        cSasZoneAllocator& zone = mZoneAllocator[i];
        // A zone that already has a heap is passed over, so a second call keeps its blocks and
        // only fills in zones without one.
        if (zone.mbLocked || zone.mpLocalAllocator != nullptr) {
            continue;
        }
        const Slot* slot = GlobalSlotManager::GetSlotFromGroup(group, i);
        if (slot == nullptr) {
            continue;
        }
        const StreamBufferId buffer = slot->GetStreamBufferId();
        u8* base = Stream::msSingleton.GetpBuffer(buffer);
        const u32 size = Stream::msSingleton.GetBufferSize(buffer);
        if (base == nullptr || size == 0) {
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "SasZone%dHeap", static_cast<int>(i));
        void* memory = Morwel::GlobalAllocator::GetSingleton()->Alloc(
            static_cast<u32>(sizeof(Morwel::LocalAllocator)), "cSasAllocator::mpLocalAllocator", 0, 16, 0);
        zone.mpLocalAllocator = new (memory) Morwel::LocalAllocator(size, base, name, kZoneHeapAlignment, flag);
        zone.mpBase = base;
        zone.mSize = size;
    }
}

void cSasAllocator::DeActivate() {
    for (s32 i = 0; i < mZoneNum; ++i) {
        cSasZoneAllocator& zone = mZoneAllocator[i];
        // A locked zone keeps its heap and blocks until it is unlocked and this is called again,
        // or until Release.
        if (!zone.mbLocked && zone.mpLocalAllocator != nullptr) {
            DeleteLocalAllocator(zone);
        }
    }
}

void* cSasAllocator::Alloc(u32 size) {
    for (s32 i = 0; i < mZoneNum; ++i) {
        cSasZoneAllocator& zone = mZoneAllocator[i];
        if (zone.mbLocked || zone.mpLocalAllocator == nullptr) {
            continue;
        }
        u32 total = 0;
        u32 largest = 0;
        zone.mpLocalAllocator->GrabMemInfo(total, largest);
        // The test is strict: with a largest free block of 256 bytes, a request for 255 is tried
        // here and one for 256 moves on to the next zone. If the allocation itself returns null,
        // the search goes on as well.
        if (largest > size) {
            if (void* block = zone.mpLocalAllocator->Alloc(size, "name", 0)) {
                return block;
            }
        }
    }
    return nullptr;
}

bool cSasAllocator::DeAlloc(void* block) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    for (s32 i = 0; i < mZoneNum; ++i) {
        cSasZoneAllocator& zone = mZoneAllocator[i];
        if (zone.mbLocked || zone.mpLocalAllocator == nullptr) {
            continue;
        }
        const auto base = reinterpret_cast<std::uintptr_t>(zone.mpBase);
        // The end is exclusive: a zone at 0x1000 of size 0x100 owns 0x10FF but not 0x1100.
        if (address >= base && address < base + zone.mSize) {
            zone.mpLocalAllocator->Free(block, 0);
            return true;
        }
    }
    // Reached for null, for memory from elsewhere and for a block in a locked zone, which stays
    // allocated.
    return false;
}

bool cSasAllocator::SetLocked(int i, bool locked) {
    if (i < 0 || i >= mZoneNum) {
        PlatformTrace("SAS::cSasAllocator::SetLocked - WARNING zone heap %d of %d\n", i, mZoneNum);
        return false;
    }
    // Only the flag changes, so the zone is frozen as it stands, with or without a heap.
    mZoneAllocator[i].mbLocked = locked;
    return true;
}

bool cSasAllocator::IsLocked(int i) const { return i >= 0 && i < mZoneNum && mZoneAllocator[i].mbLocked; }

// Unlike DeActivate this ignores the locks, because the table that holds them is freed too.
// Clearing the pointer and the count makes a second call do nothing.
void cSasAllocator::Release() {
    for (s32 i = 0; i < mZoneNum; ++i) {
        if (mZoneAllocator[i].mpLocalAllocator != nullptr) {
            DeleteLocalAllocator(mZoneAllocator[i]);
        }
    }
    if (mZoneAllocator != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(mZoneAllocator, 0);
    }
    mZoneAllocator = nullptr;
    mZoneNum = 0;
}

}  // namespace SAS
