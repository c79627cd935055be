#pragma once
// A model file for the UI's model objects, as a stream delivers it: the model handler registered under
// "Zeph3", the file (a quad of material 0 on one texture) copied to a 32-byte boundary of console memory,
// loaded through the asset registry (relocated, then handed to its instances) and its materials prepared
// by the animated-material runtime on the shader core. Unloaded again at the end.
#include <cstring>
#include <string>
#include <vector>

#include "BrisaSmallAlloc.h"
#include "Gropers/Gropers.h"
#include "Gropers/cGroperModule.h"
#include "Models/cModelAssetHandlers.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelRender.h"
#include "Rill/RillAssetManager.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "testing/model_file_writer.h"

namespace FEngTesting {

// The instance module's pool for a test's model objects (the module is not started in these tests); it
// lives in the test's heap and goes with it, after the packages have released their models.
struct ModelInstancePool {
    ModelInstancePool() { cModelInstanceManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton()); }
};

class FEModelAsset {
public:
    FEModelAsset(const std::string& fileName, const Testing::ModelFileDesc& desc) : mName(fileName) {
        Zeph::Allocator::ITaggedAllocator* heap = Morwel::GlobalAllocator::GetSingleton();
        if (BrisaSmallAlloc::mpPages == nullptr) {
            mOwnsSmallAlloc = BrisaSmallAlloc::Init(heap, 0x10000, 0x1000);
        }
        if (GROPERS::mpRenderer == nullptr) {
            GROPERS::AppInit(heap);
            GROPERS::SetpRenderer(&gGroperRender_SC);
            mOwnsGropers = true;
        }
        if (cModelRender::pAllocator == nullptr) {
            cModelRender::AppInit(heap);
            mOwnsModelHeap = true;
        }
        gRillAssetManager.AssetHandlerAdd(&gModelAssetHandler, "Zeph3");
        const std::vector<u8> bytes = Testing::ModelFileWriter::Build(desc);
        mSize = static_cast<u32>(bytes.size());
        mBlock = heap->Alloc(mSize, "FEModelAsset", 0, 32, 0);
        std::memcpy(mBlock, bytes.data(), mSize);
        mId.SetFileName(mName.c_str(), "Zeph3");
        gRillAssetManager.AssetLoad(mBlock, mSize, &mId);
        for (int polls = 0; polls < 1000 && !cModelRender::IsPrepareComplete(); ++polls) {
            cModelRender::Update();
        }
    }
    ~FEModelAsset() {
        gRillAssetManager.AssetUnLoad(mBlock, 0, &mId);
        gRillAssetManager.AssetHandlerRemove(&gModelAssetHandler);
        Morwel::GlobalAllocator::GetSingleton()->Free(mBlock, mSize);
        if (mOwnsModelHeap) {
            cModelRender::AppDeInit();
        }
        if (mOwnsGropers) {
            GROPERS::AppInit(nullptr);
        }
        if (mOwnsSmallAlloc) {
            BrisaSmallAlloc::DeInit();
        }
    }
    FEModelAsset(const FEModelAsset&) = delete;
    FEModelAsset& operator=(const FEModelAsset&) = delete;

private:
    std::string mName;
    cRillFileIdentifier mId;
    void* mBlock = nullptr;
    u32 mSize = 0;
    bool mOwnsSmallAlloc = false;
    bool mOwnsGropers = false;
    bool mOwnsModelHeap = false;
};

}  // namespace FEngTesting
