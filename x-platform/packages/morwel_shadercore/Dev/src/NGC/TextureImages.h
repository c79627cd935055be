#pragma once
// The textures registered from images in memory or by name (EngineTextureManager::Register_Texture).
// Their handles lie apart from the unbound render-target textures. The registry keeps what was asked
// for; nothing draws from it yet.
#include "platform/types.h"

struct EngineTextureImage {
    static constexpr u32 kNameSize = 64;

    char name[kNameSize];
    u16 width;
    u16 height;
    const u8* image;    // null for a texture known by name only
    const u8* palette;
    u32 psm;
    u32 palettePsm;
    u32 flags;
    u32 mipLevels;
    u32 refcount;       // 0: the entry is free
};

namespace EngineTextureImages {

constexpr u32 kHandleBase = 0x10000;
constexpr u32 kMaxImages = 256;

// The entry of a handle, or null.
const EngineTextureImage* Find(u32 handle);
// The entry registered under a name (any letter case), or null.
const EngineTextureImage* FindByName(const char* name);
// Entries in use.
u32 Count();
// Tests: forgets every entry.
void Reset();

}  // namespace EngineTextureImages
