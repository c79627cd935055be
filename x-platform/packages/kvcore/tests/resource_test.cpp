// Descriptors, resources, the allocator interface's routing, creators and shared handles.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kv/core/resource/Creator.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "kv/core/resource/SharedResource.h"

namespace {

using kv::Resource;
using kv::ResourceDescriptor;

// Serves entry 0 from a small arena and records every call; can be told to refuse the next requests.
class RecordingAllocator final : public kv::IResourceAllocator {
public:
    Resource DoAllocate(const ResourceDescriptor& descriptor, const char*) override {
        allocations.push_back(descriptor);
        Resource resource;
        // A refused request has already been recorded above, so tests see it in allocations
        // although it gets only null entries.
        if (refuse > 0) {
            --refuse;
            return resource;
        }
        const kv::BaseResourceDescriptor& entry = descriptor.GetMemoryResourceDescriptor();
        if (entry.GetSize() != 0) {
            // Rounding the offset aligns the address too, up to 64, because the arena itself is
            // 64-aligned. After 40 bytes, a request for 8 at alignment 64 moves the offset from 40
            // to 64 and leaves it at 72. Space is not reused, so one test's requests must fit in
            // 1024 bytes together.
            used = kv::SizeAlign(used, entry.GetAlignment());
            resource.m_baseResources[0] = arena + used;
            used += entry.GetSize();
        }
        return resource;
    }
    // Only records the call. The memory stays in the arena, so a freed address can still be
    // compared. The log shares one string with Widget::Release, which shows the order of the two.
    void DoFree(const Resource& resource) override {
        frees.push_back(resource);
        log += "free;";
    }

    alignas(64) unsigned char arena[1024] = {};
    u32 used = 0;
    u32 refuse = 0;
    std::vector<ResourceDescriptor> allocations;
    std::vector<Resource> frees;
    std::string log;
};

// Resource has no comparison of its own, so all four pointers are compared here.
bool SameResource(const Resource& a, const Resource& b) {
    for (u32 i = 0; i < kv::kNumMemoryKinds; ++i) {
        if (a.m_baseResources[i] != b.m_baseResources[i]) {
            return false;
        }
    }
    return true;
}

TEST(ResourceDescriptor, SizeAlignAndTheSumRoundToTheAddedAlignment) {
    EXPECT_EQ(kv::SizeAlign(13, 8), 16u);
    EXPECT_EQ(kv::SizeAlign(13, 1), 13u);
    EXPECT_EQ(kv::SizeAlign(13, 0), 13u);
    EXPECT_EQ(kv::SizeAlign(16, 16), 16u);

    ResourceDescriptor sum(13, 4);
    // 13 is rounded up to 16 for the added alignment, then 8 is added, giving 24; the larger
    // alignment, 16, is kept.
    sum += ResourceDescriptor(8, 16);
    EXPECT_EQ(sum.GetMemoryResourceDescriptor(), kv::BaseResourceDescriptor(24, 16));
    // Alignment 1 needs no padding, so 24 + 3 = 27, and the smaller alignment does not lower the
    // 16.
    sum += ResourceDescriptor(3, 1);
    EXPECT_EQ(sum.GetMemoryResourceDescriptor(), kv::BaseResourceDescriptor(27, 16));
    // The unused kinds stay size 0, alignment 1.
    EXPECT_EQ(sum.m_baseResourceDescriptors[2], kv::BaseResourceDescriptor());

    unsigned char block[64];
    Resource walk(block);
    // Null entries are skipped, so an unused kind stays null instead of turning into a small
    // offset.
    walk += ResourceDescriptor(24, 16);
    EXPECT_EQ(walk.m_baseResources[0], block + 24);
    EXPECT_EQ(walk.m_baseResources[1], nullptr);
    // (13 + 7) / 8 * 8 is 16; the pointers are only compared, not read.
    EXPECT_EQ(kv::MemAlign(reinterpret_cast<void*>(uintptr_t{13}), 8), reinterpret_cast<void*>(uintptr_t{16}));
}

TEST(IResourceAllocator, CoreCallsGoThroughDoAllocateAndDoFree) {
    RecordingAllocator allocator;
    void* plain = allocator.Alloc(40, "plain", 7);
    // The 0 and the 12 do not reach the descriptor; only the size and the alignment 64 do.
    void* aligned = allocator.Alloc(8, "aligned", 0, 64, 12);
    ASSERT_EQ(allocator.allocations.size(), 2u);
    EXPECT_EQ(allocator.allocations[0], ResourceDescriptor(40, 1));
    EXPECT_EQ(allocator.allocations[1], ResourceDescriptor(8, 64));
    EXPECT_EQ(plain, allocator.arena);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);

    // The wrong size, 999, shows that Free passes on the pointer alone.
    allocator.Free(plain, 999);
    ASSERT_EQ(allocator.frees.size(), 1u);
    EXPECT_TRUE(SameResource(allocator.frees[0], Resource(plain)));
}

TEST(IResourceAllocator, DisposableReleaseTakesEntriesOneAndThree) {
    RecordingAllocator allocator;
    // The slots only lend four distinct addresses; their values are not read.
    int slots[4];
    Resource resource;
    for (u32 i = 0; i < 4; ++i) {
        resource.m_baseResources[i] = &slots[i];
    }
    allocator.DoFreeDisposable(resource);
    ASSERT_EQ(allocator.frees.size(), 1u);
    const Resource& freed = allocator.frees[0];
    EXPECT_EQ(freed.m_baseResources[0], nullptr);
    EXPECT_EQ(freed.m_baseResources[1], &slots[1]);
    EXPECT_EQ(freed.m_baseResources[2], nullptr);
    EXPECT_EQ(freed.m_baseResources[3], &slots[3]);
    // The caller keeps entries 0 and 2 and still has to free them; the two that were released are
    // null.
    EXPECT_EQ(resource.m_baseResources[0], &slots[0]);
    EXPECT_EQ(resource.m_baseResources[1], nullptr);
    EXPECT_EQ(resource.m_baseResources[2], &slots[2]);
    EXPECT_EQ(resource.m_baseResources[3], nullptr);
}

// A creatable class whose Initialize refuses a negative value and null memory; Release is logged.
struct Widget {
    // The argument is ignored because the size does not depend on the value.
    static ResourceDescriptor GetResourceDescriptor(int) { return ResourceDescriptor(sizeof(Widget), alignof(Widget)); }
    static Widget* Initialize(const Resource& resource, int value) {
        if (resource.m_baseResources[0] == nullptr || value < 0) {
            return nullptr;
        }
        // The log starts null, so Release stays silent until a test sets it.
        return new (resource.m_baseResources[0]) Widget{value, nullptr};
    }
    // Neither destroys the object nor frees its memory; the memory is returned separately through
    // the allocator.
    void Release() {
        if (log != nullptr) {
            *log += "release;";
        }
    }
    int value;
    std::string* log;
};

TEST(Creator, BuildsInTheAllocatedMemoryAndReturnsItWhenInitializeFails) {
    RecordingAllocator allocator;
    kv::Creator<Widget> creator(allocator);

    const kv::AllocatedResource<Widget> made = creator.New(5);
    ASSERT_NE(made.Get(), nullptr);
    EXPECT_EQ(made.Get()->value, 5);
    EXPECT_EQ(static_cast<void*>(made.Get()), made.m_resource.m_baseResources[0]);
    EXPECT_EQ(made.m_resourceDescriptor, Widget::GetResourceDescriptor(5));
    EXPECT_EQ(made.m_allocator, &allocator);
    EXPECT_TRUE(allocator.frees.empty());

    // Memory is allocated before Initialize refuses the -1, so exactly that memory has to come
    // back, as the single free below shows.
    const kv::AllocatedResource<Widget> refused = creator.New(-1);
    EXPECT_EQ(refused.Get(), nullptr);
    ASSERT_EQ(allocator.frees.size(), 1u);
    EXPECT_TRUE(SameResource(allocator.frees[0], refused.m_resource));

    // An allocator that cannot serve: Initialize sees null memory and refuses.
    allocator.refuse = 1;
    EXPECT_EQ(creator.New(3).Get(), nullptr);
    // The all-null resource is handed to DoFree as well, which raises the count from 1 to 2; an
    // allocator must therefore accept empty resources.
    EXPECT_EQ(allocator.frees.size(), 2u);
}

TEST(SharedResource, LastHandleReleasesTheObjectThenItsMemoryThenTheRecord) {
    RecordingAllocator allocator;
    kv::AllocatedResource<Widget> made = kv::Creator<Widget>(allocator).New(1);
    // The object now writes to the allocator's log, so a single string shows releases and frees in
    // order.
    made.Get()->log = &allocator.log;
    {
        // The optional lets the test end the handle's life at a chosen point with reset.
        std::optional<kv::SharedResource<Widget>> first(std::in_place, made);
        ASSERT_TRUE(*first);
        // Kept now because the handle no longer leads to the record after the reset.
        void* record = first->m_count.m_impl;
        EXPECT_EQ(allocator.allocations.back(), kv::SharedResourceRefCountImpl<Widget>::GetResourceDescriptor());
        {
            // The copy raises the count from 1 to 2, and the assignment to third raises it to 3.
            kv::SharedResource<Widget> second(*first);
            kv::SharedResource<Widget> third;
            third = second;
            EXPECT_EQ(first->m_count.GetCount(), 3u);

            third = *&third;
            EXPECT_EQ(first->m_count.GetCount(), 3u);
            // The count goes up to 4 before the old reference is dropped, so it returns to 3
            // without coming near zero.
            third = *first;  // same record
            EXPECT_EQ(first->m_count.GetCount(), 3u);
            EXPECT_EQ(third.Get(), made.Get());
        }
        // Leaving the scope dropped second and third, which took the count from 3 to 1 and freed
        // nothing.
        EXPECT_TRUE(allocator.frees.empty());
        EXPECT_EQ(first->m_count.GetCount(), 1u);
        allocator.log.clear();
        first.reset();
        // Release comes first because it needs the object's memory; the record goes last because
        // it holds the allocator and the resource needed for the first free.
        EXPECT_EQ(allocator.log, "release;free;free;");
        ASSERT_EQ(allocator.frees.size(), 2u);
        EXPECT_TRUE(SameResource(allocator.frees[0], made.m_resource));
        EXPECT_TRUE(SameResource(allocator.frees[1], Resource(record)));
    }
    // The optional is already empty when its scope ends, so no further free is added.
    EXPECT_EQ(allocator.frees.size(), 2u);
}

TEST(SharedResource, NoObjectOrNoRecordGivesAnEmptyHandle) {
    RecordingAllocator allocator;
    kv::Creator<Widget> creator(allocator);
    // The creator has already returned the memory, so the handle sees a null object and asks for
    // no record.
    const kv::SharedResource<Widget> none(creator.New(-1));
    EXPECT_FALSE(none);
    EXPECT_EQ(none.m_count.m_impl, nullptr);

    kv::AllocatedResource<Widget> made = creator.New(2);
    made.Get()->log = &allocator.log;
    // Drops what the failed creation left behind, so the checks below concern only the object made
    // last.
    allocator.frees.clear();
    allocator.log.clear();
    // Set after the object exists, so the refused request is the one for the control record.
    allocator.refuse = 1;
    const kv::SharedResource<Widget> unrecorded(made);
    EXPECT_FALSE(unrecorded);
    // The single free is the object's memory; no record exists to give back.
    EXPECT_EQ(allocator.log, "release;free;");
    ASSERT_EQ(allocator.frees.size(), 1u);
    EXPECT_TRUE(SameResource(allocator.frees[0], made.m_resource));
}

TEST(SystemAllocatorGeneric, AllocatesEveryNonEmptyEntryAligned) {
    kv::SystemAllocatorGeneric system;
    ResourceDescriptor descriptor(100, 64);
    // Two kinds with different alignments show that each entry is allocated on its own terms.
    descriptor.m_baseResourceDescriptors[2] = {10, 256};
    const Resource resource = system.DoAllocate(descriptor, nullptr);
    ASSERT_NE(resource.m_baseResources[0], nullptr);
    ASSERT_NE(resource.m_baseResources[2], nullptr);
    EXPECT_EQ(resource.m_baseResources[1], nullptr);
    EXPECT_EQ(resource.m_baseResources[3], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(resource.m_baseResources[0]) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(resource.m_baseResources[2]) % 256, 0u);
    system.DoFree(resource);

    void* block = system.Alloc(24, "block", 0, 32, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    system.Free(block, 0);
}

TEST(ResourceAllocatorRegistry, AnAllocatorInstalledBeforeTheFirstQueryStays) {
    RecordingAllocator mine;
    kv::ResourceAllocatorRegistry::SetDefaultAllocator(&mine);
    // Whether or not this is the first query, the installed allocator is returned: the one-time
    // initialiser replaces only a null default.
    EXPECT_EQ(kv::ResourceAllocatorRegistry::GetDefaultAllocator(), &mine);
    // The allocator ends with this test, so the registry must not keep pointing at it.
    kv::ResourceAllocatorRegistry::SetDefaultAllocator(nullptr);
}

}  // namespace
