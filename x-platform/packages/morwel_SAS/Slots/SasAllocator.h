#pragma once
// Zone-slot memory lent to the movie player: while a movie plays, the stream buffers of the zone slot
// group become sub-heaps ("SasZone0Heap", ...) from which the player allocates. A locked zone heap is
// not offered (its slot still holds a zone). Every zone index is checked against the group.
// Main thread only.
#include "SAS/SASTypes.h"
#include "platform/types.h"

namespace Morwel {
class LocalAllocator;
}

namespace SAS {

class cSasZoneAllocator {
public:
    u32 mSize = 0;
    u8* mpBase = nullptr;
    Morwel::LocalAllocator* mpLocalAllocator = nullptr;
    bool mbLocked = false;
};

class cSasAllocator {
public:
    // Sub-heaps over the buffers of every zone slot that is neither locked nor active already; `flag`
    // is passed to each sub-heap.
    void Activate(bool flag);
    // Shuts down and deletes the sub-heap of every unlocked zone slot.
    void DeActivate();
    // From the first unlocked zone heap whose largest free block is larger than size; null when none.
    void* Alloc(u32 size);
    // Frees the block in the first unlocked zone heap that holds it; false when none does.
    bool DeAlloc(void* block);
    // Locks or unlocks zone heap i; false (with a trace line) when there is no such heap.
    bool SetLocked(int i, bool locked);
    bool IsLocked(int i) const;

    // Deletes every sub-heap and the zone table.
    void Release();

    s32 mZoneNum = 0;
    cSasZoneAllocator* mZoneAllocator = nullptr;
};

extern cSasAllocator gSasAllocator;
extern SlotGroupId gZoneSlotGroupId;

// Remembers the zone slot group and makes one empty, unlocked zone heap per slot of its normal
// sub-group (none when the group does not exist). Start-up calls it once the slot groups exist.
void SasAllocator_Init(SlotGroupId zoneGroup);

}  // namespace SAS
