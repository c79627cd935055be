// The post-processing material sets (shared by layer group, offset and texture name; a full pool; a
// layer that cannot be had) and the shader-core draws of the tints, the lens grid and the gloom, seen
// through what they submit to the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "BrisaFX.h"
#include "BrisaPlugins.h"
#include "BrisaPostProMaterialsSC.h"
#include "BrisaPostProRenderSC.h"
#include "BrisaRecords.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "ParticleSystem.h"
#include "particle_scene.h"
#include "testing/frame_submissions.h"

namespace {

cBrisaPostProPlugin* Plugin(const char* name) {
    for (u32 i = 0; cBrisaPostProPlugin* p = BrisaPostProPluginByIndex(i); ++i) {
        if (std::strcmp(p->GetpName(), name) == 0) {
            return p;
        }
    }
    return nullptr;
}

cBrisaPostProDescriptor Descriptor(const char* group, u32 renderGroup, const char* texture) {
    cBrisaPostProDescriptor d{};
    d.mpLayerGroupName = group;
    d.mRenderGroup = renderGroup;
    d.mpTextureName = texture;
    return d;
}

const EngineMaterial& Material(s16 handle) {
    const EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(handle);
    EXPECT_NE(m, nullptr) << handle;
    static const EngineMaterial none{};
    return m != nullptr ? *m : none;
}

class PostProSC : public ParticleTest::Fixture {
protected:
    void SetUp() override {
        ParticleTest::Fixture::SetUp();
        BrisaPostProMaterialsSC::ResetForTests();
        gBrisaState = cBrisaState{};
    }
    void TearDown() override {
        BrisaPostProMaterialsSC::ResetForTests();
        gBrisaState = cBrisaState{};
        ParticleTest::Fixture::TearDown();
    }
    // Draws in a frame, in the full-screen region, and returns what reached the scene.
    template <typename Draw>
    std::vector<Testing::Submission> Submitted(Draw draw) {
        std::vector<Testing::Submission> subs;
        EXPECT_TRUE(harness.Frame([&] {
            BeginView();
            RenderRegionManager::SetActiveRenderRegion(region);
            draw();
            subs = Testing::FrameSubmissions();
        }));
        return subs;
    }
    static void Render(const char* plugin, void* behaviour, cBrisaPostProDescriptor* descriptor = nullptr) {
        BrisaPostProRenderSC::Hooks().Render(Plugin(plugin), static_cast<cBrisaPostProBehaviour*>(behaviour), descriptor, nullptr, 0.0f);
    }
    static void Take(const char* plugin, void* behaviour, cBrisaPostProDescriptor* descriptor = nullptr) {
        BrisaPostProRenderSC::Hooks().RenderInit(Plugin(plugin), static_cast<cBrisaPostProBehaviour*>(behaviour), descriptor);
    }
    static void Give(const char* plugin, void* behaviour) {
        BrisaPostProRenderSC::Hooks().RenderDeInit(Plugin(plugin), static_cast<cBrisaPostProBehaviour*>(behaviour), nullptr);
    }
};

TEST_F(PostProSC, SetsSharedByLayerGroupOffsetAndTextureName) {
    cBrisaPostProPluginMaterialManagerSC& m = gBrisaPostProTextureTintMaterialManager;
    // A plugin's registration: one set on "FSFX" at offset 143 without texture, held by all four behaviours.
    cBrisaPostProPluginMaterialSC* plain = m.Register(nullptr);
    ASSERT_NE(plain, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.Register(nullptr), plain);
    }
    EXPECT_EQ(plain->mRefCount, 4u);
    EXPECT_EQ(plain->mRenderGroup, 143);
    ASSERT_GE(LayerManager::GetGroupIndex("FSFX"), 0);
    EXPECT_EQ(plain->mpLayerGroupName, LayerManager::group[LayerManager::GetGroupIndex("FSFX")].name) << "the group's own name";

    // Texture names differing in case only: one set.
    Testing::RegisterRgbaTexture("PostTint", 8, 8, [](u32, u32) { return 0xFFFFFFFFu; });
    cBrisaPostProDescriptor a = Descriptor("FX", 5, "PostTint");
    cBrisaPostProDescriptor b = Descriptor("FX", 5, "POSTTINT");
    cBrisaPostProPluginMaterialSC* named = m.Register(&a);
    ASSERT_NE(named, nullptr);
    EXPECT_NE(named, plain);
    EXPECT_EQ(m.Register(&b), named);
    EXPECT_EQ(named->mRefCount, 2u);
    // The set's material: destination minus source, frame mask 0, no depth test or write, on a transparent
    // layer of "FX" at offset 5.
    const auto* tint = static_cast<const cBrisaPostProTextureTintMaterial*>(named);
    const EngineMaterial& mat = Material(tint->mMaterial);
    EXPECT_EQ(mat.rstate.alpha_mode(), 25u);
    EXPECT_EQ(mat.rstate.frame_mask(), 0u);
    EXPECT_EQ(mat.rstate.zdepthtest_enable(), 0u);
    EXPECT_EQ(mat.rstate.zwrite_enable(), 0u);
    const LayerManager::LayerMap& layer = LayerManager::layer_map[mat.layer()];
    ASSERT_NE(layer.group, nullptr);
    EXPECT_STREQ(layer.group->name, "FX");
    EXPECT_EQ(layer.layer_offset, 5);
    EXPECT_EQ(layer.type, LayerManager::LT_TRANSPARENT);

    // A request naming a texture never takes a set made without one; one naming none takes a named set.
    cBrisaPostProDescriptor wantsTexture = Descriptor(nullptr, 143, "PostTint");
    cBrisaPostProPluginMaterialSC* third = m.Register(&wantsTexture);
    EXPECT_NE(third, plain);
    EXPECT_NE(third, named);
    cBrisaPostProDescriptor any = Descriptor("FX", 5, nullptr);
    EXPECT_EQ(m.Register(&any), named);
    EXPECT_EQ(named->mRefCount, 3u);
    // An unregistered group is "FSFX".
    cBrisaPostProDescriptor stray = Descriptor("NO_SUCH_GROUP", 143, nullptr);
    EXPECT_EQ(m.Register(&stray), plain);
    EXPECT_EQ(plain->mRefCount, 5u);

    // The last reference given back releases the material and its layer; the slot is made again afresh.
    const u32 engineLayer = mat.layer();
    for (int i = 0; i < 3; ++i) {
        m.UnRegister(named);
    }
    EXPECT_EQ(named->mRefCount, 0u);
    EXPECT_EQ(EngineMaterialManager::LayerMaterialCount[engineLayer], 0u);
    EXPECT_EQ(LayerManager::layer_map[engineLayer].group, nullptr) << "the layer left its group";
    m.UnRegister(nullptr);
    cBrisaPostProPluginMaterialSC* again = m.Register(&a);
    EXPECT_EQ(again, named) << "the first free slot";
    EXPECT_EQ(again->mRefCount, 1u);
    EXPECT_NE(EngineMaterialManager::MaterialGetFromId(tint->mMaterial), nullptr);
}

TEST_F(PostProSC, AFullPoolOrAMissingLayerGivesNoSet) {
    // Bloom sets make nothing but are counted: sixteen offsets take the pool, the seventeenth gets none.
    cBrisaPostProPluginMaterialManagerSC& bloom = gBrisaPostProBloomMaterialManager;
    std::vector<cBrisaPostProDescriptor> ds;
    for (u32 i = 0; i < 17; ++i) {
        ds.push_back(Descriptor("FX", i, nullptr));
    }
    std::vector<cBrisaPostProPluginMaterialSC*> sets;
    for (u32 i = 0; i < 16; ++i) {
        sets.push_back(bloom.Register(&ds[i]));
        ASSERT_NE(sets.back(), nullptr) << i;
    }
    EXPECT_EQ(bloom.Register(&ds[16]), nullptr);
    for (cBrisaPostProPluginMaterialSC* s : sets) {
        EXPECT_EQ(s->mRefCount, 1u);
    }
    // The behaviour then holds no set and its plugin draws nothing.
    cBrisaPostProBehaviourBloom behaviour{};
    Take("BLOOM", &behaviour, &ds[16]);
    EXPECT_EQ(behaviour.mpMaterials, nullptr);
    EXPECT_EQ(behaviour.mpRenderMaterials, nullptr);

    // Every engine layer taken: a lens set needing a new layer is not made, and no layer record is written.
    LayerManager::LayerGroup* filler = LayerManager::RegisterGroup("FILLER", LayerManager::LT_NONE);
    ASSERT_NE(filler, nullptr);
    for (s16 offset = 0; filler->RegisterLayer(offset, LayerManager::LT_TRANSPARENT) != LayerManager::kNoLayer; ++offset) {
    }
    std::vector<u8> before(sizeof LayerManager::layer_map);
    std::memcpy(before.data(), LayerManager::layer_map, before.size());
    cBrisaPostProDescriptor lens = Descriptor("FX", 77, nullptr);
    EXPECT_EQ(gBrisaPostProLensMaterialManager.Register(&lens), nullptr);
    EXPECT_EQ(std::memcmp(before.data(), LayerManager::layer_map, before.size()), 0);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(gBrisaPostProLensMaterialManager.At(i)->mRefCount, 0u) << i;
    }
}

TEST_F(PostProSC, FlexibleTintStripsAndColourWord) {
    cBrisaPostProBehaviourFlexibleTint b{};
    b.mRGBA = cColour8(0x00, 0x80, 0xFF, 0x40);
    Take("FLEXIBLETINT", &b);
    const auto* set = static_cast<const cBrisaPostProFlexibleTintMaterials*>(b.mpRenderMaterials);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(b.mpMaterials, b.mpRenderMaterials);
    const auto subs = Submitted([&] { Render("FLEXIBLETINT", &b); });
    ASSERT_EQ(RenderRegionManager::RenderRegionList[region].VirtualWidth, 640);
    const float bottom = static_cast<float>(RenderRegionManager::RenderRegionList[region].VirtualHeight);
    ASSERT_EQ(subs.size(), 8u);
    for (u32 i = 0; i < 8; ++i) {
        const Testing::Submission* strip = nullptr;
        for (const auto& s : subs) {
            strip = s.material == set->mMaterials[i] ? &s : strip;
        }
        ASSERT_NE(strip, nullptr) << i;
        EXPECT_EQ(Material(set->mMaterials[i]).rstate.alpha_mode(), 19u);
        EXPECT_EQ(Material(set->mMaterials[i]).rstate.frame_mask(), alphamode_framemask_default[19]);
        ASSERT_EQ(strip->draws.size(), 1u);
        const auto& v = strip->draws[0].vertices;
        ASSERT_EQ(v.size(), 4u);
        // 80 wide from x = 80 i; colour bytes red 0, green 0x80, blue 0xFF, twice the alpha.
        const float l = 80.0f * static_cast<float>(i);
        const float corners[4][2] = {{l, 0}, {l, bottom}, {l + 80, bottom}, {l + 80, 0}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(v[k].pos[0], corners[k][0]) << i << k;
            EXPECT_FLOAT_EQ(v[k].pos[1], corners[k][1]) << i << k;
            EXPECT_EQ(v[k].colour[0], 0x0080FF80u);
        }
    }
    Give("FLEXIBLETINT", &b);
    EXPECT_EQ(b.mpMaterials, nullptr);
    EXPECT_NE(b.mpRenderMaterials, nullptr) << "the drawing pointer keeps its value";
}

TEST_F(PostProSC, TextureTintColourShapesAndBoundedRing) {
    cBrisaPostProBehaviourTextureTint b{};
    b.mRGBA = cColour8(0x80808080u);
    b.mBlendMode = 0;  // "COPYRGB": material blend mode 1
    b.mInnerRadius = 0.5f;
    b.mOuterRadius = 1.0f;
    b.mTexRepeat = 1;
    Take("TEXTURETINT", &b);
    const auto* set = static_cast<const cBrisaPostProTextureTintMaterial*>(b.mpRenderMaterial);
    ASSERT_NE(set, nullptr);
    const float vw = static_cast<float>(640);

    // Without a live instance the tint is 0x80808080: 0x40 a channel; with the instance default 0xFFFFFFFF, 0x7F.
    cBrisaEffectDefinition definition{};
    cBrisaBindings bindings{};
    bindings.mPostProTint = cColour8(0xFFFFFFFFu);
    cBrisaPostProDescriptor d{};
    d.mpDef = &definition;
    // The rectangle's right edge beyond the region is cut at its width.
    gBrisaState.mPostProRightPos = 1.5f;
    auto subs = Submitted([&] { Render("TEXTURETINT", &b, &d); });
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].material, set->mMaterial);
    ASSERT_EQ(subs[0].draws.size(), 1u);
    ASSERT_EQ(subs[0].draws[0].vertices.size(), 4u);
    EXPECT_EQ(subs[0].draws[0].vertices[0].colour[0], 0x40404080u);
    EXPECT_FLOAT_EQ(subs[0].draws[0].vertices[2].pos[0], vw);
    EXPECT_EQ(Material(set->mMaterial).rstate.alpha_mode(), 1u);
    EXPECT_EQ(Material(set->mMaterial).rstate.frame_mask(), alphamode_framemask_default[1]);
    EXPECT_EQ(Material(set->mMaterial).texture_list[0].not_wrapping_u(), 1u);
    definition.mpBindings = &bindings;
    subs = Submitted([&] { Render("TEXTURETINT", &b, &d); });
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].draws[0].vertices[0].colour[0], 0x7F7F7FFEu);
    gBrisaState.mPostProRightPos = 1.0f;

    // Quadrants: two strips of six with the texture's origin at the middle.
    b.mTintType = 1;
    subs = Submitted([&] { Render("TEXTURETINT", &b, &d); });
    ASSERT_EQ(subs.size(), 1u);
    ASSERT_EQ(subs[0].draws.size(), 2u);
    ASSERT_EQ(subs[0].draws[0].vertices.size(), 6u);
    EXPECT_FLOAT_EQ(subs[0].draws[0].vertices[3].pos[0], vw / 2);
    EXPECT_FLOAT_EQ(subs[0].draws[0].vertices[3].tex[0][0], 0.0f);
    EXPECT_FLOAT_EQ(subs[0].draws[0].vertices[0].tex[0][0], 1.0f);

    // The ring: 4 (divisions + 1) segments closing on themselves, straight below the middle first; repeating in U.
    b.mTintType = 2;
    const struct {
        u32 divisions, repeat;
        size_t vertices;
        float u;
    } rings[] = {{0, 1, 10, 1.0f}, {32, 3, 266, 3.0f}, {200, 9, 266, 7.0f}};
    for (const auto& r : rings) {
        b.mDivisions = r.divisions;
        b.mTexRepeat = r.repeat;
        subs = Submitted([&] { Render("TEXTURETINT", &b, &d); });
        ASSERT_EQ(subs.size(), 1u) << r.divisions;
        ASSERT_EQ(subs[0].draws.size(), 1u);
        const auto& v = subs[0].draws[0].vertices;
        ASSERT_EQ(v.size(), r.vertices) << r.divisions;
        const float cy = static_cast<float>(RenderRegionManager::RenderRegionList[region].VirtualHeight) / 2;
        EXPECT_NEAR(v[1].pos[0], vw / 2, 1e-3f);
        EXPECT_NEAR(v[1].pos[1], cy + cy * 1.0f, 1e-3f) << "outer radius straight below";
        EXPECT_NEAR(v[v.size() - 1].pos[1], v[1].pos[1], 1e-2f) << "closed";
        EXPECT_FLOAT_EQ(v[0].tex[0][0], r.u);
        EXPECT_FLOAT_EQ(v[2].tex[0][0], 0.0f);
    }
    EXPECT_EQ(Material(set->mMaterial).texture_list[0].not_wrapping_u(), 0u);
    EXPECT_EQ(Material(set->mMaterial).texture_list[0].not_wrapping_v(), 1u);
    // Without a set nothing is drawn.
    b.mpRenderMaterial = nullptr;
    EXPECT_TRUE(Submitted([&] { Render("TEXTURETINT", &b, &d); }).empty());
    Give("TEXTURETINT", &b);
}

TEST_F(PostProSC, LensGridCoordinatesAndBoundedSteps) {
    cBrisaPostProBehaviourLens b{};
    b.mStepsX = b.mStepsY = 16;
    Take("LENS", &b);
    const auto* set = static_cast<const cBrisaPostProLensMaterials*>(b.mpRenderMaterials);
    ASSERT_NE(set, nullptr);
    const auto vertices = [](const std::vector<Testing::Submission>& subs) {
        std::vector<GxVertex> all;
        for (const auto& s : subs) {
            for (const auto& d : s.draws) {
                all.insert(all.end(), d.vertices.begin(), d.vertices.end());
            }
        }
        return all;
    };
    // No zoom or stretch: 256 quads, each corner on itself; corner (4, 0) at (1024, 0).
    auto subs = Submitted([&] { Render("LENS", &b); });
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].material, set->mMaterial);
    auto v = vertices(subs);
    ASSERT_EQ(v.size(), 256u * 4);
    EXPECT_FLOAT_EQ(v[4 * 4].tex[0][0], 1024.0f / 4096);
    EXPECT_FLOAT_EQ(v[4 * 4].tex[0][1], 0.0f);
    EXPECT_FLOAT_EQ(v[4 * 4].pos[0], 4 * 40.0f);
    EXPECT_EQ(v[0].colour[0], 0x808080FFu);
    // Zoom 0.25, stretch 0.5: corner (12, 8) lies half right of the middle (d = 0.5), so
    // u = 12/16 + 0.5 (0.25 + 0.25) = 1.0 and v = 8/16 = 0.5.
    b.mZoom = 0.25f;
    b.mStretch = 0.5f;
    v = vertices(Submitted([&] { Render("LENS", &b); }));
    ASSERT_EQ(v.size(), 256u * 4);
    EXPECT_FLOAT_EQ(v[(8 * 16 + 12) * 4].tex[0][0], 1.0f);
    EXPECT_FLOAT_EQ(v[(8 * 16 + 12) * 4].tex[0][1], 0.5f);
    EXPECT_FLOAT_EQ(v[0].tex[0][0], 0.0f) << "clamped at 0";
    // A step count of 0 draws nothing; one above 64 draws 64.
    b.mStepsX = 0;
    EXPECT_TRUE(Submitted([&] { Render("LENS", &b); }).empty());
    b.mStepsX = 65;
    b.mStepsY = 1;
    EXPECT_EQ(vertices(Submitted([&] { Render("LENS", &b); })).size(), 64u * 4);
    Give("LENS", &b);
}

TEST_F(PostProSC, GloomThresholdLevelsAndLuminance) {
    cBrisaPostProBehaviourGloom b{};
    for (sBrisaPostProGloomMip& mip : b.mMips) {
        mip = {0.0f, 1.0f, 0.0f, 1.0f, cColour8(0x80808080u)};
    }
    b.mLuminance = 0.5f;
    Take("GLOOM", &b);
    const auto* set = static_cast<const cBrisaPostProGloomMaterials*>(b.mpRenderMaterials);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Material(set->mScreenMaterial).rstate.alpha_mode(), 25u);
    EXPECT_EQ(Material(set->mScreenClearMaterial).rstate.texturing_enabled(), 0u);
    EXPECT_STREQ(LayerManager::layer_map[Material(set->mMipMapDebugMaterials[2]).layer()].group->name, "FEDEBUG");

    const auto find = [](const std::vector<Testing::Submission>& subs, s16 material) {
        std::vector<const Testing::Submission*> out;
        for (const auto& s : subs) {
            if (s.material == material && !s.draws.empty()) {
                out.push_back(&s);
            }
        }
        return out;
    };
    auto subs = Submitted([&] { Render("GLOOM", &b); });
    // Luminance 0.5: grey 127 fills the threshold region.
    auto clear = find(subs, set->mScreenClearMaterial);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0]->draws[0].vertices[0].colour[0], 0x7F7F7FFFu);
    EXPECT_FLOAT_EQ(clear[0]->draws[0].vertices[2].pos[0], 128.0f);
    // Four levels shrunk into the mip-map region, 128 down to 16; each subtracted from the screen reading
    // the s x s corner: level 2 reads up to 1024.
    auto shrunk = find(subs, set->mThresholdMaterial);
    auto subtracted = find(subs, set->mMipMapMaterials[0]);
    ASSERT_EQ(shrunk.size(), 4u);
    ASSERT_EQ(subtracted.size(), 4u);
    std::vector<float> sizes, reads;
    for (u32 i = 0; i < 4; ++i) {
        sizes.push_back(shrunk[i]->draws[0].vertices[2].pos[0]);
        reads.push_back(subtracted[i]->draws[0].vertices[2].tex[0][0]);
        EXPECT_EQ(subtracted[i]->region, region);
    }
    std::sort(sizes.begin(), sizes.end());
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(sizes, (std::vector<float>{16, 32, 64, 128}));
    EXPECT_EQ(reads, (std::vector<float>{0.125f, 0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(find(subs, set->mClearEdgeMaterial).size(), 3u) << "levels 1 to 3 clear their edges";
    // Luminance beyond 1 is held at 1 in the behaviour: grey 0 darkens nothing.
    b.mLuminance = 1.5f;
    subs = Submitted([&] { Render("GLOOM", &b); });
    EXPECT_FLOAT_EQ(b.mLuminance, 1.0f);
    clear = find(subs, set->mScreenClearMaterial);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0]->draws[0].vertices[0].colour[0], 0x000000FFu);
    Give("GLOOM", &b);
}

}  // namespace
