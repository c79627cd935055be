#pragma once
// Bringing the character-animation runtime up, once, before any character data is loaded: its heap
// ("CCTHeap"), which becomes the allocator of characters, instance variables and transition blocks,
// and the two process-wide caches the frame builder consults: recently decoded frames (one ring of
// bytes, evicted oldest first) and recently combined bone filters (eight entries).
// Main thread only; the caches and the pool are not locked.
#include "Allocator/IAllocator.h"
#include "Common/Singleton.h"
#include "Kettra/Common/MemPool.h"
#include "kettra_rt_cct/CharacterTables.h"
#include "kettra_rt_cct/ChrCntlFrame.h"
#include "platform/types.h"

namespace Morwel {
class LocalAllocator;
}

struct ChrCntl_EventInfo_s;
struct ChrCntl_EventParamBlock;

// Event sink of an animated instance.
class ICCTEventHandler {
public:
    virtual ~ICCTEventHandler() {}
    virtual void HandleEvent(char* eventName, ChrCntl_EventParamBlock* params) = 0;
};

namespace Zeph::CCT {

using EventHandlerFunc = void (*)(ChrCntl_AnimViewInfo_s* view, ChrCntl_EventInfo_s* event);

// Bytes of "CCTHeap". The console's 409,600 held 32-bit objects; host pointers double most tables.
constexpr u32 kCCTHeapBytes = 2 * 409600;
constexpr u32 kFrameCacheEntries = 768;
constexpr u32 kFrameCacheRingBytes = 131072;
constexpr s32 kBlendStackFrames = 12;
// Even the smallest cached frames cannot outnumber the list entries.
static_assert(kFrameCacheRingBytes / ChrCntl_AnimFrame_PackedSize(0) < kFrameCacheEntries);

// The runtime's heap; null before Initialise.
extern Morwel::LocalAllocator* g_pCCTAllocator;
// The global animation-event function; null for none.
extern EventHandlerFunc g_evHandler;
// A frame of identity transforms; frame grabs decode into it.
extern ChrCntl_AnimFrame s_AnimFrame;
// One flag set per bone, used while frames are constructed.
extern u8 gSkeletonDecompressionFlags[kMaxBones];

// Once, before any character data is loaded; false when the heap, a cache or the blend stack could
// not be made (the runtime is then unusable).
bool Initialise(EventHandlerFunc handler);
// Tests only: forgets the heap, the caches, the blend stack, the pool's blocks and the event function
// (their memory goes with the console memory the test resets).
void ResetForTests();

void Character_SetAllocator(Zeph::Allocator::IAllocator* allocator);
Zeph::Allocator::IAllocator* Character_GetAllocator();
Zeph::Allocator::IAllocator* GetInstVarsAllocator();

// The pool of registration blocks of transition rules (32 entries a block).
MemPool<ChrCntl_RegTransitionBlock>& TransitionBlockPool();

struct AnimFrameKey {
    u32 m_id1;       // the motion's id
    u32 m_id2;       // console address of the motion's data
    s32 m_FrameNum;  // whole frame
    s32 m_NumBones;  // bones decoded

    bool operator==(const AnimFrameKey& other) const = default;
};

struct AnimFrameListEntry {
    AnimFrameListEntry* m_pNext;
    AnimFrameListEntry* m_pPrev;
    AnimFrameKey m_Key;
    u8* m_pBuffer;
    u32 m_NumBytes;
    AnimFrameListEntry* m_pNextInHashList;
    AnimFrameListEntry* m_pPrevInHashList;
};

// Recently decoded frames, packed (only the decoded bones), in one ring of bytes used as a log.
class AnimFrameCache : public Singleton<AnimFrameCache> {
public:
    static constexpr u32 kHashBins = 1024;

    // Also creates the blend stack of `blendFrames` frames. Check IsValid afterwards.
    AnimFrameCache(Zeph::Allocator::IAllocator* allocator, u32 entries, u32 ringBytes, s32 blendFrames);
    ~AnimFrameCache() override;

    bool IsValid() const { return m_pFrameListBuffer != nullptr && m_pCurBuffer != nullptr; }
    // True with *out the cached frame; false with *out a zero-filled block reserved for it.
    bool CacheFrame(u32 id1, u32 id2, s32 frameNum, s32 numBones, ChrCntl_AnimFrame** out);
    void ClearCache();
    // Makes the frame unfindable (its decode failed); its bytes go with the ring as usual.
    void ForgetFrame(const AnimFrameKey& key);

    static u32 GetHashTableIndex(const AnimFrameKey& key);

    Zeph::Allocator::IAllocator* m_pAllocator;
    u32 m_MaxFrameListEntries;
    void* m_pFrameListBuffer = nullptr;
    AnimFrameListEntry* m_pFreeList = nullptr;
    AnimFrameListEntry* m_pCurList = nullptr;      // oldest live entry
    AnimFrameListEntry* m_pCurListTail = nullptr;  // newest live entry
    u32 m_NumFreeEntries = 0;
    u8* m_pCurBuffer = nullptr;
    u32 m_BufferSize;
    u32 m_CurBufferOffset = 0;
    // Bytes freed ahead of the write position and not yet handed out. Unsigned: it may run below zero
    // on purpose until the next wrap resets it.
    u32 m_StolenLeftOver = 0;
    AnimFrameListEntry* m_HashTable[kHashBins] = {};
    u32 m_NumActiveEntries = 0;
    u32 m_NumRequests = 0;
    u32 m_NumCacheHits = 0;
    u32 m_NumCacheMisses = 0;
    u32 m_NumHashWalks = 0;

private:
    void PushFree(AnimFrameListEntry* entry);
    AnimFrameListEntry* FindFrameEntry(const AnimFrameKey& key);
    void AddToHashTable(AnimFrameListEntry* entry);
    void RemoveEntryFromHashTable(AnimFrameListEntry* entry);
    u32 AllocBufferSpace(u32 bytes);
    u32 StealSpace();
};

// Recently combined bone filters, eight entries replaced least recently requested first.
class SkeletonFilterCache : public Singleton<SkeletonFilterCache> {
public:
    static constexpr u32 kEntries = 8;

    struct CacheEntry {
        s32 m_NumSkeletonBones;
        s32 m_FilterID;
        s32 m_SkeletonID;
        u32 m_RequestNumber;
        s32 m_NumEvaluated;  // 0 while never filled
        s32 m_NumExtracted;
        u8 m_Flags[kMaxBones];
        ChrCntl_AnimFrameSFRef m_SkeletonFilter;
    };

    struct CacheParms_s {
        s32* pNumEvaluated;
        s32* pNumExtracted;
        ChrCntl_AnimFrameSFRef* pSkeletonFilter;
        u8* pFlags;
    };

    explicit SkeletonFilterCache(Zeph::Allocator::IAllocator* allocator);
    ~SkeletonFilterCache() override;

    bool IsValid() const { return m_pCacheEntries != nullptr; }
    // True on a hit (the caller's record is filled); `index` is the entry used, for the caller to fill
    // after a miss.
    bool CacheSkeletonFilter(s32 filterID, s32 skeletonID, s32 numSkeletonBones, CacheParms_s& parms, u32& index);

    Zeph::Allocator::IAllocator* m_pAllocator;
    CacheEntry* m_pCacheEntries = nullptr;
    void* m_pCacheBuffer = nullptr;
    u32 m_NumRequests = 0;
    u32 m_NumCacheHits = 0;
    u32 m_NumCacheMisses = 0;
};

}  // namespace Zeph::CCT
