#pragma once
// The video driver puts movie pictures on screen, and the subtitle drawer shows a movie's subtitle.
// No picture renderer exists yet: the driver registers nothing with the shader core and keeps what it
// was asked to draw (the picture, the quad's corners) for inspection.
#include "Maths/cVector.h"
#include "av/Subtitle.h"
#include "platform/types.h"

namespace Vidra {

class DECODER;
struct FRAME;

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

enum STRING_ALIGNMENT : s32 {
    StringAlignment_Left = 0,
    StringAlignment_Right = 1,
    StringAlignment_Center = 2,
    StringAlignment_None = 3,
    StringAlignment_Justify = 4,
};

struct FP32RECT {
    f32 x1 = 0.0f;
    f32 y1 = 0.0f;
    f32 x2 = 0.0f;
    f32 y2 = 0.0f;
};

// The subtitle shown with a movie and how it is drawn; the movie controller updates it whenever the
// player's answer changes. Its held array's records go with it.
class SHADERCORESUBTITLE {
public:
    SHADERCORESUBTITLE() = default;
    ~SHADERCORESUBTITLE() { mSubtitleArray.Clear(); }
    SHADERCORESUBTITLE(const SHADERCORESUBTITLE&) = delete;
    SHADERCORESUBTITLE& operator=(const SHADERCORESUBTITLE&) = delete;
    void SetCurrentSubtitle(AV_SUBTITLE* subtitle) { mCurSubtitle = subtitle; }

    f32 mPosX = 0.0f;
    f32 mPosY = 0.0f;
    f32 mScaleX = 1.0f;
    f32 mScaleY = 1.0f;
    const void* m_pTarnFont = nullptr;
    bool bdisplaysubtitles = false;
    AV_SUBTITLE_ARRAY mSubtitleArray;
    AV_SUBTITLE* mCurSubtitle = nullptr;
    u32 textcolour = 0;
    STRING_ALIGNMENT stringalignment = StringAlignment_Left;
    FP32RECT cliprect;
};

}  // namespace Vidra
