/*
 * Taking and returning a placeholder only relinks it between two lists; memory is requested once,
 * in Init, and returned in Deinit. Before Init has succeeded, and after Deinit, the free list is
 * empty and a request yields null. The pool constructs the objects in Init alone, so handing one
 * out resets just its list links, not its properties. The handle counter is global and independent
 * of the slots.
 */
#include "PlaceHolders/PlaceHolderAllocator.h"

#include <new>

namespace audio::VorskRT {

u32 gPlaceholderHandleIndex = 0;

// Zero is never given out, since a placeholder's Init answers 0 for no handle: after 0x3FFFFFFF
// the sum reaches 0x40000000 and becomes 1.
u32 NextPlaceHolderHandle() {
    u32 handle = gPlaceholderHandleIndex + 1;
    if (handle >= kPlaceHolderHandleWrap) handle = 1;
    gPlaceholderHandleIndex = handle;
    return handle;
}

// A repeated call returns true and leaves both lists as they are, so placeholders already taken
// stay valid.
bool PlaceHolderAllocator::Init(Zeph::Allocator::IAllocator* alloc) {
    if (mpPHMemory != nullptr) return true;
    if (alloc == nullptr) return false;
    const Zeph::TagValuePair tag(Zeph::kTagAllocationName, "Audio::VorskRT::PlaceHolderAllocator::Init::PlaceholderMemory");
    void* block = alloc->Alloc(static_cast<u32>(sizeof(PlaceHolder) * kPlaceHolderCount), tag);
    if (block == nullptr) return false;
    mpAlloc = alloc;
    mpPHMemory = static_cast<PlaceHolder*>(block);
    mpFreeItems = nullptr;
    mpUsedItems = nullptr;
    mLastItemIndex = 0;
    // Pushed from the last, so that the free list hands them out in memory order.
    for (u32 i = kPlaceHolderCount; i-- > 0;) {
        PlaceHolder* placeholder = new (&mpPHMemory[i]) PlaceHolder;
        AddToFreeItemList(placeholder);
        ++mLastItemIndex;
    }
    return true;
}

void PlaceHolderAllocator::Deinit() {
    if (mpPHMemory == nullptr) return;
    // Used placeholders are destroyed too, so no pointer to one may outlive this. Placement new
    // requires the explicit destructor calls.
    for (u32 i = 0; i < kPlaceHolderCount; ++i) mpPHMemory[i].~PlaceHolder();
    mpAlloc->Free(mpPHMemory, 0);
    mpPHMemory = nullptr;
    mpFreeItems = nullptr;
    mpUsedItems = nullptr;
    mLastItemIndex = 0;
}

// Serves both lists through the two head checks. It must precede Push, which overwrites the links
// to the neighbours.
void PlaceHolderAllocator::Unlink(PlaceHolder* placeholder) {
    if (placeholder->mpPrevious != nullptr) placeholder->mpPrevious->mpNext = placeholder->mpNext;
    if (placeholder->mpNext != nullptr) placeholder->mpNext->mpPrevious = placeholder->mpPrevious;
    if (mpFreeItems == placeholder) mpFreeItems = placeholder->mpNext;
    if (mpUsedItems == placeholder) mpUsedItems = placeholder->mpNext;
    placeholder->mpPrevious = nullptr;
    placeholder->mpNext = nullptr;
}

void PlaceHolderAllocator::Push(PlaceHolder*& head, PlaceHolder* placeholder) {
    placeholder->mpPrevious = nullptr;
    placeholder->mpNext = head;
    if (head != nullptr) head->mpPrevious = placeholder;
    head = placeholder;
}

PlaceHolder* PlaceHolderAllocator::NewPlaceHolderMemory() {
    PlaceHolder* placeholder = mpFreeItems;
    if (placeholder == nullptr) return nullptr;
    MoveToUsedItemList(placeholder);
    return placeholder;
}

void PlaceHolderAllocator::ReleasePlaceHolderMemory(PlaceHolder* placeholder) {
    if (placeholder != nullptr) MoveToFreeItemList(placeholder);
}

// Does not unlink first, so the placeholder must be on neither list.
void PlaceHolderAllocator::AddToFreeItemList(PlaceHolder* placeholder) { Push(mpFreeItems, placeholder); }

void PlaceHolderAllocator::MoveToFreeItemList(PlaceHolder* placeholder) {
    Unlink(placeholder);
    Push(mpFreeItems, placeholder);
}

void PlaceHolderAllocator::MoveToUsedItemList(PlaceHolder* placeholder) {
    Unlink(placeholder);
    Push(mpUsedItems, placeholder);
}

}  // namespace audio::VorskRT
