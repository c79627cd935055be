/*
 * Resolves identifiers to wide text and owns the dynamic strings. These live in two singly linked
 * lists, one of identifiers and one of texts, paired only by position, so each insertion or
 * removal must touch both lists at the same place. A third list holds removals that wait for
 * SimUpdate. Init must run before the first add, since it builds the node pools and the character
 * heap; DeInit gives everything back.
 */
#include "presentation/StringManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/toolkits/time/Clocks.h"
#include "modules/FrontEnd/QuilletDataBase.h"

namespace StringManager {

namespace {

// Counts UTF-16 units without the terminator; the text must not be null.
u32 WideLength(const char16_t* text) {
    u32 length = 0;
    while (text[length] != u'\0') {
        ++length;
    }
    return length;
}

void* MainHeapAlloc(u32 size, const char* tag) {
    const Zeph::TagValuePair options(Zeph::kTagAllocationName, tag);
    return Morwel::GlobalAllocator::GetSingleton()->Alloc(size, options);
}

void MainHeapFree(void* block) {
    if (block != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(block, 0);
    }
}

}  // namespace

Manager Manager::m_Singleton;

// Returns null when the manager has no heap yet or the heap is full. Only successful allocations
// are counted.
void* zephstl_dynamic_string_allocator::allocate(u32 size, int) {
    Morwel::LocalAllocator* heap = Manager::m_Singleton.GetDynamicStringHeap();
    void* block = heap != nullptr ? heap->Alloc(size, "zephstl_dynamic_string_allocator_heap", 0) : nullptr;
    if (block != nullptr) {
        ++ms_iAllocationRefCount;
    }
    return block;
}

void* zephstl_dynamic_string_allocator::allocate(u32 size, u32 alignment, u32 offset, int) {
    Morwel::LocalAllocator* heap = Manager::m_Singleton.GetDynamicStringHeap();
    void* block =
        heap != nullptr ? heap->Alloc(size, "zephstl_dynamic_string_allocator_heap", 0, alignment, offset) : nullptr;
    if (block != nullptr) {
        ++ms_iAllocationRefCount;
    }
    return block;
}

// The heap must still exist here: without it the block is not returned and the count stays as it
// was.
void zephstl_dynamic_string_allocator::deallocate(void* pointer, u32 size) {
    Morwel::LocalAllocator* heap = Manager::m_Singleton.GetDynamicStringHeap();
    if (pointer != nullptr && heap != nullptr) {
        heap->Free(pointer, size);
        --ms_iAllocationRefCount;
    }
}

// Returns false only when the copy of a long identifier finds no memory, and the identifier is
// then empty. With its terminator a 31-character identifier fills the inline array, while one of
// 32 goes to the main heap. The old value is released first, so id must not point into this same
// identifier.
bool Manager::Identifier::Set(const char* id) {
    Release();
    const std::size_t length = std::strlen(id);
    if (length < kInlineIdSize) {
        std::memcpy(m_Inline, id, length + 1);
    } else {
        m_pHeap = static_cast<char*>(MainHeapAlloc(static_cast<u32>(length + 1), "StringManager::Manager::Identifier"));
        if (m_pHeap == nullptr) {
            return false;
        }
        std::memcpy(m_pHeap, id, length + 1);
    }
    m_Length = static_cast<u32>(length);
    return true;
}

// Identifier has no destructor, so its owner must call this before dropping or reusing the node or
// record around it. A repeated call frees nothing more.
void Manager::Identifier::Release() {
    MainHeapFree(m_pHeap);
    m_pHeap = nullptr;
    m_Inline[0] = '\0';
    m_Length = 0;
}

bool Manager::Identifier::Equals(const char* id, u32 length) const {
    // The length test comes first, so memcmp runs only when both sides have that many characters.
    // Case matters.
    return m_Length == length && std::memcmp(Get(), id, length) == 0;
}

Manager::Manager() = default;

// Left to the end of the program as it is: its heaps may be gone by then.
Manager::~Manager() = default;

// The clock value is cut to 32 bits and wraps, so only differences between two readings are
// meaningful.
u32 Manager::NowMs() { return static_cast<u32>(Morwel::Clocks::m_Clocks[1].Milliseconds()); }

int Manager::Init() {
    mTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
    // The lists are emptied before the pools are rebuilt, so that texts and main-heap nodes from
    // an earlier Init are given back. Pool nodes returned by this are threaded again below.
    ClearReleases();
    ClearLists();
    m_pFreeIds = nullptr;
    m_pFreeTexts = nullptr;
    // Counting down leaves node 0 at the head of each free list, so nodes are first handed out in
    // array order.
    for (u32 i = kPoolNodes; i-- > 0;) {
        m_IdPool[i].m_pNext = m_pFreeIds;
        m_pFreeIds = &m_IdPool[i];
        m_TextPool[i].m_pNext = m_pFreeTexts;
        m_pFreeTexts = &m_TextPool[i];
    }
    // A repeated Init keeps the heap it already has.
    if (mpDynamicStringAllocator == nullptr) {
        mpDynamicStringAllocator = new ("StringManager::Manager") Morwel::LocalAllocator(
            kHeapSize, "StringManagerDynamicStringHeap", 0, 0, 0, 0, Morwel::GlobalAllocator::GetSingleton());
    }
    return MODULE_DONE;
}

int Manager::DeInit() {
    // The lists must be cleared while the heap exists, because the texts are returned to it.
    ClearReleases();
    ClearLists();
    if (mpDynamicStringAllocator != nullptr) {
        mpDynamicStringAllocator->~LocalAllocator();
        MainHeapFree(mpDynamicStringAllocator);
        mpDynamicStringAllocator = nullptr;
    }
    return MODULE_DONE;
}

// Takes a pool node while one is free, then turns to the main heap; null when that fails too. The
// next free node is read before the placement new, which resets the link.
Manager::IdNode* Manager::NewIdNode() {
    if (IdNode* node = m_pFreeIds) {
        m_pFreeIds = node->m_pNext;
        return new (static_cast<void*>(node)) IdNode();
    }
    void* block = MainHeapAlloc(sizeof(IdNode), "StringManager::Manager::IdNode");
    return block != nullptr ? new (block) IdNode() : nullptr;
}

Manager::TextNode* Manager::NewTextNode() {
    if (TextNode* node = m_pFreeTexts) {
        m_pFreeTexts = node->m_pNext;
        return new (static_cast<void*>(node)) TextNode();
    }
    void* block = MainHeapAlloc(sizeof(TextNode), "StringManager::Manager::TextNode");
    return block != nullptr ? new (block) TextNode() : nullptr;
}

// The caller must have unlinked the node already, since its link is reused for the free list. The
// address tells whether it goes back to the pool or to the main heap.
void Manager::FreeIdNode(IdNode* node) {
    node->m_Id.Release();
    if (node >= m_IdPool && node < m_IdPool + kPoolNodes) {
        node->m_pNext = m_pFreeIds;
        m_pFreeIds = node;
    } else {
        MainHeapFree(node);
    }
}

// A node without a text is accepted, because deallocate ignores null; the failure path of
// AddOrUpdateDynamicString relies on this.
void Manager::FreeTextNode(TextNode* node) {
    zephstl_dynamic_string_allocator().deallocate(node->m_pText, (node->m_Length + 1) * sizeof(char16_t));
    node->m_pText = nullptr;
    if (node >= m_TextPool && node < m_TextPool + kPoolNodes) {
        node->m_pNext = m_pFreeTexts;
        m_pFreeTexts = node;
    } else {
        MainHeapFree(node);
    }
}

void Manager::ClearLists() {
    while (IdNode* node = m_dynamicStringIDs) {
        m_dynamicStringIDs = node->m_pNext;
        FreeIdNode(node);
    }
    while (TextNode* node = m_dynamicStrings) {
        m_dynamicStrings = node->m_pNext;
        FreeTextNode(node);
    }
}

// Drops the waiting records only; the strings they name stay in the lists.
void Manager::ClearReleases() {
    while (SInstanceDynamicStringRelease* record = m_ListDynamicStringsToRelease) {
        m_ListDynamicStringsToRelease = record->m_pNext;
        record->m_StringID.Release();
        MainHeapFree(record);
    }
}

u32 Manager::DynamicStringCount() const {
    u32 count = 0;
    for (const IdNode* node = m_dynamicStringIDs; node != nullptr; node = node->m_pNext) {
        ++count;
    }
    return count;
}

// An index of -1 means the table has no such identifier; the null result sends GetString on to the
// dynamic strings.
const char16_t* Manager::GetStringFromDatabase(const char* id) const {
    if (id == nullptr) {
        return nullptr;
    }
    const Morwel::CQuilletDataBase& database = Morwel::CQuilletDataBase::GetSingleton();
    const s32 index = database.GetStringIndex(id, Morwel::CQuilletDataBase::g_pFrontend);
    return index != -1 ? database.GetLocalizedString(index, Morwel::CQuilletDataBase::g_pFrontend) : nullptr;
}

// Walks both lists in step, so the text reached with a matching identifier is its own. The pointer
// holds only until that string is updated or removed.
const char16_t* Manager::GetDynamicString(const char* id) const {
    if (id == nullptr) {
        return nullptr;
    }
    const u32 length = static_cast<u32>(std::strlen(id));
    const TextNode* text = m_dynamicStrings;
    for (const IdNode* node = m_dynamicStringIDs; node != nullptr && text != nullptr;
         node = node->m_pNext, text = text->m_pNext) {
        if (node->m_Id.Equals(id, length)) {
            return text->m_pText;
        }
    }
    return nullptr;
}

const char16_t* Manager::GetTempWideCopyOfStringID(const char* id) {
    u32 i = 0;
    for (; id != nullptr && id[i] != '\0' && i < kWideStringSize - 1; ++i) {
        // Going through unsigned char keeps high bytes positive: 0xE9 becomes 0x00E9, not 0xFFE9.
        // The index stops at 255 at the latest, leaving room for the terminator.
        k_WideString[i] = static_cast<char16_t>(static_cast<unsigned char>(id[i]));
    }
    k_WideString[i] = u'\0';
    return k_WideString;
}

// The table's text hides a dynamic string with the same identifier. The fallback result sits in a
// shared buffer that the next fallback overwrites, so a caller that keeps it must copy it.
const char16_t* Manager::GetString(const char* id) {
    if (id == nullptr) {
        return nullptr;
    }
    if (const char16_t* text = GetStringFromDatabase(id)) {
        return text;
    }
    if (const char16_t* text = GetDynamicString(id)) {
        return text;
    }
    return GetTempWideCopyOfStringID(id);
}

void Manager::AddOrUpdateDynamicString(const char* id, const char16_t* text) {
    if (id == nullptr || text == nullptr) {
        return;
    }
    const u32 idLength = static_cast<u32>(std::strlen(id));
    // Copied first: the text may be the string's own, which a pending removal frees below.
    const u32 length = WideLength(text);
    auto* copy = static_cast<char16_t*>(zephstl_dynamic_string_allocator().allocate((length + 1) * sizeof(char16_t)));
    // Nothing has been touched yet, so an existing string keeps its old text and a waiting removal
    // stays in force.
    if (copy == nullptr) {
        PlatformTrace("StringManager::Manager - WARNING no room for the text of %.32s\n", id);
        return;
    }
    std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
    for (SInstanceDynamicStringRelease** link = &m_ListDynamicStringsToRelease; *link != nullptr;
         link = &(*link)->m_pNext) {
        // A string waiting for removal is taken out at once together with this record, so the
        // search below finds no match and a new entry is made.
        if ((*link)->m_StringID.Equals(id, idLength)) {
            SInstanceDynamicStringRelease* record = *link;
            *link = record->m_pNext;
            record->m_StringID.Release();
            MainHeapFree(record);
            RemoveDynamicString(id);
            break;
        }
    }
    TextNode* textNode = m_dynamicStrings;
    for (IdNode* node = m_dynamicStringIDs; node != nullptr && textNode != nullptr;
         node = node->m_pNext, textNode = textNode->m_pNext) {
        if (node->m_Id.Equals(id, idLength)) {
            // An update swaps the text inside the existing node, which keeps identifiers unique
            // and the pairing intact. Pointers to the old text are invalid from here on.
            zephstl_dynamic_string_allocator().deallocate(textNode->m_pText, (textNode->m_Length + 1) * sizeof(char16_t));
            textNode->m_pText = copy;
            textNode->m_Length = length;
            return;
        }
    }
    IdNode* idNode = NewIdNode();
    TextNode* newText = idNode != nullptr ? NewTextNode() : nullptr;
    // A null newText also covers a missing identifier node, so Set is reached only when both nodes
    // exist.
    if (newText == nullptr || !idNode->m_Id.Set(id)) {
        PlatformTrace("StringManager::Manager - WARNING no room for the dynamic string %.32s\n", id);
        // The copy is not attached to newText yet, so it has to be freed on its own.
        zephstl_dynamic_string_allocator().deallocate(copy, (length + 1) * sizeof(char16_t));
        if (newText != nullptr) {
            FreeTextNode(newText);
        }
        if (idNode != nullptr) {
            FreeIdNode(idNode);
        }
        return;
    }
    newText->m_pText = copy;
    newText->m_Length = length;
    // Both nodes go to the front of their lists together, which keeps the nth identifier matched
    // with the nth text.
    idNode->m_pNext = m_dynamicStringIDs;
    m_dynamicStringIDs = idNode;
    newText->m_pNext = m_dynamicStrings;
    m_dynamicStrings = newText;
}

void Manager::AddOrUpdateDynamicStringTokenised(const char* id, const char16_t* text, s32 value1, s32 value2,
                                                s32 value3) {
    if (text == nullptr) {
        return;
    }
    char16_t buffer[kWideStringSize];
    u32 out = 0;
    const u32 room = kWideStringSize - 1;
    for (const char16_t* p = text; *p != u'\0' && out < room;) {
        // The tests stop at the first mismatch, so a text ending inside a token is not read past
        // its terminator. With values 2 and 5, "[x1] of [x2]" becomes "2 of 5"; "[x4]" is copied
        // unchanged.
        if (p[0] == u'[' && p[1] == u'x' && p[2] >= u'1' && p[2] <= u'3' && p[3] == u']') {
            const s32 value = p[2] == u'1' ? value1 : p[2] == u'2' ? value2 : value3;
            char digits[16];
            const int count = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
            // A number that meets the end of the buffer is cut in the middle of its digits.
            for (int i = 0; i < count && out < room; ++i) {
                buffer[out++] = static_cast<char16_t>(digits[i]);
            }
            p += 4;
        } else {
            buffer[out++] = *p++;
        }
    }
    buffer[out] = u'\0';
    // The local buffer may be passed on because the callee copies it; a null id is also turned
    // away there.
    AddOrUpdateDynamicString(id, buffer);
}

// Only records the request and its time: the string can still be found until SimUpdate removes it.
// Whether the identifier exists is not checked, as removing an unknown one does nothing.
void Manager::DelayedRemoveDynamicString(const char* id) {
    if (id == nullptr) {
        return;
    }
    void* block = MainHeapAlloc(sizeof(SInstanceDynamicStringRelease), "StringManager::Manager::ListDynamicStringsToRelease");
    if (block == nullptr) {
        return;
    }
    auto* record = new (block) SInstanceDynamicStringRelease();
    if (!record->m_StringID.Set(id)) {
        MainHeapFree(record);
        return;
    }
    record->m_RemovalIssueTime = NowMs();
    record->m_pNext = m_ListDynamicStringsToRelease;
    m_ListDynamicStringsToRelease = record;
}

int Manager::SimUpdate(const cTime&) {
    const u32 now = NowMs();
    for (SInstanceDynamicStringRelease** link = &m_ListDynamicStringsToRelease; *link != nullptr;) {
        SInstanceDynamicStringRelease* record = *link;
        // Unsigned subtraction survives the clock's wrap: issued at 0xFFFFFF00 and seen at 0x700,
        // the difference is 2048, so the string goes. At exactly 2000 it still waits.
        if (now - record->m_RemovalIssueTime > kRemovalDelayMs) {
            *link = record->m_pNext;
            // The record's identifier is the argument here, so it may be released only afterwards.
            RemoveDynamicString(record->m_StringID.Get());
            record->m_StringID.Release();
            MainHeapFree(record);
        } else {
            // The link advances only past a kept record; after an unlink it already points to the
            // next one.
            link = &record->m_pNext;
        }
    }
    return MODULE_DONE;
}

// Removes the string at once. Two link pointers move in step, so the head and inner nodes are
// unlinked the same way and both lists lose the same position. An unknown identifier changes
// nothing.
void Manager::RemoveDynamicString(const char* id) {
    if (id == nullptr) {
        return;
    }
    const u32 length = static_cast<u32>(std::strlen(id));
    IdNode** idLink = &m_dynamicStringIDs;
    TextNode** textLink = &m_dynamicStrings;
    while (*idLink != nullptr && *textLink != nullptr) {
        if ((*idLink)->m_Id.Equals(id, length)) {
            IdNode* idNode = *idLink;
            TextNode* textNode = *textLink;
            *idLink = idNode->m_pNext;
            *textLink = textNode->m_pNext;
            FreeIdNode(idNode);
            FreeTextNode(textNode);
            return;
        }
        idLink = &(*idLink)->m_pNext;
        textLink = &(*textLink)->m_pNext;
    }
}

}  // namespace StringManager

namespace StringRender {

Manager Manager::m_Singleton;

}  // namespace StringRender
