/*
 * Serves fixed-size slots, and runs of neighbouring slots, out of one block, with a bitmap for use
 * and a count array that holds each run's length at its first slot. Init sets up both tables; the
 * Alloc forms lead to MultiSlotAlloc, which takes the lowest free place that fits and otherwise
 * turns to FromHeap. Free picks pool or backing heap by address, then one slot or a run by the
 * stored count. ReleaseTables keeps the backing heap pointer, so heap blocks handed out earlier
 * can still be freed.
 */
#include "Memory/cSlotAllocator.h"

#include <cstdint>
#include <cstring>

#include "Allocator/TagValuePair.h"

namespace {

// One option list naming the owner method, source file and line, with optional allocation flags.
void* Tagged(Zeph::Allocator::ITaggedAllocator* allocator, u32 size, const char* owner, int line, u32 flags) {
    if (allocator == nullptr) {
        return nullptr;
    }
    Zeph::TagValuePair name(Zeph::kTagAllocationName, static_cast<const void*>(owner));
    Zeph::TagValuePair file(Zeph::kTagSourceFile, static_cast<const void*>(__FILE__));
    Zeph::TagValuePair where(Zeph::kTagSourceLine, static_cast<s32>(line));
    Zeph::TagValuePair options(Zeph::kTagAllocationFlags, flags);
    // The list is linked through locals, so it is valid only until this function returns. The
    // flags entry joins the chain only when there are flags to pass.
    name.mNext = &file;
    file.mNext = &where;
    if (flags != 0) {
        where.mNext = &options;
    }
    return allocator->Alloc(size, name);
}

}  // namespace

bool cSlotAllocator::Init(const char* name, u32 slotSize, u32 numSlots, Zeph::Allocator::ITaggedAllocator* allocator,
                          eSlotFullBehaviour behaviour) {
    return Init(name, slotSize, numSlots, nullptr, allocator, behaviour);
}

bool cSlotAllocator::Init(const char* name, u32 slotSize, u32 numSlots, void* memory,
                          Zeph::Allocator::ITaggedAllocator* allocator, eSlotFullBehaviour behaviour) {
    mName = name;
    mpAllocator = allocator;
    mOwnsSlotBase = false;
    mSlotFullBehaviour = behaviour;
    mSlotSize = slotSize;
    mNumSlots = numSlots;
    // Rounded up to whole 32-bit words: 40 slots give (40 + 31) / 32 = 2 words, the second used
    // only in its low 8 bits.
    mSlotChunks = (numSlots + 31) / 32;
    mSlotUsedCount = 0;
    mAllocCount = 0;
    const u64 poolBytes = static_cast<u64>(slotSize) * numSlots;
    // The product is formed in 64 bits because it could wrap: 0x20000 bytes times 0x8000 slots is
    // 2^32, which 32 bits would hold as 0. The slot limit keeps every run length within the 16-bit
    // counts.
    if (slotSize == 0 || poolBytes > 0xFFFFFFFFu || numSlots > 0xFFFF) {
        mpSlotBase = nullptr;
        mpSlotBits = nullptr;
        mpSlotMultiCount = nullptr;
        mNumSlots = 0;
        mSlotChunks = 0;
        return false;
    }
    mpSlotBase = static_cast<u8*>(memory != nullptr ? memory
                                                    : Tagged(allocator, static_cast<u32>(poolBytes), "cSlotAllocator::Init",
                                                             __LINE__, 0));
    mpSlotMultiCount = static_cast<u16*>(Tagged(allocator, numSlots * 2, "cSlotAllocator::Init", __LINE__, 0));
    mpSlotBits = static_cast<u32*>(Tagged(allocator, mSlotChunks * 4, "cSlotAllocator::Init", __LINE__, 4));
    if (mpSlotBase == nullptr || mpSlotMultiCount == nullptr || mpSlotBits == nullptr) {
        // Without its tables the pool hands out nothing of its own; what it did get goes back.
        if (allocator != nullptr) {
            allocator->Free(mpSlotBits, 0);
            allocator->Free(mpSlotMultiCount, 0);
            if (memory == nullptr) {
                allocator->Free(mpSlotBase, 0);
            }
        }
        mpSlotBase = nullptr;
        mpSlotBits = nullptr;
        mpSlotMultiCount = nullptr;
        mNumSlots = 0;
        mSlotChunks = 0;
        return false;
    }
    // Set only once everything has succeeded, so ReleaseTables never hands a caller's own memory
    // to the allocator.
    mOwnsSlotBase = memory == nullptr;
    std::memset(mpSlotBits, 0, mSlotChunks * 4);
    std::memset(mpSlotMultiCount, 0, numSlots * 2);
    return true;
}

void cSlotAllocator::ReleaseTables() {
    if (mpAllocator != nullptr) {
        mpAllocator->Free(mpSlotBits, 0);
        if (mOwnsSlotBase) {
            mpAllocator->Free(mpSlotBase, 0);
        }
        mpAllocator->Free(mpSlotMultiCount, 0);
    }
    mOwnsSlotBase = false;
    mpSlotBits = nullptr;
    mpSlotBase = nullptr;
    mpSlotMultiCount = nullptr;
    mNumSlots = 0;
    mSlotChunks = 0;
    mSlotUsedCount = 0;
}

void cSlotAllocator::ForgetForTests() {
    // Cleared first, so that ReleaseTables skips its Free calls and only resets the fields.
    mpAllocator = nullptr;
    ReleaseTables();
    mName = nullptr;
    mAllocCount = 0;
    mSlotSize = 0;
    mSlotFullBehaviour = SFB_FAIL;
}

void* cSlotAllocator::Alloc(u32 size, const char*, u32) { return MultiSlotAlloc(size); }

void* cSlotAllocator::Alloc(u32 size, const char*, u32, u32, u32) { return MultiSlotAlloc(size); }

void* cSlotAllocator::Alloc(u32 size, const Zeph::TagValuePair&) { return MultiSlotAlloc(size); }

void cSlotAllocator::Mark(u32 slot, bool used) {
    // Slot 37 is word 37 >> 5 = 1, bit 37 & 31 = 5.
    if (used) {
        mpSlotBits[slot >> 5] |= 1u << (slot & 31);
    } else {
        mpSlotBits[slot >> 5] &= ~(1u << (slot & 31));
    }
}

void* cSlotAllocator::FromHeap(u32 size, const char* owner, int line) {
    if (mSlotFullBehaviour != SFB_HEAPALLOC) {
        return nullptr;
    }
    void* block = Tagged(mpAllocator, size, owner, line, 0);
    // Only a successful heap block is counted; Free takes one off for each block outside the pool.
    if (block != nullptr) {
        ++mAllocCount;
    }
    return block;
}

void* cSlotAllocator::SlotAlloc() {
    for (u32 word = 0; word < mSlotChunks; ++word) {
        const u32 bits = mpSlotBits[word];
        // A full word is skipped whole, which also guarantees that the bit search below stops
        // before bit 32.
        if (bits == 0xFFFFFFFFu) {
            continue;
        }
        u32 bit = 0;
        while ((bits & (1u << bit)) != 0) {
            ++bit;
        }
        const u32 slot = word * 32 + bit;
        // The last word can have bits past the final slot, and these stay clear. With 40 slots all
        // in use, the search finds bit 8 of word 1, slot 40, which must not be handed out.
        if (slot >= mNumSlots) {
            continue;
        }
        Mark(slot, true);
        mpSlotMultiCount[slot] = 1;
        ++mSlotUsedCount;
        return mpSlotBase + static_cast<std::size_t>(slot) * mSlotSize;
    }
    return FromHeap(mSlotSize, "cSlotAllocator::SlotAlloc", __LINE__);
}

void* cSlotAllocator::MultiSlotAlloc(u32 size) {
    // Without a slot size the division below would divide by zero, so such a pool can only pass
    // the request on.
    if (mSlotSize == 0) {
        return FromHeap(size, "cSlotAllocator::MultiSlotAlloc", __LINE__);
    }
    // Rounds up to whole slots: 100 bytes in 48-byte slots give (100 + 47) / 48 = 3. The 64-bit
    // sum keeps a size near the 32-bit limit from wrapping to a small count.
    const u64 count = (static_cast<u64>(size) + mSlotSize - 1) / mSlotSize;
    if (count <= 1) {
        return SlotAlloc();
    }
    if (count <= mNumSlots) {
        const u32 n = static_cast<u32>(count);
        u32 run = 0;
        for (u32 slot = 0; slot < mNumSlots; ++slot) {
            // Counts free slots in a row and starts again at each used one. With slots 0, 1 and 3
            // in use and n = 3, the run reaches 3 at slot 6, so first is 4.
            run = IsUsed(slot) ? 0 : run + 1;
            if (run == n) {
                const u32 first = slot + 1 - n;
                for (u32 s = first; s <= slot; ++s) {
                    Mark(s, true);
                }
                // Only the first slot records the length, so a run must be freed by the address
                // returned here.
                mpSlotMultiCount[first] = static_cast<u16>(n);
                mSlotUsedCount += static_cast<s32>(n);
                return mpSlotBase + static_cast<std::size_t>(first) * mSlotSize;
            }
        }
    }
    return FromHeap(size, "cSlotAllocator::MultiSlotAlloc", __LINE__);
}

bool cSlotAllocator::Owns(const void* block) const {
    if (mpSlotBase == nullptr || mSlotSize == 0) {
        return false;
    }
    // Unsigned: a block below the pool wraps to an index far past the last slot.
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(mpSlotBase);
    return offset / mSlotSize < mNumSlots;
}

void cSlotAllocator::Free(void* block, u32 size) {
    if (block == nullptr) {
        return;
    }
    if (Owns(block)) {
        const u32 index = static_cast<u32>(
            (reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(mpSlotBase)) / mSlotSize);
        // The count left by the allocation decides: SlotAlloc stored 1, MultiSlotAlloc stored the
        // run length.
        if (mpSlotMultiCount[index] > 1) {
            MultiSlotDeAlloc(index);
        } else {
            SlotDeAlloc(index);
        }
        return;
    }
    --mAllocCount;
    if (mpAllocator != nullptr) {
        mpAllocator->Free(block, size);
    }
}

void cSlotAllocator::SlotDeAlloc(u32 index) {
    if (index >= mNumSlots) {
        return;
    }
    --mSlotUsedCount;
    Mark(index, false);
}

void cSlotAllocator::MultiSlotDeAlloc(u32 index) {
    if (index >= mNumSlots) {
        return;
    }
    const u32 count = mpSlotMultiCount[index];
    mSlotUsedCount -= static_cast<s32>(count);
    for (u32 s = index; s < index + count && s < mNumSlots; ++s) {
        Mark(s, false);
    }
}
