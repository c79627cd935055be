#pragma once
// The bloom and light-ray pass ("BloomRender"): a glow round the bright parts of the picture and, from
// one point of light, rays. World objects ask for it through two registries of 32 records; each full
// view draws the record of each registry nearest its camera: a threshold copy of the screen into the
// 128 x 128 region "bgloomthreshold", a chain of smaller copies packed into "bgloommipmap0", and additive
// composites back onto the screen; rays are zoomed copies of the chain centred on the light's screen
// position. Main thread only.
#include "Maths/cColour8.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

struct sBloomLayer {
    u32 mActiveFlag;
    cColour8 mRGBA;
};

struct sBloomInstance {
    cVector mPosition;  // world position
    float mRadius;      // copied, not used to choose
    u32 mAllocFlag;     // record in use
    u32 mActiveFlag;    // record takes part
    sBloomLayer mLayers[4];
};

struct sBloomRayInstance {
    cVector mPosition;
    float mRadius0;  // distance of full strength
    float mRadius1;  // distance where the rays have faded out
    u32 mActiveFlag;
    cColour8 mRGBA0;  // first and last layer's colour
    cColour8 mRGBA1;
    float mScale0;  // first and last layer's zoom
    float mScale1;
    u32 mLayerCount;
    u32 mAllocFlag;
};

class cBloomRender : public iModule {
public:
    static constexpr u32 kInstances = 32;
    static constexpr s32 kChainSide = 128;

    ~cBloomRender() override = default;
    const char* GetpModuleName() const override { return "BloomRender"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override { return MODULE_DONE; }
    int Init() override;
    int DeInit() override;
    int SimUpdate(const cTime&) override { return MODULE_DONE; }
    int RenderUpdate(sRenderScene&, const cTime&) override { return MODULE_DONE; }
    int Render(sRenderView& view, const cTime& time) override;

    // The first free record (lowest index), now in use; null when all 32 are. No other field is reset.
    sBloomInstance* BloomRegister();
    void BloomUnRegister(sBloomInstance* record);
    sBloomRayInstance* BloomRayRegister();
    void BloomRayUnRegister(sBloomRayInstance* record);

    // The active, allocated record nearest the view's camera (ties keep the lower index); mActiveFlag 0
    // in `out` when there is none.
    void BloomInstanceBuild(const sRenderView& view, sBloomInstance& out) const;
    void BloomRayInstanceBuild(const sRenderView& view, sBloomRayInstance& out) const;
    // The rays of one record over the view's active region; false when they are not drawn (faded out or
    // facing away).
    bool LightRayRender(const sRenderView& view, const sBloomRayInstance& ray);
    // A w x h quad at z -1 in a record colour with the whole texture.
    void QuadDraw(f32 w, f32 h, u32 colour, s16 material);
    // A texture of its own (when `texturing`) and a material on group `group` at `offset`.
    void BloomMaterialInit(s32* texture, s16* material, u32 blendMode, bool texturing, u32 frameMask, s16 offset,
                           const char* group);

    u32 mBloomDebugFlag = 0;
    float mLuminance = 0.5f;
    cColour8 mRGBA[4] = {};
    s32 mScreenTexture = 0;
    s32 mCopyTexture = 0;
    s32 mMipMapTexture = 0;
    s32 mMipMapDebugTexture = 0;
    s16 mAlphaClearMaterial = -1;
    s16 mAlphaCopyMaterial = -1;  // not registered
    s16 mScreenClearMaterial = -1;
    s16 mCopyMaterial = -1;
    s16 mClearEdgeMaterial = -1;
    s16 mScreenMaterial = -1;
    s16 mMipMapMaterial = -1;
    s16 mMipMapDebugMaterial = -1;
    s16 mPSMSwapToRGBA = -1;
    s16 mPSMSwapToRGB = -1;
    s16 mMultiTexMat = -1;
    sBloomInstance mBloomInstances[kInstances] = {};
    sBloomRayInstance mBloomRayInstances[kInstances] = {};

    // Passes drawn since start-up: bloom composites and light-ray layers (the program's report).
    static u64 msBloomPasses;
    static u64 msRayLayers;
};

// The single-quad composite when no rays are drawn.
extern bool g_UseMultiTextureBloom;
extern cBloomRender gBloomRender;
