// UI package files of any shape through the package reader (both forms), then a few engine updates
// of whatever loaded, then unloading. The input sits in a block of exactly its size, so any read
// outside it is caught; the interface offers one library package made from the input itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEGameInterface.h"
#include "FEngModule/FEng/FEPackageReader.h"
#include "FEngModule/FEng/FEngine.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace {

// Answers the engine's callbacks with the least a package needs to load and run: requests succeed,
// transforms are the identity, and notifications and drawing do nothing. The entry function points
// it at the private copy of the input, so a request for package data gets those bytes whatever
// name is asked for. Engine, package and interface all work on that one copy, which is why it is
// freed last.
struct Interface : FEGameInterface {
    unsigned char* GetPackageData(const char*, unsigned char** data, bool& deleteData, u32& size) override {
        // Ownership stays with the entry function, which frees the block itself; a true here would
        // give the reader leave to delete it.
        deleteData = false;
        *data = bytes;
        size = length;
        return bytes;
    }
    bool LoadResources(FEPackage*, s32, FEResourceRequest*) override { return true; }
    bool UnloadResources(FEPackage*, s32, FEResourceRequest*) override { return true; }
    void PackageWasLoaded(FEPackage*) override {}
    bool PackageWillUnload(FEPackage*) override { return true; }
    void NotificationMessage(u32, FEObject*, u32, std::uintptr_t) override {}
    void NotifySoundMessage(u32, FEObject*, u32, std::uintptr_t) override {}
    void BeginPackageRendering(FEPackage*) override {}
    void EndPackageRendering(FEPackage*) override {}
    bool GenerateRenderContext(u16, FEObject*) override { return true; }
    bool GetContextTransform(u16, FEMatrix4& out) override {
        out.Identify();
        return true;
    }
    void RenderObject(FEObject*) override {}
    void GetViewTransformation(FEMatrix4* out) override { out->Identify(); }
    u32 GetJoyPadMask(unsigned char) override { return 0; }
    void GetMouseInfo(FEMouseInfo&, unsigned char) override {}

    unsigned char* bytes = nullptr;
    u32 length = 0;
};

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static initialiser runs on the first input only, so the memory pool is set up once and
    // before any engine exists.
    static bool started = [] {
        Morwel::SetPlatformTraceSink(&Quiet, nullptr);
        InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton());
        return true;
    }();
    (void)started;
    // An empty input still gets a one-byte block, but LoadPackage is then handed a null pointer
    // with size 0.
    auto* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    Interface iface;
    iface.bytes = copy;
    iface.length = static_cast<u32>(size);
    {
        // The inner scope destroys the engine before the copy is freed.
        FEngine engine;
        engine.SetInterface(&iface);
        FEPackage* package = engine.LoadPackage(size != 0 ? copy : nullptr, static_cast<u32>(size), false);
        if (package != nullptr) {
            package->bExecuting = true;
            package->InitializePackage();
            for (int step = 0; step < 4; ++step) {
                package->Update(&engine, 48);
            }
            FEMessageNode* node = nullptr;
            // Empties the message queue while the package still exists. Nodes are not deleted
            // here: each one removed is matched by one Release on the ring buffer.
            while ((node = static_cast<FEMessageNode*>(engine.MsgQ.RemHead())) != nullptr) {
                engine.mMessageNodeRingBuffer.Release();
            }
            package->Shutdown(&iface);
            delete package;
        }
    }
    std::free(copy);
    return 0;
}
