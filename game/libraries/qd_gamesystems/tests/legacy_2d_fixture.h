#pragma once
// Registries, a frame harness and the global heap for tests of the legacy 2D layer: a 640 x 448 active
// region between frames; inside a frame, the harness's full-screen region.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"
#include "global_heap_reset.h"

namespace Legacy2D {

struct GlobalHeapReset {
    GlobalHeapReset() { GameSystemsTest::ResetGlobalHeap(); }
};

class Legacy2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&mFrames.Heap(), &mFrames.Heap()), 1);
        EngineMaterialManager::Init(&mFrames.Heap());
        LayerManager::Init();
        UseRegion(640, 448);
    }
    void TearDown() override {
        if (Scene::in_scene) {
            Scene::End(false);
        }
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        RenderRegionManager::active_RenderRegion = RenderRegionManager::INVALID_RENDERREGION_HANDLE;
        GameSystemsTest::ResetGlobalHeap();
    }

    static void UseRegion(s32 width, s32 height) {
        RenderRegionManager::RenderRegionList[0].VirtualWidth = width;
        RenderRegionManager::RenderRegionList[0].VirtualHeight = height;
        RenderRegionManager::active_RenderRegion = 0;
    }
    void BeginFrame() {
        ASSERT_TRUE(Scene::Begin());
        Testing::FrameHarness::FullScreenRegion();
    }
    // The submissions of one material in the frame being recorded.
    static std::vector<Testing::Submission> Drawn(s16 material) {
        std::vector<Testing::Submission> found;
        for (const Testing::Submission& s : Testing::FrameSubmissions()) {
            if (s.material == material) {
                found.push_back(s);
            }
        }
        return found;
    }
    // Console memory holding a copy of the bytes (font files are read in place by the GPU).
    char* Place(const std::vector<u8>& bytes) {
        auto* at = static_cast<char*>(mFrames.Heap().Alloc(static_cast<u32>(bytes.size()), "legacy2d", 0, 32, 0));
        std::memcpy(at, bytes.data(), bytes.size());
        return at;
    }

    GlobalHeapReset mHeapReset;
    Testing::FrameHarness mFrames;
};

}  // namespace Legacy2D
