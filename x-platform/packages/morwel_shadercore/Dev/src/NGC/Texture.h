#pragma once
// Engine textures as far as the main loop's render poll uses them: textures registered by name without
// pixel data, bound to a render region as a target. Registering a known name returns its handle.
#include "platform/types.h"

// The texture handle of an untextured material.
constexpr u32 NOTEXTURE_HANDLE = 0xFFFFFFFEu;

class EngineTextureManager {
public:
    static constexpr u32 INVALID_TEXTURE_HANDLE = 0xFFFFFFFFu;
    static constexpr u32 kMaxTextures = 64;

    // INVALID_TEXTURE_HANDLE for a null or overlong name, or when the table is full.
    static u32 Register_TextureUnBound(const char* name, u32 count);
    static bool Bind_Texture(u32 texture, s32 region, u32 flags);
    static bool UnBind_Texture(u32 texture);
    // Textures from an image in memory, or known by name: a texture of the same name is shared and
    // counted (NGC/TextureImages.h). INVALID_TEXTURE_HANDLE for a null name or a full table.
    static u32 Register_Texture(const char* name, u16 width, u16 height, const u8* image, const u8* palette, u32 psm,
                                u32 palettePsm, u32 flags, u32 mipLevels);
    static u32 Register_Texture(const char* name, u32 flags);
    // Drops one registration: 1 when it was the last (the handle becomes INVALID_TEXTURE_HANDLE), else 0.
    static s32 UnRegister_Texture(u32& handle);

    // The region a texture is bound to, -1 when unbound or unknown.
    static s32 BoundRegion(u32 texture);
    static const char* Name(u32 texture);
    // Forgets every texture.
    static void Reset();
    // The texture id behind a handle (the slot of a texture registered by name), -1 for none.
    static s32 TextureId(s32 handle);
    // Releases textures whose last registration went while the GPU could still read them; registrations
    // here keep no pixel memory, so there is nothing to wait for.
    static void GarbageCollect() {}

    // The highest texture id handed out (0 before any).
    static s32 TextureList_HWM;
};
