/*
 * Sets up and holds the runtime's global state. Initialise first creates the heap and makes it the
 * character allocator, then builds the filter cache and the frame cache from that allocator, so
 * the order of these steps matters. The pool of transition blocks is shared by all characters and
 * follows whichever allocator was set last. Failures are traced and reported through the return
 * value, while whatever was already built stays in place.
 */
#include "kettra_rt_cct/CCTRuntime.h"

#include "Common/PlatformTrace.h"
#include "Kettra/Common/DefaultIAllocator.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"

namespace Zeph::CCT {

Morwel::LocalAllocator* g_pCCTAllocator = nullptr;
EventHandlerFunc g_evHandler = nullptr;
u8 gSkeletonDecompressionFlags[kMaxBones] = {};

namespace {

constexpr s32 kHeapAlignment = 4;
constexpr u32 kTransitionBlocksPerPoolBlock = 32;
const char* const kPoolOptionName = "MEMPOOLSIZED::NULLALLOCTVP";

Zeph::Allocator::IAllocator* s_characterAllocator = nullptr;

// Being constexpr, this lets s_AnimFrame be initialised at compile time, so other static
// initialisers can already read it. ResetForTests uses it again to restore the same frame.
constexpr ChrCntl_AnimFrame IdentityFrame() {
    ChrCntl_AnimFrame frame{};
    frame.gameMovement = kChrCntlIdentityTransform;
    for (ChrCntl_Transform& bone : frame.transform) {
        bone = kChrCntlIdentityTransform;
    }
    frame.absoluteGM = kChrCntlIdentityTransform;
    return frame;
}

}  // namespace

constinit ChrCntl_AnimFrame s_AnimFrame = IdentityFrame();

MemPool<ChrCntl_RegTransitionBlock>& TransitionBlockPool() {
    // Built on the first call, which avoids depending on static initialisation order. It starts on
    // the default allocator until Character_SetAllocator replaces it.
    static MemPool<ChrCntl_RegTransitionBlock> pool(
        kTransitionBlocksPerPoolBlock, "ChrCntl_RegTransitionBlock", 0, alignof(ChrCntl_RegTransitionBlock),
        Kettra::Common::DefaultIAllocator::GetSingletonPtr(), Zeph::TagValuePair(Zeph::kTagAllocationName, kPoolOptionName));
    return pool;
}

// Two references are taken on the new allocator, one for s_characterAllocator and one for the
// pool, and each holder's old reference is released separately. A null allocator is accepted and
// leaves both without one.
void Character_SetAllocator(Zeph::Allocator::IAllocator* allocator) {
    if (s_characterAllocator != nullptr) {
        s_characterAllocator->Release();
    }
    s_characterAllocator = allocator;
    if (allocator != nullptr) {
        allocator->AddRef();
    }
    MemPoolSized& pool = TransitionBlockPool();
    if (Zeph::Allocator::IAllocator* old = pool.m_AllocatorParms.GetAllocator()) {
        old->Release();
    }
    if (allocator != nullptr) {
        allocator->AddRef();
    }
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, kPoolOptionName);
    pool.m_AllocatorParms = Kettra::Common::TVPContainer(Kettra::Common::TVPContainer::AddTVP(name, allocator), allocator);
}

Zeph::Allocator::IAllocator* Character_GetAllocator() { return s_characterAllocator; }

Zeph::Allocator::IAllocator* GetInstVarsAllocator() { return s_characterAllocator; }

// Each object is built only if it does not exist yet, so a repeat call after success just installs
// the new handler. The handler is stored even when the result is false.
bool Initialise(EventHandlerFunc handler) {
    bool complete = true;
    if (g_pCCTAllocator == nullptr) {
        g_pCCTAllocator = new ("Zeph::CCT::Initialise") Morwel::LocalAllocator(
            kCCTHeapBytes, "CCTHeap", 0, kHeapAlignment, 0, 0, Morwel::GlobalAllocator::GetSingleton());
        // The allocator object can exist without its underlying heap, so both are checked before
        // anything is allowed to use it.
        if (g_pCCTAllocator != nullptr && g_pCCTAllocator->GetGeneralAllocator() != nullptr) {
            Character_SetAllocator(g_pCCTAllocator);
        } else {
            PlatformTrace("Zeph::CCT::Initialise - ERROR no memory for CCTHeap\n");
            complete = false;
        }
    }
    Zeph::Allocator::IAllocator* allocator = Character_GetAllocator();
    if (allocator != nullptr && SkeletonFilterCache::GetSingletonPtr() == nullptr) {
        auto* cache = new ("CCT::Initalise::SkeletonFilterCache") SkeletonFilterCache(allocator);
        if (cache == nullptr || !cache->IsValid()) {
            PlatformTrace("Zeph::CCT::Initialise - ERROR no memory for the skeleton filter cache\n");
            complete = false;
        }
    }
    if (allocator != nullptr && AnimFrameCache::GetSingletonPtr() == nullptr) {
        auto* cache = new ("CCT::Initialise::AnimFrameCache")
            AnimFrameCache(allocator, kFrameCacheEntries, kFrameCacheRingBytes, kBlendStackFrames);
        if (cache == nullptr || !cache->IsValid() || ChrCntl_AnimFrame_GetBlendStack() == nullptr) {
            PlatformTrace("Zeph::CCT::Initialise - ERROR no memory for the frame cache\n");
            complete = false;
        }
    }
    g_evHandler = handler;
    return complete && allocator != nullptr;
}

// Forgets all state without freeing or releasing it, so the memory behind these pointers must be
// discarded by other means. The next Initialise then builds everything anew.
void ResetForTests() {
    g_pCCTAllocator = nullptr;
    g_evHandler = nullptr;
    s_characterAllocator = nullptr;
    AnimFrameCache::s_pSingleton = nullptr;
    SkeletonFilterCache::s_pSingleton = nullptr;
    ChrCntl_AnimFrame_ForgetBlendStack();
    ForgetRegistrationsForTests();
    MemPoolSized& pool = TransitionBlockPool();
    pool.m_pFirstBlock = nullptr;
    pool.m_pFirstAvailableEntry = nullptr;
    pool.m_nFreeEntries = 0;
    pool.m_nAllocedEntries = 0;
    pool.m_nEntries = 0;
    pool.m_nBlocks = 0;
    Zeph::Allocator::IAllocator* fallback = Kettra::Common::DefaultIAllocator::GetSingletonPtr();
    // The pool keeps its option tags and goes back to the default allocator, as the forgotten heap
    // can no longer serve it.
    pool.m_AllocatorParms = Kettra::Common::TVPContainer(pool.m_AllocatorParms.m_pTVP, fallback);
    s_AnimFrame = IdentityFrame();
}

}  // namespace Zeph::CCT
