#pragma once
// The depth-of-field pass ("DofRender"): each full view whose camera asks for blur gets one full-screen
// quad that mixes the sharp screen with a half-size copy of it, the mix per pixel read from a ramp
// texture looked up by the pixel's depth (indirect texturing). The ramp is rebuilt every frame from the
// painted focus map "ET_FocusMap_01" so that it runs linearly in projected depth between the camera's
// near and far focus limits; frames alternate between two ramp textures so the one the graphics
// processor may still read is not written. Inactive until the focus map has loaded. Main thread only.
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

class cMatrix;

class cDofRender : public iModule {
public:
    static constexpr u32 kRampWidth = 512;

    const char* GetpModuleName() const override { return "DofRender"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int Init() override;
    // Releases the ramps, their textures and materials and the textures Init registered.
    int DeInit() override;
    int SimUpdate(const cTime& time) override;
    int Render(sRenderView& view, const cTime& time) override;

    // The focus limits of the view's camera in view depth and projected depth, and the share of the
    // focus map cut off before the near limit; false when the range lies wholly before the near plane or
    // beyond the far plane.
    bool GetFocalRanges(const sRenderView& view, float& dofNear, float& dofFar, float& wnear, float& wfar,
                        float& linearbias) const;
    // The indirect matrix and the texture-coordinate matrix that map projected depth onto the ramp.
    void CalcIndScaleAndBias(float wnear, float wfar, u64*& indmtxref, u64*& lUVTrans, s16 material);
    // Keeps 128 x scale x widthscale and texwidth x wnear x widthscale within 65535 by halving (or
    // doubling back) the ramp width and scale; re-describes the ramp texture when its width changes.
    void ValidateValuesForOverflow(float wnear, s16 material, u32& texwidth, float& scale, float& widthscale);
    // Fills the ramp texture of `material` from the focus map; answers the material to draw with.
    s16 CalcInverseProjectedRampTexture(float nearpoint, float farpoint, float wnear, float wfar, float linearbias,
                                        const cMatrix& projection, s16 material);
    void RenderDepth(sRenderView& view, const cTime& time);
    // An anti-aliased frame is drawn in tiles and put back together before the pass draws, which leaves
    // none of the picture's depth in the frame buffer: each tile's depth goes into its part of the depth
    // texture just before the tiles are put together (a call in the frame's list, in each tile).
    static void CaptureTileDepth(s16 unused);

    Zeph::Allocator::ITaggedAllocator* m_pAllocator = nullptr;
    s32 m_ScreenTex = 0;
    s32 m_DepthRampTex = 0;
    s32 m_BlurTex = 0;
    u8* m_UnswizzledRampLinear = nullptr;  // linear A, R, G, B texels; null until the focus map has loaded
    u8* m_RampLinear[2] = {};
    s32 m_LinearRampTex[2] = {-1, -1};
    s16 m_DOFMaterial[2] = {-1, -1};
    s16 m_DepthRampMat = -1;
    s16 m_DebugRampMat = -1;
    s16 m_TileDepthMat = -1;  // the layer just before the tiles are put together, for CaptureTileDepth
    u8* m_TileDepthImage = nullptr;  // where the last tiled frame's depth went (its anti-alias depth image)
    u8 m_RLIndex = 0;
    u32 m_RampRows = 0;

    // Quads drawn since start-up (the program's report).
    static u64 msPassesDrawn;
};

extern bool g_DOFenable;
extern bool g_DOFdebug;
extern float g_focusdist;
extern float g_focusrange;
extern float g_bluramount;
extern float g_ratio_of_infocus_section_of_texture;
extern bool gDofBoxFilter;
extern bool gInverseProjectRamp;
extern bool gShowInvProjectionRamp;
extern cDofRender gDofRender;
