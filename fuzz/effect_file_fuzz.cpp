// Effect file blocks of any shape: decoded, built, unbuilt and freed. Each input gets its own copy in a
// block of exactly its size, so a read past the block's end is caught; the definition's records come
// from the host heap through a counting allocator, which must be empty after each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Allocator/ITaggedAllocator.h"
#include "BrisaEffectFile.h"
#include "BrisaPlugins.h"
#include "BrisaTokenTables.h"
#include "Common/PlatformTrace.h"

namespace {

class HostHeap final : public Zeph::Allocator::ITaggedAllocator {
public:
    void* Alloc(u32 size, const char*, u32) override { return Alloc(size, nullptr, 0, 16, 0); }
    void* Alloc(u32 size, const char*, u32, u32, u32) override {
        ++live;
        return std::aligned_alloc(16, (size + 15) / 16 * 16 + 16);
    }
    void* Alloc(u32 size, const Zeph::TagValuePair&) override { return Alloc(size, nullptr, 0, 16, 0); }
    void Free(void* block, u32) override {
        if (block != nullptr) {
            --live;
            std::free(block);
        }
    }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
    int live = 0;
};

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static HostHeap heap;
    static const bool started = [] {
        Morwel::SetPlatformTraceSink(Quiet, nullptr);
        BrisaPrepareTables();
        cBrisaGeomPluginManager::mSingleton.AppInit(&heap);
        cBrisaPostProPluginManager::mSingleton.AppInit(&heap);
        return true;
    }();
    (void)started;
    if (size > 1u << 20) {
        return 0;
    }
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    cBrisaEffectDefinition* definition = BrisaEffectFile::Decode(copy, static_cast<u32>(size), &heap);
    if (definition != nullptr) {
        BrisaEffectFile::Build(definition);
        BrisaEffectFile::UnBuild(definition);
        BrisaEffectFile::Free(definition, &heap);
    }
    std::free(copy);
    if (heap.live != 0) {
        std::abort();
    }
    return 0;
}
