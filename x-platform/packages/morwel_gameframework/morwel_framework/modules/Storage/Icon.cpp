/*
 * Tracks loaded pictures in a doubly linked list that can be searched by name. Building the Icon
 * object registers one global handler with the asset manager; a load then reaches Init, which
 * appends a record, and an unload reaches DeInit, which finds that record again by its data
 * address. Record and node are separate allocations from different heaps, so the nodes pointing at
 * a record must go before the record itself.
 */
#include "modules/Storage/Icon.h"

#include <cstring>
#include <new>

#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "modules/Storage/MemcardThread.h"

namespace Morwel::MEMCARD {

cICOAssetHandler gICOAssetHandler;

namespace {

// Chains the name tag to a 16-byte alignment tag; both live on this stack frame and serve just the
// one Alloc call. A null allocator gives null, so callers handle it as exhausted memory.
void* AllocNamed(Zeph::Allocator::IAllocator* allocator, u32 size, const char* name) {
    if (allocator == nullptr) return nullptr;
    Zeph::TagValuePair alignment(Zeph::kTagAlignment, 16u);
    Zeph::TagValuePair options(Zeph::kTagAllocationName, name);
    options.mNext = &alignment;
    return allocator->Alloc(size, options);
}

}  // namespace

// [SECTION] List

bool IconList::Append(SIconData* record) {
    // The node is obtained before any link is touched, which is what keeps the list intact on
    // failure.
    void* memory = AllocNamed(m_pAllocator, sizeof(IconListNode), m_pAllocationName);
    if (memory == nullptr) return false;
    auto* node = new (memory) IconListNode();
    node->m_item = record;
    node->m_pPrev = m_pTail;
    if (m_pTail != nullptr) {
        m_pTail->m_pNext = node;
    } else {
        m_pHead = node;
    }
    m_pTail = node;
    ++m_nItems;
    return true;
}

// The node must belong to this list, as nothing checks it. With A, B, C, unlinking B joins A and
// C; unlinking a sole node leaves head and tail null. The node is freed here but its record is
// not, so a caller walking the list must read m_pNext beforehand.
void IconList::Unlink(IconListNode* node) {
    if (node->m_pPrev != nullptr) {
        node->m_pPrev->m_pNext = node->m_pNext;
    } else {
        m_pHead = node->m_pNext;
    }
    if (node->m_pNext != nullptr) {
        node->m_pNext->m_pPrev = node->m_pPrev;
    } else {
        m_pTail = node->m_pPrev;
    }
    --m_nItems;
    m_pAllocator->Free(node, sizeof(IconListNode));
}

// The comparison is case-sensitive and name must not be null. With duplicate names the oldest
// still listed answers.
SIconData* IconList::Find(const char* name) const {
    for (const IconListNode* node = m_pHead; node != nullptr; node = node->m_pNext) {
        if (node->m_item != nullptr && std::strcmp(node->m_item->mName, name) == 0) return node->m_item;
    }
    return nullptr;
}

// [SECTION] Icon list

Icon::Icon() {
    m_List.m_pAllocator = Morwel::GlobalAllocator::GetSingleton();
    // The list frees its nodes through this heap, so a reference is held until the destructor has
    // emptied the list.
    m_List.m_pAllocator->AddRef();
    m_List.m_pAllocationName = "MemCard::Dynamic::IconList";
    ICOAssetHandlers_Init();
}

Icon::~Icon() {
    ICOAssetHandlers_DeInit();
    // With the handler gone no unload can free the records, so they go with the list.
    while (IconListNode* head = m_List.m_pHead) {
        SIconData* record = head->m_item;
        // Every node of this record goes before the record is freed. For X, Y, X the first round
        // removes both X nodes, so the outer loop cannot meet X again after its memory is gone.
        for (IconListNode* node = head; node != nullptr;) {
            IconListNode* next = node->m_pNext;
            if (node->m_item == record) m_List.Unlink(node);
            node = next;
        }
        if (record != nullptr && gStorageSystemAllocator != nullptr) {
            record->~SIconData();
            gStorageSystemAllocator->Free(record, sizeof(SIconData));
        }
    }
    m_List.m_pAllocator->Release();
}

void ICOAssetHandlers_Init() { gRillAssetManager.AssetHandlerAdd(&gICOAssetHandler, "ICO"); }

void ICOAssetHandlers_DeInit() { gRillAssetManager.AssetHandlerRemove(&gICOAssetHandler); }

// [SECTION] Handler

bool cICOAssetHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    Icon* icons = Icon::GetSingletonPtr();
    // Without an Icon object the load still succeeds; the picture is just not listed.
    if (icons == nullptr) return true;
    // A missing identifier or file name is recorded as an empty name. Otherwise the folders are
    // cut off: "art\banner.ico" becomes "banner.ico".
    const char* name = id != nullptr && id->mpFileName != nullptr ? id->mpFileName : "";
    if (const char* slash = std::strrchr(name, '\\')) name = slash + 1;
    void* memory = AllocNamed(gStorageSystemAllocator, sizeof(SIconData), "Morwel::MEMCARD::Icon::RegisterAsset");
    if (memory == nullptr) {
        PlatformTrace("Morwel::MEMCARD::cICOAssetHandler::Init - WARNING no memory for the picture \"%.31s\"", name);
        return false;
    }
    auto* record = new (memory) SIconData();
    record->mIconData = static_cast<u8*>(data);
    record->mIconDataSize = size;
    // One byte stays reserved for the terminator, so a 40-character name keeps its first 31 and
    // can be found by that shortened form alone.
    const std::size_t length = strnlen(name, SIconData::kNameSize - 1);
    std::memcpy(record->mName, name, length);
    record->mName[length] = 0;
    if (!icons->m_List.Append(record)) {
        PlatformTrace("Morwel::MEMCARD::cICOAssetHandler::Init - WARNING no memory for the picture \"%s\"", record->mName);
        gStorageSystemAllocator->Free(record, sizeof(SIconData));
        return false;
    }
    return true;
}

// Matching goes by data address, so of two pictures sharing a name the right one is forgotten. The
// address must be the one given to Init.
bool cICOAssetHandler::DeInit(void* data, u32, const cRillFileIdentifier*) {
    Icon* icons = Icon::GetSingletonPtr();
    if (icons == nullptr) return true;
    IconList& list = icons->m_List;
    SIconData* record = nullptr;
    for (IconListNode* node = list.m_pHead; node != nullptr && record == nullptr; node = node->m_pNext) {
        if (node->m_item != nullptr && node->m_item->mIconData == data) record = node->m_item;
    }
    if (record == nullptr) return true;
    for (IconListNode* node = list.m_pHead; node != nullptr;) {
        // Unlink frees the node, so its successor is read first.
        IconListNode* next = node->m_pNext;
        if (node->m_item == record) list.Unlink(node);
        node = next;
    }
    record->~SIconData();
    if (gStorageSystemAllocator != nullptr) gStorageSystemAllocator->Free(record, sizeof(SIconData));
    return true;
}

}  // namespace Morwel::MEMCARD
