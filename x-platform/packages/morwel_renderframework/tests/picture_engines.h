// What a picture test draws with: the frame harness keeping its pixels, and the texture, material,
// layer and animated-material engines started over the harness's heap.
#pragma once

#include <gtest/gtest.h>

#include "Gropers/Gropers.h"
#include "Gropers/cGroperModule.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "testing/frame_harness.h"

namespace PictureTest {

inline Testing::FrameHarness::Options Pixels() {
    Testing::FrameHarness::Options options;
    options.pixels = true;
    return options;
}

// Call through ASSERT_NO_FATAL_FAILURE.
inline void StartEngines(Testing::FrameHarness& harness) {
    EngineTextureManager::ResetForTests();
    EngineMaterialManager::ResetForTests();
    ASSERT_EQ(EngineTextureManager::Init(&harness.Heap(), &harness.Heap()), 1);
    EngineMaterialManager::Init(&harness.Heap());
    LayerManager::Init();
    GROPERS::AppInit(&harness.Heap());
    GROPERS::SetpRenderer(&gGroperRender_SC);
}

inline void StopEngines() {
    GROPERS::AppInit(nullptr);
    EngineMaterialManager::Close();
    EngineTextureManager::Close();
}

}  // namespace PictureTest
