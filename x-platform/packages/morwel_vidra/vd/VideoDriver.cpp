/*
 * Copies decoded pictures into a tiled movie texture and draws that texture as a quad on the
 * screen. SHADERCORE_VD_create builds a driver that owns one renderer, which owns the texture
 * memory, the texture and the material. For each picture Draw has the renderer convert it and then
 * gives the frame back to the codec; Render adds the quad to the scene. The texels come from the
 * static FRAME::m_Shp and not from the frame, which only tells the picture's type, so the shape
 * must be set before a driver is created.
 */
#include "vd/VideoDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ScreenPass.h"
#include "av/VidraSystem.h"
#include "decoder/Decoder.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "platform/console_memory.h"
#include "shape/TarnShape.h"

namespace Vidra {

namespace {

constexpr u32 kAlign = 128;
constexpr s32 kTexturePsm = 15;
constexpr u32 kTextureFlags = 0x40000;

// One plane as 8 x 4 tiles: each group of 4 rows and 32 texels across becomes 4 tiles.
void TilePlane(const u8* source, s32 stride, u8* destination, s32 width, s32 height) {
    const s32 tilesPerRow = (width + 7) / 8;
    // Copying goes by whole groups of 32 texels, even where a row needs fewer tiles. A plane 16
    // wide has 2 tiles to a row but 4 are written, and the next tile row overwrites the extra two.
    // Source and destination must therefore have room for the width rounded up to 32 and the
    // height rounded up to 4.
    const s32 groups = (width + 31) / 32;
    for (s32 row = 0; row < height; row += 4) {
        // For a width of 640 a tile row is 80 x 32 = 2560 bytes and holds 4 picture rows.
        u8* tileRow = destination + static_cast<std::ptrdiff_t>(tilesPerRow) * (row / 4) * 32;
        for (s32 g = 0; g < groups; ++g) {
            for (s32 k = 0; k < 4; ++k) {
                u8* tile = tileRow + (g * 4 + k) * 32;
                for (s32 r = 0; r < 4; ++r) std::memcpy(tile + r * 8, source + static_cast<std::ptrdiff_t>(row + r) * stride + g * 32 + k * 8, 8);
            }
        }
    }
}

}  // namespace

// Despite the name no colour is computed; the bytes are only rearranged. Y takes width x height
// bytes, then U and V a quarter of that each: for 640 x 480 they start at 0, 307200 and 384000.
// The planes go in this order so that what one writes past its end is overwritten by the next.
void yuvtorgb32(const u8* y, const u8* u, const u8* v, u8* destination, s32 width, s32 height, s32 sourceStride) {
    const std::ptrdiff_t area = static_cast<std::ptrdiff_t>(width) * height;
    TilePlane(y, sourceStride, destination, width, height);
    TilePlane(u, sourceStride / 2, destination + area, width / 2, height / 2);
    TilePlane(v, sourceStride / 2, destination + area + area / 4, width / 2, height / 2);
}

// Returns 0 when the planes were written, 1 when no texels are left to write, 2 for the source
// stride, 3 for the pitch and 4 for the address. The pitch is only checked; the tiles are laid out
// from the width alone.
s32 YUV_convert(const u8* y, const u8* u, const u8* v, s32 sourceStride, s32 width, s32 height, u8* destination,
                s32 destinationPitch, s32) {
    // The chroma planes use half this stride, which an odd number would cut short.
    if (sourceStride % 2 != 0) return 2;
    if (destinationPitch % 8 != 0) return 3;
    const auto address = reinterpret_cast<uintptr_t>(destination);
    if (address % 8 != 0) {
        if (address % 4 != 0) return 4;
        // Four bytes on, the address is a multiple of 8 again. The source pointers stay, so the
        // picture's first column is still the first one written.
        destination += 4;
        width -= 1;
    }
    // Chroma is half as wide, so the width must be even: 18 less one is 17, and 16 remain.
    width &= ~1;
    if (width < 2 || height < 1) return 1;
    yuvtorgb32(y, u, v, destination, width, height, sourceStride);
    return 0;
}

// The input has alpha in its top byte with 0x80 as full strength; the output has the other three
// bytes reversed and alpha lowest. 0x40FFFFFF becomes 0xFFFFFF80, and an alpha above 0x7F is held
// at 255.
u32 VertexColour(u32 c) {
    const u32 alpha = std::min<u32>(2 * (c >> 24), 255);
    return (c & 0xFF) << 24 | ((c >> 8) & 0xFF) << 16 | ((c >> 16) & 0xFF) << 8 | alpha;
}

// The destructor of the renderer tells by these values which registrations were really made.
sFrame::sFrame() {
    std::fill(std::begin(m_Texture), std::end(m_Texture), EngineTextureManager::INVALID_TEXTURE_HANDLE);
    std::fill(std::begin(m_Material), std::end(m_Material), EngineMaterialManager::INVALID_MATERIAL_HANDLE);
}

// [SECTION] Renderer

SHADERCORE_SINGLEDRAW_YUV_RENDERER::SHADERCORE_SINGLEDRAW_YUV_RENDERER(FRAME* first, const char* name, s32 layer,
                                                                       VD_TEXTURE_FORMAT format)
    : m_ConvertMode(format) {
    if (first != nullptr && first->m_FrameType == FRAME_VP6) m_flipVertical = false;
    if (TarnShape::TextureElement* texture = FRAME::m_Shp != nullptr ? FRAME::m_Shp->GetTexture() : nullptr) {
        m_Width = texture->GetWidth();
        m_Height = texture->GetHeight();
    }
    // Swapping the two ends makes the quad read the texture from bottom to top.
    if (m_flipVertical) std::swap(m_V0, m_V1);
    m_PitchMult = format == VD_ARGB_8888 ? 4 : 2;
    m_ConvertType = format == VD_ARGB_8888 ? 1 : format == VD_ARGB_1555 ? 2 : format == VD_RGB_565 ? 3 : 0;
    // Four bytes a texel whatever the format, though the planes fill only one and a half, plus
    // room to move the start up to the alignment.
    const u32 bytes = static_cast<u32>(m_Width * m_Height * 4) + kAlign;
    // Leaving early gives a renderer without texture memory or handles; Convert and the destructor
    // both check for that.
    if (vidra_sys.AllocMemFunc == nullptr || m_Width <= 0 || m_Height <= 0) return;
    auto* block = static_cast<u8*>(vidra_sys.AllocMemFunc(
        "Vidra::SHADERCORE_SINGLEDRAW_YUV_RENDERER::SHADERCORE_SINGLEDRAW_YUV_RENDERER", static_cast<int>(bytes), 0, 0,
        vidra_sys.m_DefaultMemDir));
    if (block == nullptr) return;
    std::memset(block, 0, bytes);
    m_Frame.m_TextureDataUnaligned[0] = block;
    // A block 32 past a boundary moves up by 96. The outer remainder keeps an aligned block where
    // it is instead of moving it by 128. The unaligned pointer is kept beside it because that is
    // the one to free.
    m_Frame.m_TextureData[0] = block + (kAlign - reinterpret_cast<uintptr_t>(block) % kAlign) % kAlign;
    char textureName[32];
    std::snprintf(textureName, sizeof textureName, "movietexture%d_%d", 0, 0);
    const s32 texture = EngineTextureManager::Register_Texture(textureName, static_cast<u16>(m_Width), static_cast<u16>(m_Height),
                                                               m_Frame.m_TextureData[0], nullptr, kTexturePsm, 0, kTextureFlags, 1,
                                                               static_cast<u64>(m_Width) * m_Height * 3 / 2);
    // A result of 0 is turned into the invalid handle, so later checks have one value to look for.
    m_Frame.m_Texture[0] = texture != 0 ? texture : EngineTextureManager::INVALID_TEXTURE_HANDLE;
    if (m_Frame.m_Texture[0] == EngineTextureManager::INVALID_TEXTURE_HANDLE) return;
    // The address of the handle's slot is passed on only when this object lies in console memory;
    // otherwise the owner is 0.
    const u32 owner = Platform::IsConsoleMemory(&m_Frame.m_Material[0]) ? Platform::ToConsoleAddress(&m_Frame.m_Material[0]) : 0;
    m_Frame.m_Material[0] = LayerManager::_Register_Material(m_Frame.m_Texture[0], name, static_cast<s16>(layer), owner, 0,
                                                             LayerManager::LT_TRANSPARENT, nullptr);
    EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(m_Frame.m_Material[0]);
    if (material == nullptr) return;
    material->rstate.set_alpha_mode(2);
    material->rstate.set_frame_mask(alphamode_framemask_default[2]);
    material->rstate.set_zdepthtest_enable(1);
    // Depth is tested but not written, so the movie quad does not hide what is drawn after it.
    material->rstate.set_zwrite_enable(0);
    material->rstate.set_tcc(0);
    material->texture_list[0].set_not_wrapping_u(1);
    material->texture_list[0].set_not_wrapping_v(1);
    // The loop runs up to the highest used pass and sets the mode on unused passes below it too.
    for (u32 mask = material->texturesUsedMask(), pass = 0; mask != 0 && pass < EngineMaterial::kPasses; mask >>= 1, ++pass) {
        material->texture_list[pass].set_texture_mode(1);
    }
}

SHADERCORE_SINGLEDRAW_YUV_RENDERER::~SHADERCORE_SINGLEDRAW_YUV_RENDERER() {
    // The material refers to the texture and the texture to the memory, so they go in that order.
    if (m_Frame.m_Material[0] != EngineMaterialManager::INVALID_MATERIAL_HANDLE) LayerManager::UnRegister_Material(m_Frame.m_Material[0]);
    if (m_Frame.m_Texture[0] != EngineTextureManager::INVALID_TEXTURE_HANDLE) EngineTextureManager::UnRegister_Texture(m_Frame.m_Texture[0]);
    if (m_Frame.m_TextureDataUnaligned[0] != nullptr && vidra_sys.FreeMemFunc != nullptr) vidra_sys.FreeMemFunc(m_Frame.m_TextureDataUnaligned[0]);
}

void SHADERCORE_SINGLEDRAW_YUV_RENDERER::Convert(FRAME* frame) {
    m_BufferToUse = (m_BufferToUse + 1) % 1;
    TarnShape::TextureElement* texture = FRAME::m_Shp != nullptr ? FRAME::m_Shp->GetTexture() : nullptr;
    const auto* buffer = texture != nullptr ? static_cast<const u8*>(texture->GetData()) : nullptr;
    // Placed before the check below, so the wait happens even for a picture that is not copied,
    // and before anything is written to the texture.
    Scene::WaitRender(false);
    // A picture that is not VP6, or a missing shape, leaves the texture as the last copy made it.
    if (frame == nullptr || frame->m_FrameType != FRAME_VP6 || buffer == nullptr || m_Frame.m_TextureData[0] == nullptr) return;
    const s32 w = texture->GetWidth();
    const s32 h = texture->GetHeight();
    const s32 stride = w + 96;
    // Past the border of 48 rows and 48 columns. For 640 x 480 the stride is 736 and this is byte
    // 35376; the U plane begins at 736 x 576 = 423936 and V a further 105984 on.
    const u8* y = buffer + 48 * stride + 48;
    const u8* uPlane = buffer + static_cast<std::ptrdiff_t>(stride) * (h + 96);
    const u8* vPlane = uPlane + static_cast<std::ptrdiff_t>(stride / 2) * ((h + 96) / 2);
    // Half the luma border each way, in rows of half the stride: 24 x 368 + 24 = 8856 for a 640
    // wide picture.
    const s32 uvOffset = 24 * (stride / 2) + 24;
    // A later movie through the same driver may be larger than its texture: only what fits is copied.
    YUV_convert(y, uPlane + uvOffset, vPlane + uvOffset, stride, std::min(m_Width, w), std::min(m_Height, h),
                m_Frame.m_TextureData[0], m_Width * m_PitchMult, m_ConvertType);
}

void SHADERCORE_SINGLEDRAW_YUV_RENDERER::Render(const cVector& c1, const cVector& c2, const cVector& c3, const cVector& c4,
                                                u32 colour) {
    PRIMITIVE_BUILDER builder;
    builder.Begin(26, 0, PBT_DYNAMIC);
    PRIM_VERTEX v[4] = {};
    const cVector* corners[4] = {&c1, &c2, &c3, &c4};
    // The corners run around the quad: c1 gets U0 V0, c2 U0 V1, c3 U1 V1 and c4 U1 V0. Callers
    // must pass them in that order or the picture is twisted.
    const s32 us[4] = {m_U0, m_U0, m_U1, m_U1};
    const s32 vs[4] = {m_V0, m_V1, m_V1, m_V0};
    for (int i = 0; i < 4; ++i) {
        v[i].pos.xyz32[0] = corners[i]->x;
        v[i].pos.xyz32[1] = corners[i]->y;
        // The depth is fixed; the z of the corners is not read.
        v[i].pos.xyz32[2] = -1.0f;
        v[i].colour.rgba32 = VertexColour(colour);
        v[i].Set_UV_16(static_cast<s16>(us[i]), static_cast<s16>(vs[i]), 0);
    }
    builder.AddQuad(v[0], v[1], v[2], v[3]);
    // When End gives no primitive, nothing is added to the scene.
    if (u32* primitive = builder.End()) Scene::Add2DPrimitiveNP2T(m_Frame.m_Material[0], primitive, Morwel::RFW::kScreenQuadFlags);
}

// [SECTION] Driver

SHADERCORE_VD_ONE_TEXTURE::~SHADERCORE_VD_ONE_TEXTURE() { delete m_YUV_Rend; }

void SHADERCORE_VD_ONE_TEXTURE::SetPosition(f32 x, f32 y, f32 z) {
    if (m_YUV_Rend == nullptr) return;
    m_YUV_Rend->m_x = x;
    m_YUV_Rend->m_y = y;
    m_YUV_Rend->m_z = z;
}

void SHADERCORE_VD_ONE_TEXTURE::SetScale(f32 x, f32 y) {
    if (m_YUV_Rend == nullptr) return;
    m_YUV_Rend->m_sx = x;
    m_YUV_Rend->m_sy = y;
}

void SHADERCORE_VD_ONE_TEXTURE::Draw(FRAME* frame) {
    m_CurRend = 0;
    mLastFrame = frame;
    ++mDrawCount;
    // The copy must be done before the frame goes back, since the codec may then decode into it
    // again.
    if (m_YUV_Rend != nullptr) m_YUV_Rend->Convert(frame);
    // The frame is returned even when nothing was copied, so the caller must not use it after
    // Draw. Without a decoder or codec it stays with the caller.
    if (frame != nullptr && m_pdecoder != nullptr && m_pdecoder->m_codec != nullptr) m_pdecoder->m_codec->ReleaseFrame(frame);
}

void SHADERCORE_VD_ONE_TEXTURE::Render(const cVector& c1, const cVector& c2, const cVector& c3, const cVector& c4) {
    mCorners[0] = c1;
    mCorners[1] = c2;
    mCorners[2] = c3;
    mCorners[3] = c4;
    ++mRenderCount;
    if (m_YUV_Rend != nullptr) m_YUV_Rend->Render(c1, c2, c3, c4, m_Colour);
}

// The first frame is used for its type, which settles the flip, and may be null. The caller
// deletes the driver, and the renderer goes with it.
VIDEO_DRIVER* SHADERCORE_VD_create(DECODER* decoder, FRAME* firstFrame, const char* renderGroup, s32 renderLayer,
                                   VD_TEXTURE_FORMAT format) {
    auto* driver = new ("Vidra::VIDEO_DRIVER::SHADERCORE_VD_ONE_TEXTURE") SHADERCORE_VD_ONE_TEXTURE();
    driver->ConstructInplace(decoder);
    // VertexColour turns this into 0x808080FF, which is full alpha.
    driver->m_Colour = 0x80808080u;
    driver->m_YUV_Rend = new ("Vidra::SHADERCORE_VD_ONE_TEXTURE::SHADERCORE_SINGLEDRAW_YUV_RENDERER")
        SHADERCORE_SINGLEDRAW_YUV_RENDERER(firstFrame, renderGroup, renderLayer, format);
    driver->mRenderGroup = renderGroup;
    driver->mRenderLayer = renderLayer;
    driver->mFormat = format;
    driver->mLastFrame = firstFrame;
    return driver;
}

}  // namespace Vidra
