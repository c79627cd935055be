// De-packed asset files of any shape through the whole load and unload walk: the fix-up reader in
// list mode, the hand-over to the asset registry (with handlers and an early client), and both unload
// passes. The file lies at the very end of a console-memory block with the rest of the block poisoned,
// so any access outside it is caught. Afterwards the registry must be empty again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/ELFHASH.h"
#include "Common/PlatformTrace.h"
#include "Rill/RillAssetManager.h"
#include "StreamReaderPro/StreamReaderPro.h"
#include "platform/console_memory.h"
#include "platform/sanitizer.h"

namespace {

constexpr std::uint32_t kBlock = 1u << 20;

class AcceptingHandler : public cRillAssetHandler {
public:
    bool IsType(void* data, u32 size, const cRillFileIdentifier* id) override { return Touch(data, size, id); }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override { return Touch(data, size, id); }
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override { return Touch(data, 0, id) || size == 0; }

private:
    // Reads what a real handler would read: every byte of the asset and its name.
    static bool Touch(void* data, u32 size, const cRillFileIdentifier* id) {
        u32 sum = 0;
        for (u32 i = 0; i < size; ++i) {
            sum += static_cast<const u8*>(data)[i];
        }
        if (id->mpFileName != nullptr) {
            sum += static_cast<u32>(std::strlen(id->mpFileName));
        }
        return sum != 0xFFFFFFFFu;
    }
};

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static u8* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kBlock, 32));
    static AcceptingHandler textures, tables;
    if (size < 1 || size - 1 > kBlock) {
        return 0;
    }
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    const bool forward = (data[0] & 1) != 0;
    const u32 fileSize = static_cast<u32>(size - 1) & ~3u;  // whole words, so the file ends the block
    u8* file = block + kBlock - fileSize;
    Platform::PoisonMemory(block, kBlock - fileSize);
    Platform::UnpoisonMemory(file, fileSize);
    std::memcpy(file, data + 1, fileSize);

    SAS::RillAssetManagerResetForTests();
    gRillAssetManager.AssetHandlerAdd(&textures, "tga");
    gRillAssetManager.AssetHandlerAdd(&tables, "CSV");
    cRillAssetClient client;
    cRillFileIdentifier id;
    id.SetFileName("a.tga", "tga");
    gRillAssetManager.AssetClientAdd(&client, &id);

    SAS::reader.ParseData(file, static_cast<int>(fileSize), true);
    while (!SAS::reader.ProcessAssets(1000, forward, nullptr)) {
    }
    SAS::RillStreamUnloader(0).ParseData(file, static_cast<int>(fileSize), false);
    SAS::RillStreamUnloader(1).ParseData(file, static_cast<int>(fileSize), false);
    gRillAssetManager.AssetClientRemove(&client);
    if (gRillAssetManager.mpAssets->mCount != 0 || gRillAssetManager.mpAssets->mDuplicateCount != 0) {
        std::abort();  // an asset outlived the unloading of its file
    }
    Platform::UnpoisonMemory(block, kBlock);
    return 0;
}
