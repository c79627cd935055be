#include "NGC/Texture.h"

#include <cstring>

#include "Common/PlatformTrace.h"

namespace {

struct UnboundTexture {
    char name[64];
    u32 count;
    s32 region;  // -1 while unbound
    u32 bindFlags;
};

UnboundTexture gTextures[EngineTextureManager::kMaxTextures];
u32 gTextureCount = 0;

UnboundTexture* Find(u32 texture) { return texture < gTextureCount ? &gTextures[texture] : nullptr; }

}  // namespace

u32 EngineTextureManager::Register_TextureUnBound(const char* name, u32 count) {
    if (name == nullptr || std::strlen(name) >= sizeof(UnboundTexture::name)) {
        PlatformTrace("EngineTextureManager::Register_TextureUnBound - WARNING bad texture name\n");
        return INVALID_TEXTURE_HANDLE;
    }
    for (u32 i = 0; i < gTextureCount; ++i) {
        if (std::strcmp(gTextures[i].name, name) == 0) {
            return i;
        }
    }
    if (gTextureCount == kMaxTextures) {
        PlatformTrace("EngineTextureManager::Register_TextureUnBound - WARNING no room for %s\n", name);
        return INVALID_TEXTURE_HANDLE;
    }
    UnboundTexture& texture = gTextures[gTextureCount];
    std::memcpy(texture.name, name, std::strlen(name) + 1);
    texture.count = count;
    texture.region = -1;
    texture.bindFlags = 0;
    TextureList_HWM = static_cast<s32>(gTextureCount);
    return gTextureCount++;
}

bool EngineTextureManager::Bind_Texture(u32 texture, s32 region, u32 flags) {
    UnboundTexture* entry = Find(texture);
    if (entry == nullptr) {
        return false;
    }
    entry->region = region;
    entry->bindFlags = flags;
    return true;
}

bool EngineTextureManager::UnBind_Texture(u32 texture) {
    UnboundTexture* entry = Find(texture);
    if (entry == nullptr) {
        return false;
    }
    entry->region = -1;
    entry->bindFlags = 0;
    return true;
}

s32 EngineTextureManager::BoundRegion(u32 texture) {
    const UnboundTexture* entry = Find(texture);
    return entry != nullptr ? entry->region : -1;
}

const char* EngineTextureManager::Name(u32 texture) {
    const UnboundTexture* entry = Find(texture);
    return entry != nullptr ? entry->name : nullptr;
}

void EngineTextureManager::Reset() {
    gTextureCount = 0;
    TextureList_HWM = 0;
}

s32 EngineTextureManager::TextureList_HWM = 0;

s32 EngineTextureManager::TextureId(s32 handle) {
    return handle >= 0 && static_cast<u32>(handle) < gTextureCount ? handle : -1;
}
