#pragma once
// The motion-blur pass ("MotionBlurRenderCG"): a zoom blur over full views. A 128 x 128 copy of the
// screen (in the region "bgloomthreshold", shared by name with the bloom) is drawn onto itself a few
// times, each slightly zoomed and more transparent, and laid over the screen through the painted mask
// "ET_mask_01" with an opacity that follows the blur factor. A factor of 0 draws nothing. Main thread only.
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

class cMotionBlurRenderCG : public iModule {
public:
    const char* GetpModuleName() const override { return "MotionBlurRenderCG"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int Init() override;
    int DeInit() override;
    int RenderUpdate(sRenderScene&, const cTime&) override { return MODULE_DONE; }
    int Render(sRenderView& view, const cTime& time) override;

    // The blur strength (0 off, 1 and more full); an override of 0 or more is used instead.
    void SetBlurFactor(float factor) { m_BlurFactor = factor; }
    // One quad (0, 0) to (width, height) at z -1 whose texture coordinates run from offset to
    // 0x1000 - offset, in a record colour.
    void DrawInplaceQuad(s16 material, f32 width, f32 height, s32 offset, u32 colour);

    Zeph::Allocator::ITaggedAllocator* m_pAllocator = nullptr;
    s32 m_ScreenTex = 0;
    s16 m_ScreenImageMat = -1;
    float m_BlurFactor = 0.0f;
    float mBlurFactorOverride = -1.0f;
    s32 mMaskTex = 0;
    s32 mBlurTex = 0;
    s16 mMaskMaterial = -1;
    s16 mBlurMaterial = -1;
    s16 mCopyBlurMaterial = -1;
    s16 mDebugMaterial = -1;
    u32 mNumPasses = 4;
    float mBlurScale = 0.005f;
    u32 mPassColour = 0x808080;

    // Blur passes and composites drawn since start-up (the program's report).
    static u64 msPassesDrawn;
    static cMotionBlurRenderCG m_Singleton;
};

extern bool g_MotionBlurCG_enable;
// -1 the normal composite; 0 shows the copy, n the state after pass n.
extern s32 gDebugMotionBlur;
extern cMotionBlurRenderCG& gMotionBlurRenderCG;
