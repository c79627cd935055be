#pragma once
// Which wide text a text identifier shows outside the UI packages: the front-end string table's text
// first, then a dynamic string the program added, else the identifier itself widened (so a missing
// text shows its key). Dynamic strings live from their first add to their removal; a delayed removal
// happens at the first step more than two seconds later on the running clock, also while the game is
// paused, unless the string is added again first.
//
// The first 64 identifiers and texts take their list nodes from pools inside the manager (further ones
// from the main heap); the texts' characters come from a 16 KB heap of their own. Main thread only.
#include "Maths/cTime.h"
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

namespace Morwel {
class LocalAllocator;
}

namespace StringManager {

class Manager;

// The dynamic texts' allocator: the manager's dynamic-string heap, counted.
class zephstl_dynamic_string_allocator {
public:
    void* allocate(u32 size, int flags = 0);
    void* allocate(u32 size, u32 alignment, u32 offset, int flags = 0);
    void deallocate(void* pointer, u32 size);
    const char* get_name() const { return "zephstl_dynamic_string_allocator"; }
    void set_name(const char*) {}

    static inline s32 ms_iAllocationRefCount = 0;
};

class Manager : public iModule {
public:
    static constexpr u32 kPoolNodes = 64;
    static constexpr u32 kInlineIdSize = 32;
    static constexpr u32 kHeapSize = 0x4000;
    static constexpr u32 kWideStringSize = 256;
    static constexpr u32 kRemovalDelayMs = 2000;

    // A narrow identifier: up to 31 characters inside, longer ones from the main heap.
    struct Identifier {
        char m_Inline[kInlineIdSize] = {};
        char* m_pHeap = nullptr;
        u32 m_Length = 0;
        const char* Get() const { return m_pHeap != nullptr ? m_pHeap : m_Inline; }
        bool Set(const char* id);
        void Release();
        bool Equals(const char* id, u32 length) const;
    };
    struct IdNode {
        IdNode* m_pNext = nullptr;
        Identifier m_Id;
    };
    struct TextNode {
        TextNode* m_pNext = nullptr;
        char16_t* m_pText = nullptr;
        u32 m_Length = 0;
    };
    struct SInstanceDynamicStringRelease {
        SInstanceDynamicStringRelease* m_pNext = nullptr;
        Identifier m_StringID;
        u32 m_RemovalIssueTime = 0;
    };

    Manager();
    ~Manager() override;

    const char* GetpModuleName() const override { return "StringManager::Manager"; }
    int Init() override;
    int DeInit() override;
    int SimUpdate(const cTime& time) override;

    // Null only for a null identifier.
    const char16_t* GetString(const char* id);
    const char16_t* GetStringFromDatabase(const char* id) const;
    const char16_t* GetDynamicString(const char* id) const;
    // The identifier widened into the shared fallback buffer (at most 255 characters).
    const char16_t* GetTempWideCopyOfStringID(const char* id);
    void AddOrUpdateDynamicString(const char* id, const char16_t* text);
    // "[x1]", "[x2]" and "[x3]" become the values as signed decimals; the expanded text is cut to fit
    // 255 characters and its terminator.
    void AddOrUpdateDynamicStringTokenised(const char* id, const char16_t* text, s32 value1, s32 value2, s32 value3);
    void DelayedRemoveDynamicString(const char* id);
    void RemoveDynamicString(const char* id);

    u32 DynamicStringCount() const;
    Morwel::LocalAllocator* GetDynamicStringHeap() const { return mpDynamicStringAllocator; }

    static Manager m_Singleton;
    static inline char16_t k_WideString[kWideStringSize] = {};

private:
    IdNode* NewIdNode();
    TextNode* NewTextNode();
    void FreeIdNode(IdNode* node);
    void FreeTextNode(TextNode* node);
    void ClearLists();
    void ClearReleases();
    static u32 NowMs();

    IdNode* m_dynamicStringIDs = nullptr;
    TextNode* m_dynamicStrings = nullptr;
    SInstanceDynamicStringRelease* m_ListDynamicStringsToRelease = nullptr;
    Morwel::LocalAllocator* mpDynamicStringAllocator = nullptr;
    IdNode m_IdPool[kPoolNodes];
    TextNode m_TextPool[kPoolNodes];
    IdNode* m_pFreeIds = nullptr;
    TextNode* m_pFreeTexts = nullptr;
};

}  // namespace StringManager

namespace StringRender {

// Stands in the module list and does nothing.
class Manager : public iModule {
public:
    const char* GetpModuleName() const override { return "StringRenderManager"; }
    int Init() override { return MODULE_DONE; }
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime&) override { return MODULE_DONE; }
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }

    s32 m_ListHighTide = 0;
    static Manager m_Singleton;
};

}  // namespace StringRender
