// The screen passes on the shader core: bloom registries, the nearest record, the single-quad and
// four-level composites and the light rays; the depth-of-field focal ranges, ramp and overflow rules;
// the motion blur's passes and composite. Read back from the frame's recorded submissions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "LayerManager.h"
#include "Maths/cMatrix.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "NGC/TextureMipMap.h"
#include "cBloomRender.h"
#include "cDofRender.h"
#include "cMotionBlurRenderCG.h"
#include "cRenderFrameWork.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"
#include "testing/test_disc.h"

namespace {

class ScreenPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&harness.Heap(), &harness.Heap()), 1);
        EngineMaterialManager::Init(&harness.Heap());
        LayerManager::Init();
        ASSERT_TRUE(Scene::Begin());
        view.mRegionHandle = Testing::FrameHarness::FullScreenRegion();
        RenderRegionManager::SetActiveRenderRegion(view.mRegionHandle);
        view.mViewType = RENDERVIEW_FULL;
        view.mCam.mPos = cVector(0.0f, 0.0f, -10.0f, 1.0f);
        view.mCam.mDir = cVector(0.0f, 0.0f, 1.0f, 0.0f);
        view.mViewProjMat.BuildIdentity();
    }
    void TearDown() override {
        if (Scene::in_scene) {
            Scene::End(false);
        }
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
    }
    std::vector<Testing::Submission> Of(s16 material) const {
        std::vector<Testing::Submission> out;
        for (const Testing::Submission& s : Testing::FrameSubmissions()) {
            if (s.material == material && s.hasHeader) out.push_back(s);
        }
        return out;
    }
    float Width() const { return static_cast<float>(RenderRegionManager::RenderRegionList[view.mRegionHandle].VirtualWidth); }
    float Height() const { return static_cast<float>(RenderRegionManager::RenderRegionList[view.mRegionHandle].VirtualHeight); }

    Testing::FrameHarness harness;
    sRenderView view;
};

class BloomTest : public ScreenPassTest {
protected:
    void SetUp() override {
        ScreenPassTest::SetUp();
        bloom.PreInit(nullptr);
        bloom.Init();
    }
    void TearDown() override {
        bloom.DeInit();
        ScreenPassTest::TearDown();
    }
    sBloomInstance* Bloom(const cVector& at, u32 layers) {
        sBloomInstance* record = bloom.BloomRegister();
        record->mPosition = at;
        record->mActiveFlag = 1;
        for (u32 i = 0; i < 4; ++i) {
            record->mLayers[i].mActiveFlag = (layers >> i) & 1;
            record->mLayers[i].mRGBA = cColour8(0x80808080u);
        }
        return record;
    }
    sBloomRayInstance* Ray(const cVector& at, u32 layers) {
        sBloomRayInstance* ray = bloom.BloomRayRegister();
        ray->mPosition = at;
        ray->mActiveFlag = 1;
        ray->mRadius0 = 10.0f;
        ray->mRadius1 = 20.0f;
        ray->mRGBA0 = ray->mRGBA1 = cColour8(0x80808080u);
        ray->mScale0 = 0.5f;
        ray->mScale1 = 0.5f;
        ray->mLayerCount = layers;
        return ray;
    }
    cBloomRender bloom;
};

// 32 records a registry; the 33rd is refused and the lowest free record is handed out again.
TEST_F(BloomTest, RegistriesOf32) {
    std::vector<sBloomInstance*> blooms;
    std::vector<sBloomRayInstance*> rays;
    for (u32 i = 0; i < 32; ++i) {
        blooms.push_back(bloom.BloomRegister());
        rays.push_back(bloom.BloomRayRegister());
        ASSERT_EQ(blooms.back(), &bloom.mBloomInstances[i]);
        ASSERT_EQ(rays.back(), &bloom.mBloomRayInstances[i]);
    }
    EXPECT_EQ(bloom.BloomRegister(), nullptr);
    EXPECT_EQ(bloom.BloomRayRegister(), nullptr);
    bloom.BloomUnRegister(blooms[7]);
    bloom.BloomRayUnRegister(rays[3]);
    bloom.BloomUnRegister(nullptr);
    EXPECT_EQ(bloom.BloomRegister(), blooms[7]);
    EXPECT_EQ(bloom.BloomRayRegister(), rays[3]);
}

// The record nearest the camera; equal distances keep the lower index; inactive records do not count.
TEST_F(BloomTest, NearestRecord) {
    Bloom(cVector(0, 0, 20), 1);                     // 30 away
    Bloom(cVector(0, 5, -10), 1);                    // 5 away
    Bloom(cVector(5, 0, -10), 1);                    // 5 away, later
    Bloom(cVector(0, 0, -10), 1)->mActiveFlag = 0;   // nearest but not taking part
    sBloomInstance nearest;
    bloom.BloomInstanceBuild(view, nearest);
    EXPECT_EQ(nearest.mActiveFlag, 1u);
    EXPECT_EQ(nearest.mPosition.y, 5.0f) << "the tie goes to the lower index";
    bloom.BloomUnRegister(&bloom.mBloomInstances[1]);
    bloom.BloomInstanceBuild(view, nearest);
    EXPECT_EQ(nearest.mPosition.x, 5.0f);
    sBloomRayInstance none;
    bloom.BloomRayInstanceBuild(view, none);
    EXPECT_EQ(none.mActiveFlag, 0u);
}

// Without rays: the chain levels 1 to 3 drawn into the chain region, then one screen quad in layer 0's
// colour with four texture sets: the whole threshold copy and each level's square of the chain.
TEST_F(BloomTest, SingleQuadComposite) {
    Bloom(cVector(0, 0, 0), 0xF);
    const u64 before = cBloomRender::msBloomPasses;
    bloom.Render(view, cTime(0));
    EXPECT_EQ(cBloomRender::msBloomPasses - before, 1u);
    EXPECT_GE(RenderRegionManager::GetRegionHandle("bgloomthreshold"), 0);
    EXPECT_GE(RenderRegionManager::GetRegionHandle("bgloommipmap0"), 0);
    EXPECT_EQ(RenderRegionManager::active_RenderRegion, view.mRegionHandle) << "the screen is active again";
    EXPECT_EQ(Of(bloom.mCopyMaterial).size(), 3u) << "levels 1 to 3";
    EXPECT_TRUE(Of(bloom.mMipMapMaterial).empty());
    const std::vector<Testing::Submission> composite = Of(bloom.mMultiTexMat);
    ASSERT_EQ(composite.size(), 1u);
    EXPECT_EQ(composite[0].header.format & ~PRIM_FORMAT_FINISHED, 0xFAu);
    const std::vector<GxVertex>& v = composite[0].draws.at(0).vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].colour[0], 0x808080FFu) << "0x80808080: opaque mid grey";
    EXPECT_FLOAT_EQ(v[3].pos[0], Width());
    EXPECT_FLOAT_EQ(v[3].pos[1], Height());
    // Top-left and bottom-right texture corners of each set: level i at its place, side 1 / 2^i.
    const float corners[4][4] = {{0, 0, 1, 1}, {0, 0, 0.5f, 0.5f}, {0.75f, 0, 1, 0.25f}, {0.875f, 0.875f, 1, 1}};
    for (u32 set = 0; set < 4; ++set) {
        EXPECT_FLOAT_EQ(v[0].tex[set][0], corners[set][0]) << set;
        EXPECT_FLOAT_EQ(v[0].tex[set][1], corners[set][1]) << set;
        EXPECT_FLOAT_EQ(v[3].tex[set][0], corners[set][2]) << set;
        EXPECT_FLOAT_EQ(v[3].tex[set][1], corners[set][3]) << set;
    }
}

// The threshold and chain textures copy into images of their own, taken from the frame's temporary
// memory; with that memory used up the pass ends once the threshold copy is queued, the screen active.
TEST_F(BloomTest, ChainImagesFromTheFramesTemporaryMemory) {
    Bloom(cVector(0, 0, 0), 0xF);
    bloom.Render(view, cTime(0));
    const EngineTexture* copy = EngineTextureManager::TextureGetFromId(bloom.mCopyTexture);
    const EngineTexture* chain = EngineTextureManager::TextureGetFromId(bloom.mMipMapTexture);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(copy->memory_address, nullptr);
    EXPECT_GE(std::abs(copy->memory_address - chain->memory_address), 128 * 128 * 4) << "two images of 128 x 128 x 4 bytes";
    EXPECT_EQ(copy->bind_state, 1) << "waiting for this frame's copy";
    Scene::End(false);

    ASSERT_TRUE(Scene::Begin());
    view.mRegionHandle = Testing::FrameHarness::FullScreenRegion();
    while (Scene::TempAlloc(0x4000) != nullptr) {
    }
    const u64 passes = cBloomRender::msBloomPasses;
    bloom.Render(view, cTime(0));
    EXPECT_EQ(cBloomRender::msBloomPasses, passes);
    EXPECT_EQ(Of(bloom.mScreenMaterial).size(), 1u) << "the threshold copy is queued";
    EXPECT_TRUE(Of(bloom.mCopyMaterial).empty());
    EXPECT_TRUE(Of(bloom.mMultiTexMat).empty());
    EXPECT_EQ(RenderRegionManager::active_RenderRegion, view.mRegionHandle);
}

// An active ray forces the four-level composite even with the single quad chosen; the rays of a record
// 15 away with radii 10 and 20 are at half strength: a = 127. One layer takes the weight 0.5.
TEST_F(BloomTest, RaysAndTheFourLevelComposite) {
    ASSERT_TRUE(g_UseMultiTextureBloom);
    Bloom(cVector(0, 0, 0), 0x3);
    Ray(cVector(0, 0, 5), 1);
    const u64 layers = cBloomRender::msRayLayers;
    bloom.Render(view, cTime(0));
    EXPECT_TRUE(Of(bloom.mMultiTexMat).empty());
    EXPECT_EQ(cBloomRender::msRayLayers - layers, 1u);
    const std::vector<Testing::Submission> chain = Of(bloom.mMipMapMaterial);
    ASSERT_EQ(chain.size(), 3u) << "levels 0 and 1 and one ray layer";
    // Level 1 covers the top-left half of the chain.
    EXPECT_FLOAT_EQ(chain[2].draws.at(0).vertices.at(3).tex[0][0], 0.5f);
    // The ray layer: four quads of the 3 x 3 grid round the light's screen position (the centre).
    const Testing::Submission& rays = chain[1];
    std::vector<GxVertex> v;
    for (const Testing::DecodedDraw& draw : rays.draws) v.insert(v.end(), draw.vertices.begin(), draw.vertices.end());
    ASSERT_EQ(v.size(), 16u) << "each quad's corners from the top left, clockwise";
    // Lerp of two 0x80 bytes at 0.5: 0x80 x 128 / 256 + 0x80 x 127 / 256 = 127; x 127 / 256 = 63.
    EXPECT_EQ(v[0].colour[0], 0x3F3F3F7Eu);
    EXPECT_FLOAT_EQ(v[1].pos[0], Width() / 2.0f) << "the grid's centre column at the light";
    EXPECT_FLOAT_EQ(v[2].pos[1], Height() / 2.0f) << "the grid's centre row at the light";
    // Columns uc (1 - s), uc, uc + s (4096 - uc) with uc = 2048, s = 0.5.
    EXPECT_FLOAT_EQ(v[0].tex[0][0], 1024.0f / 4096.0f);
    EXPECT_FLOAT_EQ(v[1].tex[0][0], 0.5f);
    EXPECT_FLOAT_EQ(v[5].tex[0][0], 3072.0f / 4096.0f);
}

// Rays face by the light's offset from the camera: a light in front of a camera far from the world's
// origin shows, one behind it does not; no layers, or a light beyond the far radius, draw nothing.
TEST_F(BloomTest, RayFacingAndFading) {
    view.mCam.mPos = cVector(0.0f, 0.0f, -100.0f, 1.0f);
    struct Case {
        cVector at;
        u32 layers;
        bool drawn;
        const char* why;
    } cases[] = {
        {cVector(0, 0, -88), 1, true, "in front, though on the negative side of the origin"},
        {cVector(0, 0, -112), 1, false, "behind the camera"},
        {cVector(0, 0, -88), 0, false, "no layers"},
        {cVector(0, 0, -70), 1, false, "beyond the far radius"},
    };
    for (const Case& c : cases) {
        sBloomRayInstance ray{};
        ray.mPosition = c.at;
        ray.mActiveFlag = ray.mAllocFlag = 1;
        ray.mRadius0 = 10.0f;
        ray.mRadius1 = 20.0f;
        ray.mRGBA0 = ray.mRGBA1 = cColour8(0x80808080u);
        ray.mScale0 = ray.mScale1 = 0.5f;
        ray.mLayerCount = c.layers;
        EXPECT_EQ(bloom.LightRayRender(view, ray), c.drawn) << c.why;
    }
    // Equal radii fade by the plain distance beyond the first: 12 - 10 = 2 is past 1.
    sBloomRayInstance equal{};
    equal.mPosition = cVector(0, 0, -88);
    equal.mRadius0 = equal.mRadius1 = 11.5f;
    equal.mLayerCount = 1;
    EXPECT_TRUE(bloom.LightRayRender(view, equal)) << "0.5 beyond the radius: half strength";
    equal.mRadius0 = equal.mRadius1 = 10.0f;
    EXPECT_FALSE(bloom.LightRayRender(view, equal)) << "2 beyond: faded out";
}

class DofTest : public ScreenPassTest {
protected:
    static constexpr u32 kMapWidth = 16;
    static constexpr u32 kMapHeight = 4;
    void SetUp() override {
        ScreenPassTest::SetUp();
        // The focus map: texel x of every row (A, R, G, B) = (255, 16 x, x, 255 - x), tiled.
        std::vector<u8> linear(kMapWidth * kMapHeight * 4);
        for (u32 y = 0; y < kMapHeight; ++y) {
            for (u32 x = 0; x < kMapWidth; ++x) {
                u8* t = &linear[(y * kMapWidth + x) * 4];
                t[0] = 255;
                t[1] = static_cast<u8>(16 * x);
                t[2] = static_cast<u8>(x);
                t[3] = static_cast<u8>(255 - x);
            }
        }
        map = static_cast<u8*>(harness.Heap().Alloc(static_cast<u32>(linear.size()), "map", 0, 32, 0));
        GC_swizzle32(linear.data(), kMapWidth, kMapHeight, kMapWidth * 4, map);
        focus = EngineTextureManager::Register_Texture("ET_FocusMap_01", kMapWidth, kMapHeight, map, nullptr, 6, 0,
                                                       TEXFLAG_TILED | TEXFLAG_IN_PLACE, 1, linear.size());
        ASSERT_NE(focus, 0);
        dof.PreInit(&harness.Heap());
        dof.Init();
        dof.SimUpdate(cTime(0));
        ASSERT_NE(dof.m_UnswizzledRampLinear, nullptr);
        view.mCam.mNear = 1.0f;
        view.mCam.mFar = 100.0f;
        view.mCam.mFocusDistance = 10.0f;
        view.mCam.mFocusRange = 1.0f;
        view.mCam.mBlurFactor = 1.0f;
        // Projected depth z' = z, w' = 1: wnear = 1 + dof_near.
        view.mProjMat.BuildIdentity();
    }
    // Texel x of row `row` of a tiled 32-bit image `width` wide, as A, R, G, B in one word.
    static u32 Texel(const u8* image, u32 width, u32 x, u32 row) {
        const u8* tile = image + ((row / 4) * (width / 4) + x / 4) * 64;
        const u32 p = (row % 4) * 4 + x % 4;
        return (u32{tile[2 * p]} << 24) | (u32{tile[2 * p + 1]} << 16) | (u32{tile[32 + 2 * p]} << 8) | tile[33 + 2 * p];
    }
    cDofRender dof;
    u8* map = nullptr;
    s32 focus = 0;
};

// A heap that keeps the blocks it has handed out and not had back.
class KeepingHeap final : public Zeph::Allocator::ITaggedAllocator {
public:
    explicit KeepingHeap(Zeph::Allocator::ITaggedAllocator& from) : mFrom(from) {}
    void* Alloc(u32 size, const char* name, u32 flags) override { return Keep(mFrom.Alloc(size, name, flags)); }
    void* Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 offset) override {
        return Keep(mFrom.Alloc(size, name, flags, alignment, offset));
    }
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override { return Keep(mFrom.Alloc(size, options)); }
    void Free(void* block, u32 size) override {
        EXPECT_EQ(live.erase(block), 1u) << "a block handed out and not yet back";
        mFrom.Free(block, size);
    }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
    std::set<void*> live;

private:
    void* Keep(void* block) {
        if (block != nullptr) live.insert(block);
        return block;
    }
    Zeph::Allocator::ITaggedAllocator& mFrom;
};

// The close hands back what start-up and the first step made: the three ramps to the module's heap,
// the ramp textures over them, the module's own textures and the four materials. A start-up after it
// builds them again.
TEST_F(DofTest, TheCloseHandsBackTheRampsTheirTexturesAndMaterials) {
    dof.DeInit();
    KeepingHeap heap(harness.Heap());
    dof.PreInit(&heap);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        dof.Init();
        dof.SimUpdate(cTime(0));
        ASSERT_NE(dof.m_UnswizzledRampLinear, nullptr);
        EXPECT_EQ(heap.live.size(), 3u);
        const s16 materials[] = {dof.m_DOFMaterial[0], dof.m_DOFMaterial[1], dof.m_DepthRampMat, dof.m_DebugRampMat};
        dof.DeInit();
        EXPECT_TRUE(heap.live.empty()) << "every ramp is back";
        EXPECT_EQ(dof.m_UnswizzledRampLinear, nullptr);
        for (const char* name : {"DOF", "DOFBlur", "DOFLinearRamp0", "DOFLinearRamp1"}) {
            EXPECT_EQ(EngineTextureManager::Hash_FindEntry(name, false), nullptr) << name;
        }
        EXPECT_NE(EngineTextureManager::Hash_FindEntry("ET_FocusMap_01", false), nullptr) << "the focus map stays its owner's";
        for (const s16 material : materials) {
            const EngineMaterial* entry = EngineMaterialManager::MaterialGetFromId(material);
            EXPECT_TRUE(entry == nullptr || entry->refcount() == 0) << "material " << material << " released";
        }
    }
}

TEST_F(DofTest, FocalRanges) {
    struct Case {
        float distance;
        bool blurs;
        float dofNear, dofFar, bias;
    } cases[] = {
        {10.0f, true, 6.0f, 14.0f, 0.0f},   // range 1 / 0.25 either side
        {2.0f, true, 2.0f, 6.0f, 0.5f},     // -2 cut at 2 x near: (2 - -2) / (6 - -2)
        {200.0f, false, 0, 0, 0},           // wholly beyond the far plane
        {-10.0f, false, 0, 0, 0},           // wholly before the near plane
    };
    for (const Case& c : cases) {
        view.mCam.mFocusDistance = c.distance;
        float dofNear, dofFar, wnear, wfar, bias;
        ASSERT_EQ(dof.GetFocalRanges(view, dofNear, dofFar, wnear, wfar, bias), c.blurs) << c.distance;
        if (!c.blurs) continue;
        EXPECT_FLOAT_EQ(dofNear, c.dofNear) << c.distance;
        EXPECT_FLOAT_EQ(dofFar, c.dofFar) << c.distance;
        EXPECT_FLOAT_EQ(bias, c.bias) << c.distance;
        EXPECT_FLOAT_EQ(wnear, 1.0f + c.dofNear) << c.distance;
        EXPECT_FLOAT_EQ(wfar, 1.0f + c.dofFar) << c.distance;
    }
}

// With bias 0 the ramp's first and last texels are the focus map's; every row of the ramp texture is
// row 0 (no row keeps stale memory).
TEST_F(DofTest, RampEdgesAndRows) {
    const EngineTexture* ramp = EngineTextureManager::TextureGetFromId(dof.m_LinearRampTex[0]);
    ASSERT_NE(ramp, nullptr);
    ASSERT_EQ(ramp->GetHeight(), kMapHeight);
    std::memset(ramp->GetMemoryAddress(), 0xCD, 512 * kMapHeight * 4);
    cMatrix projection;
    projection.BuildIdentity();
    projection.za.w = -1.0f;  // view depth v = m32 / (m23 z - m22) = 1 / (-z - 1)
    EXPECT_EQ(dof.CalcInverseProjectedRampTexture(6.0f, 14.0f, 0.5f, 0.9f, 0.0f, projection, dof.m_DOFMaterial[0]),
              dof.m_DOFMaterial[0]);
    const u32 width = ramp->GetWidth();
    EXPECT_EQ(Texel(ramp->GetMemoryAddress(), width, 0, 0), 0xFF0000FFu) << "focus texel 0";
    EXPECT_EQ(Texel(ramp->GetMemoryAddress(), width, width - 1, 0), 0xFFF00FF0u) << "focus texel 15";
    for (u32 row = 1; row < kMapHeight; ++row) {
        for (u32 x = 0; x < width; x += 37) {
            EXPECT_EQ(Texel(ramp->GetMemoryAddress(), width, x, row), Texel(ramp->GetMemoryAddress(), width, x, 0))
                << "row " << row << " texel " << x;
        }
    }
}

// The test disc's focus map as the program loads it: its image is declared linear, so the loader lays it
// out in the GPU's tiles, and every row reads as written, white with alpha 255 over texels 0 to 5 and 0
// over 6 and 7 (a map written tiled but declared linear came out with alpha 255 all along row 0, which
// the ramp reads). The ramp's last column, forced to the map's last texel, is then wholly blurred.
TEST_F(ScreenPassTest, TheTestDiscsFocusMapReadsAsWrittenIntoTheRamp) {
    std::vector<Testing::TestDiscAsset> files = Testing::TestDisc::FocusMap();
    ASSERT_EQ(files.size(), 1u);
    std::vector<u8>& file = files[0].bytes;
    s32 focus = EngineTextureManager::Register_Texture(Testing::TestDisc::kFocusMap, 0x000C0000);
    ASSERT_EQ(EngineTextureManager::On_Register_Texture_Load(focus, file.data(), static_cast<s32>(file.size())), 1);
    const EngineTexture* map = EngineTextureManager::TextureGetFromId(focus);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->GetWidth(), 8u);
    ASSERT_EQ(map->GetHeight(), 4u);
    for (u32 row = 0; row < 4; ++row) {
        for (u32 x = 0; x < 8; ++x) {
            const u8* tile = map->GetMemoryAddress() + ((row / 4) * 2 + x / 4) * 64;
            const u32 p = (row % 4) * 4 + x % 4;
            const u32 argb = (u32{tile[2 * p]} << 24) | (u32{tile[2 * p + 1]} << 16) | (u32{tile[32 + 2 * p]} << 8) | tile[33 + 2 * p];
            EXPECT_EQ(argb, x < 6 ? 0xFFFFFFFFu : 0x00FFFFFFu) << "texel " << x << " of row " << row;
        }
    }
    cDofRender dof;
    dof.PreInit(&harness.Heap());
    dof.Init();
    dof.SimUpdate(cTime(0));
    ASSERT_NE(dof.m_UnswizzledRampLinear, nullptr);
    cMatrix projection;
    projection.BuildIdentity();
    projection.za.w = -1.0f;
    dof.CalcInverseProjectedRampTexture(6.0f, 14.0f, 0.5f, 0.9f, 0.0f, projection, dof.m_DOFMaterial[0]);
    EXPECT_EQ(dof.m_UnswizzledRampLinear[0], 0xFF) << "the near end sharp";
    EXPECT_EQ(dof.m_UnswizzledRampLinear[4 * 511], 0x00) << "the far end blurred";
    dof.DeInit();
    EngineTextureManager::UnRegister_Texture(focus);
}

// Frames alternate between the two ramps; each draws one quad with the indirect and texture matrices.
TEST_F(DofTest, FramesAlternateRamps) {
    const u64 before = cDofRender::msPassesDrawn;
    dof.Render(view, cTime(0));
    dof.Render(view, cTime(0));
    EXPECT_EQ(cDofRender::msPassesDrawn - before, 2u);
    const std::vector<Testing::Submission> first = Of(dof.m_DOFMaterial[0]);
    const std::vector<Testing::Submission> second = Of(dof.m_DOFMaterial[1]);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].record.flags, 0x40008132u);
    EXPECT_NE(first[0].record.matref2, nullptr);
    EXPECT_NE(first[0].record.matref3, nullptr);
    EXPECT_EQ(dof.m_RLIndex, 0u);
    view.mCam.mBlurFactor = 0.0f;
    dof.Render(view, cTime(0));
    EXPECT_EQ(cDofRender::msPassesDrawn - before, 2u) << "no blur factor, no pass";
}

// The ramp width halves until both products fit in 65535, doubles back while they fit, and the width
// scale halves when the width can shrink no further.
TEST_F(DofTest, OverflowCheck) {
    struct Case {
        float wnear, scale, widthscale;
        u32 width;
        float outScale, outWidthscale;
    } cases[] = {
        {200.0f, 1.0f, 2.0f, 128, 0.25f, 2.0f},      // 512 x 200 x 2 is too big; 128 x 200 x 2 fits
        {0.1f, 1000.0f, 2.0f, 128, 250.0f, 2.0f},    // 128 x 1000 x 2 is too big
        {0.1f, 1e6f, 2.0f, 64, 125000.0f, 2.0f / 512},  // stuck at 64: the width scale halves 9 times
        {0.1f, 1.0f, 2.0f, 512, 1.0f, 2.0f},         // fits: unchanged
    };
    for (const Case& c : cases) {
        u32 width = 512;
        float scale = c.scale, widthscale = c.widthscale;
        dof.ValidateValuesForOverflow(c.wnear, dof.m_DOFMaterial[0], width, scale, widthscale);
        EXPECT_EQ(width, c.width) << c.wnear << " " << c.scale;
        EXPECT_FLOAT_EQ(scale, c.outScale) << c.wnear << " " << c.scale;
        EXPECT_FLOAT_EQ(widthscale, c.outWidthscale) << c.wnear << " " << c.scale;
        if (c.width != 512) {
            EXPECT_EQ(EngineTextureManager::TextureGetFromId(dof.m_LinearRampTex[0])->GetWidth(), c.width) << "re-described";
        }
    }
}

class MotionBlurTest : public ScreenPassTest {
protected:
    void SetUp() override {
        ScreenPassTest::SetUp();
        blur.Init();
    }
    void TearDown() override {
        blur.DeInit();
        ScreenPassTest::TearDown();
    }
    cMotionBlurRenderCG blur;
};

// Four in-place passes with alphas 64, 42, 32, 25 zoomed by 10 to 40 sixteen-bit units at blur 0.5, then
// the composite at min(trunc(128 x blur), 128).
TEST_F(MotionBlurTest, PassesAndComposite) {
    EXPECT_TRUE(Of(blur.mBlurMaterial).empty());
    blur.Render(view, cTime(0));
    EXPECT_TRUE(Of(blur.mBlurMaterial).empty()) << "factor 0 draws nothing";
    blur.SetBlurFactor(0.5f);
    blur.Render(view, cTime(0));
    const std::vector<Testing::Submission> passes = Of(blur.mBlurMaterial);
    ASSERT_EQ(passes.size(), 4u);
    const u32 alphas[4] = {64, 42, 32, 25};
    for (u32 i = 0; i < 4; ++i) {
        const std::vector<GxVertex>& v = passes[i].draws.at(0).vertices;
        EXPECT_EQ(v.at(0).colour[0], 0x80808000u | (2 * alphas[i])) << i;
        EXPECT_FLOAT_EQ(v[0].tex[0][0], 10.0f * (i + 1) / 4096.0f) << i;
        EXPECT_FLOAT_EQ(v[3].tex[0][1], (4096.0f - 10.0f * (i + 1)) / 4096.0f) << i;
        EXPECT_FLOAT_EQ(v[3].pos[0], 128.0f);
    }
    const std::vector<Testing::Submission> composite = Of(blur.mCopyBlurMaterial);
    ASSERT_EQ(composite.size(), 1u);
    EXPECT_EQ(composite[0].draws.at(0).vertices.at(0).colour[0], 0x80808080u) << "a = 64, doubled";
    EXPECT_FLOAT_EQ(composite[0].draws[0].vertices[3].pos[0], Width());
    EXPECT_EQ(RenderRegionManager::active_RenderRegion, view.mRegionHandle);

    struct Case {
        float factor, override_;
        u32 alpha;
    } cases[] = {{1.5f, -1.0f, 128}, {0.5f, 0.25f, 32}, {0.5f, -0.5f, 64}, {0.5f, 0.0f, 0}};
    for (const Case& c : cases) {
        Scene::End(false);
        ASSERT_TRUE(Scene::Begin());
        view.mRegionHandle = Testing::FrameHarness::FullScreenRegion();
        blur.SetBlurFactor(c.factor);
        blur.mBlurFactorOverride = c.override_;
        blur.Render(view, cTime(0));
        const std::vector<Testing::Submission> drawn = Of(blur.mCopyBlurMaterial);
        if (c.alpha == 0) {
            EXPECT_TRUE(drawn.empty()) << "an override of 0 disables the pass";
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u) << c.factor << " " << c.override_;
        const u32 expected = 2 * c.alpha > 255 ? 255 : 2 * c.alpha;
        EXPECT_EQ(drawn[0].draws.at(0).vertices.at(0).colour[0], 0x80808000u | expected) << c.factor << " " << c.override_;
    }
}

}  // namespace
