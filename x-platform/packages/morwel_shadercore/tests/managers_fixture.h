#pragma once
// Tests that draw with textures and materials: a frame harness whose heap holds the texture and material
// managers, started afresh before each test and closed after it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "testing/frame_harness.h"

class ManagersTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&harness.Heap(), &harness.Heap()), 1);
        EngineMaterialManager::Init(&harness.Heap());
    }
    void TearDown() override {
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
    }
    // A copy of `bytes` in console memory (the harness's heap), where the GPU may read it.
    u8* Place(const std::vector<u8>& bytes, const char* name) {
        auto* at = static_cast<u8*>(harness.Heap().Alloc(static_cast<u32>(bytes.size()), name, 0, 32, 0));
        std::memcpy(at, bytes.data(), bytes.size());
        return at;
    }

    Testing::FrameHarness harness;
};
