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

// The textures of a renderer: entry 0 is used.
struct sFrame {
    static constexpr u32 kEntries = 40;
    u8* m_TextureDataUnaligned[kEntries] = {};
    u8* m_TextureData[kEntries] = {};
    s32 m_Texture[kEntries];
    s16 m_Material[kEntries];
    sFrame();
};

// Copies each picture's visible planes out of the decoder's bordered block into one engine texture
// (format 15: Y, U and V planes of 8 x 4 tiles of one byte) and draws it as one quad.
class SHADERCORE_SINGLEDRAW_YUV_RENDERER {
public:
    SHADERCORE_SINGLEDRAW_YUV_RENDERER(FRAME* first, const char* name, s32 layer, VD_TEXTURE_FORMAT format);
    ~SHADERCORE_SINGLEDRAW_YUV_RENDERER();
    SHADERCORE_SINGLEDRAW_YUV_RENDERER(const SHADERCORE_SINGLEDRAW_YUV_RENDERER&) = delete;
    SHADERCORE_SINGLEDRAW_YUV_RENDERER& operator=(const SHADERCORE_SINGLEDRAW_YUV_RENDERER&) = delete;

    void Convert(FRAME* frame);
    void Render(const cVector& c1, const cVector& c2, const cVector& c3, const cVector& c4, u32 colour);

    bool m_flipVertical = true;
    f32 m_x = 0.0f, m_y = 0.0f, m_z = 0.0f;
    f32 m_sx = 1.0f, m_sy = 1.0f;
    s32 m_Width = 0;
    s32 m_Height = 0;
    s32 m_V0 = 0, m_V1 = 0x1000, m_U0 = 0, m_U1 = 0x1000;
    VD_TEXTURE_FORMAT m_ConvertMode = VD_TEX_DEFAULT;
    s32 m_PitchMult = 2;
    s32 m_ConvertType = 0;
    u32 m_BufferToUse = 0;
    sFrame m_Frame;
};

// The one driver kind: one texture for the movie. The render group, layer, format and what it was last
// asked to draw are kept for inspection.
class SHADERCORE_VD_ONE_TEXTURE final : public VIDEO_DRIVER {
public:
    ~SHADERCORE_VD_ONE_TEXTURE() override;
    void SetPosition(f32 x, f32 y, f32 z) override;
    void SetScale(f32 x, f32 y) override;
    void Draw(FRAME* frame) override;
    void ReDraw() override { ++mReDrawCount; }
    void CompleteDraw() override { ++mCompleteCount; }
    void Render(const cVector& c1, const cVector& c2, const cVector& c3, const cVector& c4) override;

    s32 m_CurRend = 0;
    s32 m_FirstTime = 0;
    SHADERCORE_SINGLEDRAW_YUV_RENDERER* m_YUV_Rend = nullptr;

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

// The planes as tiles of 8 x 4 one-byte texels: 0 done, 1 nothing to do, 2 odd source stride, 3 a pitch
// that is not a multiple of 8, 4 a destination not 4-byte aligned. The convert type is not consulted.
s32 YUV_convert(const u8* y, const u8* u, const u8* v, s32 sourceStride, s32 width, s32 height, u8* destination,
                s32 destinationPitch, s32 convertType);
void yuvtorgb32(const u8* y, const u8* u, const u8* v, u8* destination, s32 width, s32 height, s32 sourceStride);
// The vertex colour of a driver colour: bytes reversed, the alpha doubled (at most 255).
u32 VertexColour(u32 colour);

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
