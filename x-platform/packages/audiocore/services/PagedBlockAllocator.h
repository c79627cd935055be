#pragma once
// Pools of fixed-size objects for the audio services' classes: a chain of pages of N objects each, fed by
// the allocator the services bind at start-up, so that resources, emitters and buses made all through a
// run never come from the general heap. The first page is taken at binding and kept until unbinding; a
// trim gives back every later page whose objects are all free. Main thread only.
#include <cstddef>
#include <cstdint>

#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "platform/types.h"

namespace audio {

template <typename T, u32 N>
class CPagedBlockAllocator {
public:
    static_assert(N > 0);
    static_assert(sizeof(T) >= sizeof(void*), "a free block holds the free list's link");
    // A page: the link to the next page, then N blocks aligned to the type.
    static constexpr std::size_t kLinkBytes = (sizeof(void*) + alignof(T) - 1) / alignof(T) * alignof(T);
    static constexpr std::size_t kPageBytes = kLinkBytes + N * sizeof(T);

    CPagedBlockAllocator() = default;
    CPagedBlockAllocator(const CPagedBlockAllocator&) = delete;
    CPagedBlockAllocator& operator=(const CPagedBlockAllocator&) = delete;
    // A pool still bound at exit keeps its pages: they go with the process, and the allocator they came
    // from may already be gone.
    ~CPagedBlockAllocator() = default;

    // Acts only from unbound to bound (one page taken at once) and back (every page given back, live
    // objects or not); a second allocator for a bound pool changes nothing.
    void SetClassAllocator(Zeph::Allocator::IAllocator* allocator) {
        if (mpAllocator == nullptr && allocator != nullptr) {
            mpAllocator = allocator;
            AddPage();
        } else if (mpAllocator != nullptr && allocator == nullptr) {
            while (mpPages != nullptr) {
                Page* next = mpPages->next;
                mpAllocator->Free(mpPages, static_cast<u32>(kPageBytes));
                mpPages = next;
            }
            mFreeList = nullptr;
            mpAllocator = nullptr;
        }
    }

    // Null for a size other than the type's, or when no block can be had.
    void* Alloc(std::size_t size) {
        if (mFreeList == nullptr && mpAllocator != nullptr) AddPage();
        if (size != sizeof(T) || mFreeList == nullptr) return nullptr;
        Block* block = mFreeList;
        mFreeList = block->next;
        return block;
    }

    void Free(void* p) {
        if (p == nullptr) return;
        auto* block = static_cast<Block*>(p);
        block->next = mFreeList;
        mFreeList = block;
    }

    // Gives back every page but the first whose blocks are all free.
    void TrimAllocatorPages() {
        for (Page** link = &mpPages; *link != nullptr;) {
            Page* page = *link;
            if (page->next == nullptr || FreeBlocksIn(page) != N) {
                link = &page->next;
                continue;
            }
            for (Block** free = &mFreeList; *free != nullptr;) {
                if (InPage(page, *free)) {
                    *free = (*free)->next;
                } else {
                    free = &(*free)->next;
                }
            }
            *link = page->next;
            mpAllocator->Free(page, static_cast<u32>(kPageBytes));
        }
    }

    bool IsBound() const { return mpAllocator != nullptr; }
    u32 PageCount() const {
        u32 count = 0;
        for (const Page* page = mpPages; page != nullptr; page = page->next) ++count;
        return count;
    }
    // Objects alive in the pool's pages.
    u32 InUse() const {
        u32 free = 0;
        for (const Block* block = mFreeList; block != nullptr; block = block->next) ++free;
        return PageCount() * N - free;
    }

private:
    struct Block {
        Block* next;
    };
    struct Page {
        Page* next;
    };

    static std::uintptr_t First(const Page* page) { return reinterpret_cast<std::uintptr_t>(page) + kLinkBytes; }
    static bool InPage(const Page* page, const Block* block) {
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        return at >= First(page) && at < First(page) + N * sizeof(T);
    }
    u32 FreeBlocksIn(const Page* page) const {
        u32 count = 0;
        for (const Block* block = mFreeList; block != nullptr; block = block->next) count += InPage(page, block) ? 1 : 0;
        return count;
    }
    void AddPage() {
        void* memory = mpAllocator->Alloc(static_cast<u32>(kPageBytes),
                                          Zeph::TagValuePair(Zeph::kTagAllocationName, "Audio::CPagedBlockAllocator::AddPage::PageBlock"));
        if (memory == nullptr) return;
        auto* page = static_cast<Page*>(memory);
        page->next = mpPages;
        mpPages = page;
        // Blocks addressed from the page's own pointer (GCC 12 at -O3 loses an integer address's origin).
        auto* bytes = static_cast<unsigned char*>(memory);
        for (u32 i = 0; i < N; ++i) Free(bytes + kLinkBytes + i * sizeof(T));
    }

    Block* mFreeList = nullptr;
    Zeph::Allocator::IAllocator* mpAllocator = nullptr;
    Page* mpPages = nullptr;
};

// The mix-in that gives a class its own pool: `new` takes a block from it (null when none can be had),
// `delete` gives the block back to it, never to the allocator.
template <typename T, u32 N>
class FixedAllocation {
public:
    static CPagedBlockAllocator<T, N>& GetAllocator() {
        static CPagedBlockAllocator<T, N> pool;
        return pool;
    }
    static void SetClassAllocator(Zeph::Allocator::IAllocator* allocator) { GetAllocator().SetClassAllocator(allocator); }
    static void TrimAllocatorPages() { GetAllocator().TrimAllocatorPages(); }
    static void* operator new(std::size_t size) noexcept { return GetAllocator().Alloc(size); }
    static void operator delete(void* p) noexcept { GetAllocator().Free(p); }
};

}  // namespace audio
