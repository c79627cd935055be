/*
 * Two caches that save repeated animation work. The frame cache hands out packed frame buffers
 * from one ring: a request looks its key up in a hash table, and on a miss takes the next stretch
 * of the ring, evicting the oldest frames lying there. Its entries are either on the free list or
 * on the active list, which is kept in the order the ring will overwrite them. The skeleton filter
 * cache is a small table searched linearly, which gives up its least recently requested entry when
 * full. In both, a false return means that the caller received a place whose contents it still has
 * to produce.
 */
#include <cstring>
#include <new>

#include "Common/Endian.h"
#include "Kettra/Common/String.h"
#include "kettra_rt_cct/CCTRuntime.h"

namespace Zeph::CCT {

// [SECTION] Frame cache

AnimFrameCache::AnimFrameCache(Zeph::Allocator::IAllocator* allocator, u32 entries, u32 ringBytes, s32 blendFrames)
    : m_pAllocator(allocator), m_MaxFrameListEntries(entries), m_BufferSize(ringBytes) {
    ChrCntl_AnimFrame_CreateBlendStack(blendFrames, allocator);
    allocator->AddRef();
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "CCT::AnimFrameCache");
    m_pFrameListBuffer = allocator->Alloc(u32(sizeof(AnimFrameListEntry) * entries), name);
    if (m_pFrameListBuffer != nullptr) {
        auto* list = static_cast<AnimFrameListEntry*>(m_pFrameListBuffer);
        for (u32 i = 0; i < entries; ++i) {
            new (&list[i]) AnimFrameListEntry{};
            // The entries start out chained in array order, which makes the whole array the
            // initial free list.
            list[i].m_pPrev = i > 0 ? &list[i - 1] : nullptr;
            list[i].m_pNext = i + 1 < entries ? &list[i + 1] : nullptr;
        }
        m_pFreeList = entries > 0 ? list : nullptr;
        m_NumFreeEntries = entries;
    }
    Zeph::TagValuePair ringOptions(Zeph::kTagAlignment, 16u);
    // The name tag is chained behind the alignment tag so that one option list carries both.
    ringOptions.mNext = &name;
    m_pCurBuffer = static_cast<u8*>(allocator->Alloc(ringBytes, ringOptions));
    ClearCache();
}

AnimFrameCache::~AnimFrameCache() {
    if (m_pCurBuffer != nullptr) {
        m_pAllocator->Free(m_pCurBuffer, 0);
    }
    if (m_pFrameListBuffer != nullptr) {
        m_pAllocator->Free(m_pFrameListBuffer, 0);
    }
    m_pAllocator->Release();
    ChrCntl_AnimFrame_DestroyBlendStack(m_pAllocator);
}

// Returns every active entry to the free list and rewinds the ring. The frame bytes are not
// erased, because CacheFrame zeroes a buffer when it hands it out again.
void AnimFrameCache::ClearCache() {
    for (AnimFrameListEntry*& head : m_HashTable) {
        for (AnimFrameListEntry* entry = head; entry != nullptr;) {
            AnimFrameListEntry* next = entry->m_pNextInHashList;
            entry->m_pNextInHashList = nullptr;
            entry->m_pPrevInHashList = nullptr;
            entry = next;
        }
        head = nullptr;
    }
    while (AnimFrameListEntry* entry = m_pCurList) {
        // The head moves on before PushFree, which overwrites the entry's m_pNext.
        m_pCurList = entry->m_pNext;
        PushFree(entry);
    }
    m_pCurListTail = nullptr;
    m_NumActiveEntries = 0;
    m_NumRequests = 0;
    m_NumCacheHits = 0;
    m_NumCacheMisses = 0;
    m_NumHashWalks = 0;
    m_StolenLeftOver = 0;
    m_CurBufferOffset = 0;
}

void AnimFrameCache::PushFree(AnimFrameListEntry* entry) {
    entry->m_pPrev = nullptr;
    entry->m_pNext = m_pFreeList;
    if (m_pFreeList != nullptr) {
        m_pFreeList->m_pPrev = entry;
    }
    m_pFreeList = entry;
    ++m_NumFreeEntries;
}

u32 AnimFrameCache::GetHashTableIndex(const AnimFrameKey& key) {
    u8 bytes[12];
    Zeph::Endian::big_put(bytes, key.m_id1, 4);
    Zeph::Endian::big_put(bytes + 4, key.m_id2, 4);
    // Frame number and bone count enter the hash with their low 16 bits, so frames 1 and 65537
    // share a bucket. FindFrameEntry still compares keys, so sharing a bucket costs only a longer
    // walk.
    Zeph::Endian::big_put(bytes + 8, u32(key.m_FrameNum) & 0xFFFFu, 2);
    Zeph::Endian::big_put(bytes + 10, u32(key.m_NumBones) & 0xFFFFu, 2);
    // For a 32-bit hash the shift leaves the top ten bits, an index from 0 to 1023.
    return Kettra::Common::HashMem_SDBM(bytes, sizeof bytes) >> 22;
}

AnimFrameListEntry* AnimFrameCache::FindFrameEntry(const AnimFrameKey& key) {
    for (AnimFrameListEntry* entry = m_HashTable[GetHashTableIndex(key)]; entry != nullptr;
         entry = entry->m_pNextInHashList) {
        if (entry->m_Key == key) {
            return entry;
        }
        ++m_NumHashWalks;
    }
    return nullptr;
}

void AnimFrameCache::AddToHashTable(AnimFrameListEntry* entry) {
    AnimFrameListEntry*& head = m_HashTable[GetHashTableIndex(entry->m_Key)];
    entry->m_pPrevInHashList = nullptr;
    entry->m_pNextInHashList = head;
    if (head != nullptr) {
        head->m_pPrevInHashList = entry;
    }
    head = entry;
}

void AnimFrameCache::RemoveEntryFromHashTable(AnimFrameListEntry* entry) {
    AnimFrameListEntry*& head = m_HashTable[GetHashTableIndex(entry->m_Key)];
    if (head == entry) {
        head = entry->m_pNextInHashList;
        if (head != nullptr) {
            head->m_pPrevInHashList = nullptr;
        }
    } else {
        // An entry dropped by ForgetFrame is in no chain and has two null links. When it is
        // evicted later, it reaches this branch and nothing changes.
        if (entry->m_pPrevInHashList != nullptr) {
            entry->m_pPrevInHashList->m_pNextInHashList = entry->m_pNextInHashList;
        }
        if (entry->m_pNextInHashList != nullptr) {
            entry->m_pNextInHashList->m_pPrevInHashList = entry->m_pPrevInHashList;
        }
    }
    entry->m_pNextInHashList = nullptr;
    entry->m_pPrevInHashList = nullptr;
}

// Evicts the oldest active frame and returns the size of its buffer; the active list must not be
// empty. PushFree changes just the list links, so the key, the hash links and m_NumBytes can still
// be read after it.
u32 AnimFrameCache::StealSpace() {
    AnimFrameListEntry* entry = m_pCurList;
    m_pCurList = entry->m_pNext;
    if (m_pCurList != nullptr) {
        m_pCurList->m_pPrev = nullptr;
    } else {
        m_pCurListTail = nullptr;
    }
    --m_NumActiveEntries;
    PushFree(entry);
    RemoveEntryFromHashTable(entry);
    return entry->m_NumBytes;
}

// Reserves a contiguous stretch of the ring and returns its offset. m_StolenLeftOver counts bytes
// already freed by eviction that lie just after the write position. Active entries at or beyond
// that position are from the previous lap; entries before it are from the current one and stay.
u32 AnimFrameCache::AllocBufferSpace(u32 bytes) {
    if (m_CurBufferOffset + bytes > m_BufferSize) {
        // Leftovers of the previous lap at or beyond the write position go last: they are overwritten last.
        for (u32 moves = m_NumActiveEntries; moves > 0 && m_pCurList != m_pCurListTail &&
                                             m_pCurList->m_pBuffer >= m_pCurBuffer + m_CurBufferOffset;
             --moves) {
            // Take a ring of 100 bytes, write position 70, and the list C at 80, A at 0, B at 40.
            // A request for 40 does not fit, so C moves behind B and A becomes the next to evict
            // at offset 0. The move count stops endless rotation, and the tail test keeps a single
            // entry from being unlinked from itself.
            AnimFrameListEntry* entry = m_pCurList;
            m_pCurList = entry->m_pNext;
            m_pCurList->m_pPrev = nullptr;
            entry->m_pNext = nullptr;
            entry->m_pPrev = m_pCurListTail;
            m_pCurListTail->m_pNext = entry;
            m_pCurListTail = entry;
        }
        m_StolenLeftOver = 0;
        m_CurBufferOffset = 0;
    }
    if (m_StolenLeftOver < bytes) {
        u32 total = 0;
        bool evicted = false;
        while (total + m_StolenLeftOver < bytes && m_pCurList != nullptr &&
               m_pCurList->m_pBuffer >= m_pCurBuffer + m_CurBufferOffset) {
            total += StealSpace();
            evicted = true;
        }
        // With 5 bytes left over, a request for 20 and an oldest frame of 30 bytes, one eviction
        // leaves 5 + 30 - 20 = 15 for the next request.
        if (evicted) {
            m_StolenLeftOver = m_StolenLeftOver + total - bytes;
        }
    } else {
        m_StolenLeftOver -= bytes;
    }
    const u32 offset = m_CurBufferOffset;
    m_CurBufferOffset += bytes;
    return offset;
}

// Returns true with the stored frame on a hit, or false with a zeroed buffer that the caller must
// fill. The new key is findable at once, so a repeat request counts as a hit even before the
// buffer is filled. The pointer holds until later requests evict the frame. A hit does not refresh
// a frame's age, because the list has to follow ring order.
bool AnimFrameCache::CacheFrame(u32 id1, u32 id2, s32 frameNum, s32 numBones, ChrCntl_AnimFrame** out) {
    ++m_NumRequests;
    const AnimFrameKey key{id1, id2, frameNum, numBones};
    if (AnimFrameListEntry* entry = FindFrameEntry(key)) {
        ++m_NumCacheHits;
        *out = reinterpret_cast<ChrCntl_AnimFrame*>(entry->m_pBuffer);
        return true;
    }
    ++m_NumCacheMisses;
    // Only the buffer size uses the clamped count; the key keeps the caller's number. A count of
    // -3, for example, gets the size for 0 bones.
    const s32 bones = numBones < 0 ? 0 : (numBones > kMaxBones ? kMaxBones : numBones);
    const u32 bytes = ChrCntl_AnimFrame_PackedSize(bones);
    // Space is reserved before an entry is taken, so entries evicted here are already on the free
    // list for the next step.
    const u32 offset = AllocBufferSpace(bytes);
    AnimFrameListEntry* entry = m_pFreeList;
    m_pFreeList = entry->m_pNext;
    if (m_pFreeList != nullptr) {
        m_pFreeList->m_pPrev = nullptr;
    }
    --m_NumFreeEntries;
    entry->m_pBuffer = m_pCurBuffer + offset;
    entry->m_NumBytes = bytes;
    std::memset(entry->m_pBuffer, 0, bytes);
    entry->m_Key = key;
    entry->m_pNext = nullptr;
    entry->m_pPrev = m_pCurListTail;
    if (m_pCurListTail != nullptr) {
        m_pCurListTail->m_pNext = entry;
    } else {
        m_pCurList = entry;
    }
    m_pCurListTail = entry;
    ++m_NumActiveEntries;
    AddToHashTable(entry);
    *out = reinterpret_cast<ChrCntl_AnimFrame*>(entry->m_pBuffer);
    return false;
}

// Makes a frame unfindable without moving anything. The entry stays on the active list with its
// bytes, since the ring accounting relies on it until the write position gets there.
void AnimFrameCache::ForgetFrame(const AnimFrameKey& key) {
    if (AnimFrameListEntry* entry = FindFrameEntry(key)) {
        RemoveEntryFromHashTable(entry);
        entry->m_Key.m_NumBones = -1;
    }
}

// [SECTION] Skeleton filter cache

SkeletonFilterCache::SkeletonFilterCache(Zeph::Allocator::IAllocator* allocator) : m_pAllocator(allocator) {
    allocator->AddRef();
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "CCT::SkeletonFilterCache");
    m_pCacheBuffer = allocator->Alloc(u32(sizeof(CacheEntry) * kEntries), name);
    if (m_pCacheBuffer != nullptr) {
        m_pCacheEntries = static_cast<CacheEntry*>(m_pCacheBuffer);
        for (u32 i = 0; i < kEntries; ++i) {
            CacheEntry* entry = new (&m_pCacheEntries[i]) CacheEntry{};
            entry->m_SkeletonFilter.Reset(kMaxFilterBones);
        }
    }
}

SkeletonFilterCache::~SkeletonFilterCache() {
    if (m_pCacheBuffer != nullptr) {
        m_pAllocator->Free(m_pCacheBuffer, 0);
    }
    m_pAllocator->Release();
}

// On a hit, copies the stored result into `parms` and returns true. On a miss, it claims a slot,
// stores the ids, bone count and request number, and returns false; counts, flags and filter bits
// in the slot at `index` are left as they were.
bool SkeletonFilterCache::CacheSkeletonFilter(s32 filterID, s32 skeletonID, s32 numSkeletonBones, CacheParms_s& parms,
                                              u32& index) {
    ++m_NumRequests;
    s32 hit = -1;
    s32 freeSlot = -1;
    s32 oldest = -1;
    for (u32 i = 0; i < kEntries; ++i) {
        const CacheEntry& entry = m_pCacheEntries[i];
        // An entry never filled carries ids 0 and 0, which are real ids too: it is never a hit.
        const bool filled = entry.m_NumEvaluated != 0;
        if (filled && entry.m_FilterID == filterID && entry.m_SkeletonID == skeletonID) {
            hit = s32(i);
            // Stopping early is fine, because freeSlot and oldest matter only when the whole table
            // was searched without a hit.
            break;
        }
        if (!filled) {
            if (freeSlot < 0) {
                freeSlot = s32(i);
            }
        } else if (oldest < 0 || entry.m_RequestNumber < m_pCacheEntries[oldest].m_RequestNumber) {
            oldest = s32(i);
        }
    }
    // The counter was already raised, so the first request gets number 0.
    const u32 requestNumber = m_NumRequests - 1;
    if (hit >= 0) {
        ++m_NumCacheHits;
        CacheEntry& entry = m_pCacheEntries[hit];
        *parms.pNumEvaluated = entry.m_NumEvaluated;
        *parms.pNumExtracted = entry.m_NumExtracted;
        parms.pFlags = entry.m_Flags;
        const SkeletonFilter& source = entry.m_SkeletonFilter.m_filter;
        s32 words = source.NumWords();
        // The bound keeps the copy within the caller's fixed word buffer.
        words = words > ChrCntl_AnimFrameSFRef::kWords ? ChrCntl_AnimFrameSFRef::kWords : words;
        for (s32 w = 0; w < words; ++w) {
            parms.pSkeletonFilter->m_buffer[w] = u32{entry.m_SkeletonFilter.m_buffer[w]};
        }
        // Renewing the number on a hit is what makes the eviction least recently used.
        entry.m_RequestNumber = requestNumber;
        index = u32(hit);
        return true;
    }
    ++m_NumCacheMisses;
    // An unfilled slot is preferred. With all slots filled and request numbers 7, 3 and 9, the one
    // holding 3 is replaced.
    const s32 slot = freeSlot >= 0 ? freeSlot : (oldest >= 0 ? oldest : 0);
    CacheEntry& entry = m_pCacheEntries[slot];
    entry.m_FilterID = filterID;
    entry.m_SkeletonID = skeletonID;
    entry.m_NumSkeletonBones = numSkeletonBones;
    entry.m_RequestNumber = requestNumber;
    index = u32(slot);
    return false;
}

}  // namespace Zeph::CCT
