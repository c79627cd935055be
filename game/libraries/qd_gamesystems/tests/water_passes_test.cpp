// The water surface's pass materials: where they sit in the effects group's two last layers and in what
// order their layers draw them, and that de-initialising releases them.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "hybrids/HybridWaterSurface.h"

namespace {

struct Registries {
    Registries() {
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        EngineTextureManager::Init(Morwel::GlobalAllocator::GetSingleton(), Morwel::GlobalAllocator::GetSingleton());
        EngineMaterialManager::Init(Morwel::GlobalAllocator::GetSingleton());
        LayerManager::Init();
    }
    ~Registries() {
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
    }
};

u32 LayerOf(s16 material) { return EngineMaterialManager::MaterialGetFromId(material)->layer(); }

// A layer draws its materials from the newest: the mask layer switches to RGBA, clears the mask and
// draws the disc, in that order; the water layer draws the shown mask before switching back to RGB
// (the water's own material, registered with its model later, comes first of all).
TEST(WaterSurfacePasses, TheEffectsGroupsLastTwoLayersInDrawingOrder) {
    Registries registries;
    cHybridWaterSurface water;
    water.Init(nullptr);
    const s16 handles[] = {water.mPSMSwapToRGBA, water.mClearMaterial, water.mMaskMaterial, water.mPSMSwapToRGB,
                           water.mMaskShowMaterial};
    for (const s16 handle : handles) {
        ASSERT_NE(handle, EngineMaterialManager::INVALID_MATERIAL_HANDLE);
    }
    const u32 mask = LayerOf(water.mMaskMaterial);
    const u32 shown = LayerOf(water.mPSMSwapToRGB);
    for (const auto& [layer, offset] : {std::pair{mask, 142}, std::pair{shown, 143}}) {
        EXPECT_STREQ(LayerManager::layer_map[layer].group->name, LayerManager::GROUP_DEFAULT_FXA);
        EXPECT_EQ(LayerManager::layer_map[layer].layer_offset, offset);
    }
    EXPECT_EQ(LayerOf(water.mPSMSwapToRGBA), mask);
    EXPECT_EQ(LayerOf(water.mClearMaterial), mask);
    EXPECT_EQ(LayerOf(water.mMaskShowMaterial), shown);

    const auto order = [](u32 layer) {
        std::vector<s16> drawn;
        for (s16 id = EngineMaterialManager::LayerHead[layer]; id >= 0; id = EngineMaterialManager::MaterialList_NextInLayer[id]) {
            drawn.push_back(id);
        }
        return drawn;
    };
    EXPECT_EQ(order(mask), (std::vector<s16>{water.mPSMSwapToRGBA, water.mClearMaterial, water.mMaskMaterial}));
    EXPECT_EQ(order(shown), (std::vector<s16>{water.mMaskShowMaterial, water.mPSMSwapToRGB}));
    // The mask passes write destination alpha only.
    for (const s16 handle : {water.mClearMaterial, water.mMaskMaterial}) {
        EXPECT_EQ(EngineMaterialManager::MaterialGetFromId(handle)->rstate.alpha_mode(), u32{BLENDMODE_COPYALPHA});
    }

    water.DeInit();
    EXPECT_EQ(water.mMaskMaterial, EngineMaterialManager::INVALID_MATERIAL_HANDLE);
    EXPECT_EQ(EngineMaterialManager::LayerMaterialCount[mask], 0);
    EXPECT_EQ(EngineMaterialManager::LayerMaterialCount[shown], 0);
}

}  // namespace
