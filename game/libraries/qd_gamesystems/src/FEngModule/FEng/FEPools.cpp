/*
 * Hands out object data blocks from groups of equal slots, one group for each exact byte size.
 * Alloc picks the group through FindPool, then a node of 32 slots with room, and makes whichever
 * of the two is missing. Free is given only an address, so it searches the nodes' address ranges
 * for the owner; a node goes when its last slot is returned, and its group goes with its last
 * node.
 */
#include "FEngModule/FEng/FEPools.h"

namespace {

// A union does not destroy its members by itself, so the empty destructor keeps ~FEMultiPool, and
// with it FreeAll, from running at exit.
union DataPoolStorage {
    constexpr DataPoolStorage() : pool() {}
    ~DataPoolStorage() {}
    FEMultiPool pool;
};
constinit DataPoolStorage gDataPoolStorage;

}  // namespace

FEMultiPool& ObjDataPool = gDataPoolStorage.pool;

FESlotPool* FEMultiPool::FindPool(u32 size) const {
    for (FEMinNode* n = mPools.head; n != nullptr; n = n->next) {
        if (static_cast<FESlotPool*>(n)->SlotSize == size) {
            return static_cast<FESlotPool*>(n);
        }
    }
    return nullptr;
}

void* FEMultiPool::Alloc(u32 size) {
    // Slot nodes store the size in a u16, so 0xFFFF is the largest size that fits.
    if (size == 0 || size > 0xFFFFu) {
        return nullptr;
    }
    FESlotPool* pool = FindPool(size);
    if (pool == nullptr) {
        pool = new FESlotPool;
        if (pool == nullptr) {
            return nullptr;
        }
        pool->SlotSize = size;
        mPools.AddNode(nullptr, pool);
    }
    FESlotNode* slots = nullptr;
    for (FEMinNode* n = pool->Slots.head; n != nullptr; n = n->next) {
        if (static_cast<FESlotNode*>(n)->Used < kSlotsPerNode) {
            slots = static_cast<FESlotNode*>(n);
            break;
        }
    }
    if (slots == nullptr) {
        slots = new FESlotNode;
        if (slots == nullptr) {
            return nullptr;
        }
        slots->pBlock = static_cast<unsigned char*>(FEngMalloc(static_cast<std::size_t>(kSlotsPerNode) * size));
        if (slots->pBlock == nullptr) {
            delete slots;
            return nullptr;
        }
        slots->SlotSize = static_cast<u16>(size);
        pool->Slots.AddNode(nullptr, slots);
    }
    // Used below 32 guarantees a clear bit, so neither scan can run past the bitmap. Slot 10 is
    // byte 1, bit 2; with 68-byte slots it starts at offset 680.
    u32 byte = 0;
    while (slots->Bitmap[byte] == 0xFF) {
        ++byte;
    }
    u32 bit = 0;
    while ((slots->Bitmap[byte] & (1u << bit)) != 0) {
        ++bit;
    }
    slots->Bitmap[byte] = static_cast<u8>(slots->Bitmap[byte] | (1u << bit));
    ++slots->Used;
    return slots->pBlock + static_cast<std::size_t>(size) * (byte * 8 + bit);
}

void FEMultiPool::Free(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    const auto p = reinterpret_cast<std::uintptr_t>(pointer);
    for (FEMinNode* pn = mPools.head; pn != nullptr; pn = pn->next) {
        auto* pool = static_cast<FESlotPool*>(pn);
        for (FEMinNode* sn = pool->Slots.head; sn != nullptr; sn = sn->next) {
            auto* slots = static_cast<FESlotNode*>(sn);
            const std::size_t span = static_cast<std::size_t>(kSlotsPerNode) * slots->SlotSize;
            const auto start = reinterpret_cast<std::uintptr_t>(slots->pBlock);
            if (p < start || p >= start + span) {
                continue;
            }
            const u32 index = static_cast<u32>((p - start) / slots->SlotSize);
            slots->Bitmap[index / 8] = static_cast<u8>(slots->Bitmap[index / 8] & ~(1u << (index % 8)));
            if (--slots->Used == 0) {
                // Unlink before deleting, because the list links live inside the node.
                pool->Slots.RemNode(slots);
                FEngFree(slots->pBlock);
                delete slots;
                if (pool->Slots.head == nullptr) {
                    mPools.RemNode(pool);
                    delete pool;
                }
            }
            return;
        }
    }
}

// Frees the memory of slots still in use too, so pointers handed out earlier are dead afterwards;
// no destructor runs for what they held.
void FEMultiPool::FreeAll() {
    while (FEMinNode* pn = mPools.RemHead()) {
        auto* pool = static_cast<FESlotPool*>(pn);
        while (FEMinNode* sn = pool->Slots.RemHead()) {
            auto* slots = static_cast<FESlotNode*>(sn);
            FEngFree(slots->pBlock);
            delete slots;
        }
        delete pool;
    }
}
