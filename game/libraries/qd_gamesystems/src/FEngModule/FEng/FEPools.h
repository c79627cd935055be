#pragma once
// Fixed-size record pools (scripts, key nodes, responses) and the exact-size slot pool of object data
// blocks, so that loading and cloning do not call the allocator per record.
#include <cstdint>
#include <new>

#include "FEngModule/FEng/FEList.h"

// Blocks of N records of T (T derives from FEMinNode); a block is freed when its last record goes.
// The pooled class routes its operator new/delete here.
template <typename T, u32 N>
class ObjectPool {
public:
    struct Block : FEMinNode {
        alignas(T) unsigned char records[N][sizeof(T)];
        FEMinList freeList;
        u32 used = 0;

        bool Owns(const void* p) const {
            const auto at = reinterpret_cast<std::uintptr_t>(p);
            const auto start = reinterpret_cast<std::uintptr_t>(records);
            return at >= start && at < start + sizeof(records);
        }
    };

    constexpr ObjectPool() = default;

    void* Alloc() {
        Block* block = nullptr;
        for (FEMinNode* n = mBlocks.head; n != nullptr; n = n->next) {
            if (static_cast<Block*>(n)->freeList.head != nullptr) {
                block = static_cast<Block*>(n);
                break;
            }
        }
        if (block == nullptr) {
            void* memory = FEngMalloc(sizeof(Block));
            if (memory == nullptr) {
                return nullptr;
            }
            block = ::new (memory) Block;
            for (u32 i = 0; i < N; ++i) {
                block->freeList.AddTail(::new (block->records[i]) FEMinNode);
            }
            mBlocks.AddNode(nullptr, block);
        }
        ++block->used;
        return block->freeList.RemHead();
    }

    // Called after the record's destructor ran; a record of no block is ignored.
    void Free(void* record) {
        if (record == nullptr) {
            return;
        }
        for (FEMinNode* n = mBlocks.head; n != nullptr; n = n->next) {
            auto* block = static_cast<Block*>(n);
            if (!block->Owns(record)) {
                continue;
            }
            block->freeList.AddTail(::new (record) FEMinNode);
            if (--block->used == 0) {
                mBlocks.RemNode(block);
                block->~Block();
                FEngFree(block);
            }
            return;
        }
    }

    u32 GetNumBlocks() const { return mBlocks.numElements; }

private:
    FEMinList mBlocks;
};

// One block of 32 equal slots; bit i of Bitmap (byte i / 8, bit i % 8) marks slot i used.
struct FESlotNode : FEMinNode {
    u16 SlotSize = 0;
    u16 Used = 0;
    u8 Bitmap[4] = {0, 0, 0, 0};
    unsigned char* pBlock = nullptr;
};

struct FESlotPool : FEMinNode {
    FEMinList Slots;
    u32 SlotSize = 0;
};

class FEMultiPool {
public:
    static constexpr u32 kSlotsPerNode = 32;

    constexpr FEMultiPool() = default;
    FEMultiPool(const FEMultiPool&) = delete;
    FEMultiPool& operator=(const FEMultiPool&) = delete;
    ~FEMultiPool() { FreeAll(); }

    // Null for size 0 (and sizes a slot node cannot describe).
    void* Alloc(u32 size);
    void Free(void* pointer);
    void FreeAll();

    const FEMinList& GetPools() const { return mPools; }
    FESlotPool* FindPool(u32 size) const;

private:
    FEMinList mPools;
};

// The pool of object data blocks; it lives for the whole run (never destroyed at exit, when the
// engine's allocator may already be gone).
extern FEMultiPool& ObjDataPool;
