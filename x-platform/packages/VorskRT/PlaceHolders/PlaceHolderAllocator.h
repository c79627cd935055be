#pragma once
// The placeholders' pool: one block of 128 placeholders from the runtime's allocator, kept on a free and
// a used list (doubly linked through the placeholders' own links; a taken one goes to the used list's
// head, so the used list runs newest first). Handles count from 1 and wrap to 1 at 0x40000000.
#include "Allocator/IAllocator.h"
#include "PlaceHolders/PlaceHolder.h"
#include "platform/types.h"

namespace audio::VorskRT {

constexpr u32 kPlaceHolderCount = 128;
constexpr u32 kPlaceHolderHandleWrap = 0x40000000;

extern u32 gPlaceholderHandleIndex;
// The next handle: the last one given out + 1, 1 again once it reaches 0x40000000.
u32 NextPlaceHolderHandle();

class PlaceHolderAllocator {
public:
    PlaceHolderAllocator() = default;
    PlaceHolderAllocator(const PlaceHolderAllocator&) = delete;
    PlaceHolderAllocator& operator=(const PlaceHolderAllocator&) = delete;
    ~PlaceHolderAllocator() { Deinit(); }

    // False when the block cannot be had.
    bool Init(Zeph::Allocator::IAllocator* alloc);
    void Deinit();
    // The free list's head moved to the used list's head; null when none is free.
    PlaceHolder* NewPlaceHolderMemory();
    void ReleasePlaceHolderMemory(PlaceHolder* placeholder);
    void AddToFreeItemList(PlaceHolder* placeholder);
    void MoveToFreeItemList(PlaceHolder* placeholder);
    void MoveToUsedItemList(PlaceHolder* placeholder);

    PlaceHolder* UsedItems() const { return mpUsedItems; }
    PlaceHolder* FreeItems() const { return mpFreeItems; }

    Zeph::Allocator::IAllocator* mpAlloc = nullptr;
    PlaceHolder* mpPHMemory = nullptr;
    PlaceHolder* mpFreeItems = nullptr;
    PlaceHolder* mpUsedItems = nullptr;
    u32 mLastItemIndex = 0;

private:
    void Unlink(PlaceHolder* placeholder);
    static void Push(PlaceHolder*& head, PlaceHolder* placeholder);
};

}  // namespace audio::VorskRT
