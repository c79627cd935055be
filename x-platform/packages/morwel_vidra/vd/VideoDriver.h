#pragma once
// The video driver puts movie pictures on screen, and the subtitle drawer shows a movie's subtitle.
// No picture renderer exists yet: the driver registers nothing with the shader core and keeps what it
// was asked to draw (the picture, the quad's corners) for inspection.
#include "Maths/cVector.h"
#include "platform/types.h"

namespace Vidra {

class DECODER;
struct FRAME;
struct AV_SUBTITLE;

enum VD_TEXTURE_FORMAT : s32 {
    VD_ARGB_8888 = 1,
    VD_ARGB_1555 = 2,
    VD_RGB_565 = 3,
    VD_YUY2 = 4,
    VD_TEX_DEFAULT = 2,
};

class VIDEO_DRIVER {
public:
    virtual ~VIDEO_DRIVER() = default;
    virtual void ConstructInplace(DECODER* decoder) { m_pdecoder = decoder; }
    virtual void SetPosition(f32 x, f32 y, f32 z) = 0;
    virtual void SetScale(f32 x, f32 y) = 0;
    virtual void Draw(FRAME* frame) = 0;
    virtual void ReDraw() = 0;
    virtual void CompleteDraw() {}
    virtual void Render(const cVector& c1, const cVector& c2, const cVector& c3, const cVector& c4) = 0;

    DECODER* m_pdecoder = nullptr;
    u32 m_Colour = 0x80808080u;  // tints the video
};

// The one driver kind: one texture for the movie.
class SHADERCORE_VD_ONE_TEXTURE final : public VIDEO_DRIVER {
public:
    void SetPosition(f32, f32, f32) override {}
    void SetScale(f32, f32) override {}
    void Draw(FRAME* frame) override;
    void ReDraw() override { ++mReDrawCount; }
    void CompleteDraw() override { ++mCompleteCount; }
    void Render(const cVector& c1, const cVector& c2, const cVector& c3, const cVector& c4) override;

    const char* mRenderGroup = nullptr;
    s32 mRenderLayer = 0;
    VD_TEXTURE_FORMAT mFormat = VD_TEX_DEFAULT;
    FRAME* mLastFrame = nullptr;
    u32 mDrawCount = 0;
    u32 mReDrawCount = 0;
    u32 mCompleteCount = 0;
    u32 mRenderCount = 0;
    cVector mCorners[4];
};

// A driver for the decoder's pictures in the render group and layer; the caller deletes it.
VIDEO_DRIVER* SHADERCORE_VD_create(DECODER* decoder, FRAME* firstFrame, const char* renderGroup, s32 renderLayer,
                                   VD_TEXTURE_FORMAT format);

class SHADERCORESUBTITLE {
public:
    SHADERCORESUBTITLE() = default;
    ~SHADERCORESUBTITLE() = default;
    void SetCurrentSubtitle(AV_SUBTITLE* subtitle) { mCurSubtitle = subtitle; }

    f32 mPosX = 0.0f;
    f32 mPosY = 0.0f;
    f32 mScaleX = 1.0f;
    f32 mScaleY = 1.0f;
    bool bdisplaysubtitles = false;
    AV_SUBTITLE* mCurSubtitle = nullptr;
};

}  // namespace Vidra
