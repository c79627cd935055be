#pragma once
// The save banner's pictures: the "ICO" asset handler keeps every loaded picture in one list by its
// file name (the part after the last backslash, at most 31 characters), first loaded first. The
// console layer picks "banner.ico" and "icon1.ico".."icon8.ico" from it once, at initialisation.
//  - The picture data stay the asset system's; records come from the storage heap, list nodes from
//    the main heap.
//  - Main thread only (asset loads and the module's initialisation run there).
#include "Allocator/IAllocator.h"
#include "Common/Singleton.h"
#include "Rill/RillAssetManager.h"

namespace Morwel::MEMCARD {

struct SIconData;

// A node of the icon list, allocated apart from the record it points at.
struct IconListNode {
    SIconData* m_item = nullptr;
    IconListNode* m_pNext = nullptr;
    IconListNode* m_pPrev = nullptr;
};

// One loaded picture. Its own links are not used (both null).
struct SIconData : IconListNode {
    static constexpr u32 kNameSize = 32;
    char mName[kNameSize] = {};
    u8* mIconData = nullptr;
    u32 mIconDataSize = 0;  // bytes
};

struct IconList {
    IconListNode* m_pHead = nullptr;
    IconListNode* m_pTail = nullptr;
    s32 m_nItems = 0;
    Zeph::Allocator::IAllocator* m_pAllocator = nullptr;  // for the nodes
    const char* m_pAllocationName = nullptr;

    // False, with the list unchanged, when no node can be had.
    bool Append(SIconData* record);
    void Unlink(IconListNode* node);
    // The first record of exactly this name, or null.
    SIconData* Find(const char* name) const;
};

class Icon : public Singleton<Icon> {
public:
    // Registers the "ICO" handler; the nodes come from the main heap.
    Icon();
    // Removes the handler and frees the nodes and the records still listed.
    ~Icon() override;

    IconList m_List;
};

class cICOAssetHandler final : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    // Records the picture under its file name; false, with one diagnostic, when memory runs out.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    // Forgets the record holding exactly this data (every node of it); true whether or not there is one.
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
};

extern cICOAssetHandler gICOAssetHandler;

void ICOAssetHandlers_Init();
void ICOAssetHandlers_DeInit();

}  // namespace Morwel::MEMCARD
