#pragma once
// Shared set-up of the UI engine tests: the engine's allocator over the console heap, a fresh GUID
// counter, change bits not held, and a check that every pooled record and data block went back when the test ends.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FEngModule/FEng/FEGameInterface.h"
#include "FEngModule/FEng/FEListBox.h"
#include "FEngModule/FEng/FEPackage.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "testing/frame_harness.h"
#include "global_heap_reset.h"

namespace FEngTesting {

class FEngTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton());
        FEObject::ResetGUIDCounter();
        FEPackage::uHoldDirtyFlags = 0;  // an engine step in an earlier test may have left it holding
    }
    void TearDown() override {
        EXPECT_EQ(ObjDataPool.GetPools().numElements, 0u) << "object data blocks left behind";
        EXPECT_EQ(FEScript::NodePool.GetNumBlocks(), 0u) << "scripts left behind";
        EXPECT_EQ(FEKeyNode::NodePool.GetNumBlocks(), 0u) << "key nodes left behind";
        EXPECT_EQ(FEMessageResponse::NodePool.GetNumBlocks(), 0u) << "responses left behind";
        CloseFEngMemoryPool();
    }
};

// The UI engine drawing on the frame harness: texture and material registries on the harness's heap.
class FEngFrameTest : public FEngTest {
protected:
    void SetUp() override {
        FEngTest::SetUp();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&frames.Heap(), &frames.Heap()), 1);
        EngineMaterialManager::Init(&frames.Heap());
    }
    void TearDown() override {
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        FEngTest::TearDown();
        GameSystemsTest::ResetGlobalHeap();
    }

    // The frame harness starts console memory afresh when it comes and goes: the engine's allocator,
    // which lives there, is closed before either happens.
    struct ForgetAllocator {
        ForgetAllocator() { GameSystemsTest::ResetGlobalHeap(); }
    } forget;
    Testing::FrameHarness frames;
};

// Records what the engine tells the game; everything else answers the base way.
class RecordingInterface : public FEGameInterface {
public:
    // Package files by name.
    unsigned char* GetPackageData(const char* name, unsigned char** data, bool& deleteData, u32& size) override {
        deleteData = false;
        auto found = packages.find(name);
        if (found == packages.end()) {
            return nullptr;
        }
        *data = found->second.data();
        size = static_cast<u32>(found->second.size());
        return *data;
    }
    // Package loads answer at once from the same files.
    void* StartPackageDataLoad(const char* name) override {
        auto found = packages.find(name);
        return found != packages.end() ? &found->second : nullptr;
    }
    void* DoPackageDataLoad(void* handle, u32& size) override {
        auto* bytes = static_cast<std::vector<unsigned char>*>(handle);
        size = static_cast<u32>(bytes->size());
        return bytes->data();
    }
    bool LoadResources(FEPackage*, s32, FEResourceRequest*) override { return loadResult; }
    bool UnloadResources(FEPackage*, s32, FEResourceRequest*) override { return true; }
    void PackageWasLoaded(FEPackage* package) override { loaded.push_back(package); }
    bool PackageWillUnload(FEPackage*) override { return true; }
    void NotificationMessage(u32 msg, FEObject* obj, u32 param, std::uintptr_t package) override {
        notifications.push_back({msg, obj, param, package});
        if (onNotification) {
            onNotification(msg);
        }
    }
    void NotifySoundMessage(u32 msg, FEObject* obj, u32 param, std::uintptr_t package) override {
        special.push_back({msg, obj, param, package});
    }
    void BeginPackageRendering(FEPackage*) override {}
    void EndPackageRendering(FEPackage*) override {}
    bool GenerateRenderContext(u16, FEObject*) override { return true; }
    bool GetContextTransform(u16, FEMatrix4& out) override {
        out.Identify();
        return true;
    }
    void RenderObject(FEObject*) override {}
    void GetViewTransformation(FEMatrix4* out) override { out->Identify(); }
    u32 GetJoyPadMask(unsigned char pad) override { return pad < 4 ? padMask[pad] : 0; }
    void GetMouseInfo(FEMouseInfo&, unsigned char) override {}
    bool SetCellData(FECodeListBox*, u32 column, u32 row) override {
        filled.emplace_back(column, row);
        return true;
    }

    struct Notification {
        u32 msg;
        FEObject* obj;
        u32 param;
        std::uintptr_t package;
    };
    std::vector<Notification> notifications;
    std::vector<Notification> special;
    std::function<void(u32)> onNotification;
    u32 padMask[4] = {};
    std::vector<std::pair<u32, u32>> filled;
    std::map<std::string, std::vector<unsigned char>> packages;
    std::vector<FEPackage*> loaded;
    bool loadResult = true;
};

}  // namespace FEngTesting
