#pragma once
// A heap over the host's allocator for tests of code that takes an allocator: it counts live blocks,
// remembers the last name it was given, honours an alignment option, and fails every request once its
// budget of allocations is spent.
// Header only: the test target brings the allocator interface (package Allocator).
#include <cstdlib>
#include <string>

#include "Allocator/ITaggedAllocator.h"

namespace Testing {

class BudgetAllocator final : public Zeph::Allocator::ITaggedAllocator {
public:
    static constexpr int kUnlimited = -1;

    explicit BudgetAllocator(int budget = kUnlimited) : budget(budget) {}

    void* Alloc(u32 size, const char* name, u32 flags) override { return Alloc(size, name, flags, 16, 0); }
    void* Alloc(u32 size, const char* name, u32, u32 alignment, u32) override {
        if (budget == 0) {
            return nullptr;
        }
        if (budget > 0) {
            --budget;
        }
        lastName = name != nullptr ? name : "";
        ++live;
        const std::size_t align = alignment < 16 ? 16 : alignment;
        return std::aligned_alloc(align, (size + align - 1) / align * align);
    }
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
        const Zeph::TagValuePair* name = Zeph::FindTag(options, Zeph::kTagAllocationName);
        const Zeph::TagValuePair* alignment = Zeph::FindTag(options, Zeph::kTagAlignment);
        return Alloc(size, name != nullptr ? name->GetString() : nullptr, 0,
                     alignment != nullptr ? alignment->GetUInt() : 16, 0);
    }
    void Free(void* block, u32) override {
        if (block != nullptr) {
            --live;
            ++freed;
            std::free(block);
        }
    }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }

    int budget;  // allocations left; kUnlimited for no limit
    int live = 0;
    int freed = 0;
    std::string lastName;
};

}  // namespace Testing
