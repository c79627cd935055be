#pragma once
// A heap for tests: host memory behind the allocator interface, honouring alignment, counting the
// blocks alive and remembering the name of every request. With a capacity set, a larger request
// fails; unless it was asked with kAllocationFlagMayFail it also counts as fatal, as the program's
// main heap stops the program then.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Allocator/IAllocator.h"
#include "Allocator/ICoreAllocator.h"
#include "Allocator/TagValuePair.h"

namespace TarnTest {

class HostAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
        u32 alignment = 16;
        if (const Zeph::TagValuePair* tag = Zeph::FindTag(options, Zeph::kTagAlignment)) {
            alignment = std::max<u32>(tag->GetUInt(), 16);
        }
        const Zeph::TagValuePair* name = Zeph::FindTag(options, Zeph::kTagAllocationName);
        const Zeph::TagValuePair* flags = Zeph::FindTag(options, Zeph::kTagAllocationFlags);
        if (size > mCapacity) {
            const bool mayFail = flags != nullptr && (flags->GetUInt() & Zeph::Allocator::kAllocationFlagMayFail) != 0;
            mFatalRequests += mayFail ? 0 : 1;
            return nullptr;
        }
        const std::size_t bytes = (std::max<std::size_t>(size, 1) + alignment - 1) / alignment * alignment;
        void* block = std::aligned_alloc(alignment, bytes);
        std::lock_guard<std::mutex> lock(mMutex);
        mLive.insert(block);
        mRequests.push_back({name != nullptr && name->GetString() != nullptr ? name->GetString() : "", size, alignment,
                             flags != nullptr && (flags->GetUInt() & Zeph::Allocator::kAllocationFlagHigh) != 0});
        return block;
    }
    void Free(void* block, u32) override {
        if (block == nullptr) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mLive.erase(block);
        }
        std::free(block);
    }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }

    void SetCapacity(u32 bytes) { mCapacity = bytes; }
    int FatalRequests() const { return mFatalRequests; }

    std::size_t LiveBlocks() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLive.size();
    }

    struct Request {
        std::string name;
        u32 size;
        u32 alignment;
        bool high;
    };
    std::vector<Request> Requests() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRequests;
    }

private:
    mutable std::mutex mMutex;
    std::set<void*> mLive;
    std::vector<Request> mRequests;
    std::atomic<u32> mCapacity{0xFFFFFFFFu};
    std::atomic<int> mFatalRequests{0};
};

}  // namespace TarnTest
