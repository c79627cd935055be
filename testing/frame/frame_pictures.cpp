/*
 * Makes simple drawing input for frame tests: a flat-coloured rectangle built as a dynamic
 * primitive, with texture coordinates if asked for, and a texture whose texels come from a
 * callback.
 */
#include "testing/frame_pictures.h"

#include <vector>

#include "NGC/Primitive.h"
#include "NGC/Texture.h"
#include "NGC/TextureMipMap.h"

namespace Testing {

const u32* FrameRect(f32 x0, f32 y0, f32 x1, f32 y1, u32 rgba, f32 z, u32 uvSets) {
    PRIM_VERTEX v[4] = {};
    const f32 xs[4] = {x0, x0, x1, x1};
    const f32 ys[4] = {y0, y1, y1, y0};
    // Corners run (x0, y0), (x0, y1), (x1, y1), (x1, y0); u reaches 0x1000 at x1 and v at y1.
    const s16 us[4] = {0, 0, 0x1000, 0x1000};
    const s16 vs[4] = {0, 0x1000, 0x1000, 0};
    for (u32 i = 0; i < 4; ++i) {
        v[i].pos.xyz32[0] = xs[i];
        v[i].pos.xyz32[1] = ys[i];
        v[i].pos.xyz32[2] = z;
        v[i].colour.rgba32 = rgba;
        for (u32 set = 0; set < uvSets && set < 4; ++set) v[i].Set_UV_16(us[i], vs[i], set);
    }
    PRIMITIVE_BUILDER builder;
    u32 format = PRIM_FORMAT_POS32 | PRIM_FORMAT_COL32;
    // One format bit for each set written above, under the same limit of four, so format and
    // vertices agree. Two sets give PRIM_FORMAT_UV16 and that bit shifted by one.
    for (u32 set = 0; set < uvSets && set < 4; ++set) format |= PRIM_FORMAT_UV16 << set;
    builder.Begin(format, 0, PBT_DYNAMIC);
    builder.AddQuad(v);
    return builder.End();
}

s32 RegisterRgbaTexture(const char* name, u16 w, u16 h, const std::function<u32(u32, u32)>& texel) {
    // Linear rows of A, R, G, B bytes, as the registry takes 32-bit images.
    std::vector<u8> rows;
    rows.reserve(size_t{w} * h * 4);
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            const u32 c = texel(x, y);
            // The callback returns 0xRRGGBBAA, so 0x112233FF is stored as FF 11 22 33.
            rows.insert(rows.end(), {static_cast<u8>(c), static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8)});
        }
    }
    return EngineTextureManager::Register_Texture(name, w, h, rows.data(), nullptr, 6, 0, TEXFLAG_LINEAR, 1, static_cast<u32>(rows.size()));
}

}  // namespace Testing
