/*
 * Keeps a fixed table of reference-counted texture entries found by name in any letter case. Both
 * registering functions go through one lookup, which adds a holder to a matching entry or claims a
 * free one, and hand back the table index plus kHandleBase. A refcount of 0 marks a free slot, and
 * lookups skip such slots. The table borrows the image and palette pointers without copying or
 * freeing the data, so that data must outlive the use of the entry.
 */
#include "NGC/TextureImages.h"

#include <cstring>
#include <strings.h>

#include "Common/PlatformTrace.h"
#include "NGC/Texture.h"

namespace {

EngineTextureImage gImages[EngineTextureImages::kMaxImages];

EngineTextureImage* Entry(u32 handle) {
    // The lower bound is tested first, since the unsigned subtraction would wrap for smaller
    // handles. Handle 0x10005 gives entry 5, while 0x10100 gives 256, one past the end, and is
    // refused.
    if (handle < EngineTextureImages::kHandleBase || handle - EngineTextureImages::kHandleBase >= EngineTextureImages::kMaxImages) {
        return nullptr;
    }
    EngineTextureImage& image = gImages[handle - EngineTextureImages::kHandleBase];
    return image.refcount != 0 ? &image : nullptr;
}

u32 HandleOf(const EngineTextureImage& image) {
    return EngineTextureImages::kHandleBase + static_cast<u32>(&image - gImages);
}

// The counted entry of `name`, or a fresh one; null for a null or overlong name or a full table.
EngineTextureImage* Acquire(const char* name, bool& fresh) {
    fresh = false;
    if (name == nullptr || std::strlen(name) >= EngineTextureImage::kNameSize) {
        PlatformTrace("EngineTextureManager::Register_Texture - WARNING bad texture name\n");
        return nullptr;
    }
    // The first free slot is only remembered while the scan goes on, because the name may sit in a
    // later slot; stopping early would give one texture two entries.
    EngineTextureImage* freeEntry = nullptr;
    for (EngineTextureImage& image : gImages) {
        if (image.refcount != 0 && strcasecmp(image.name, name) == 0) {
            ++image.refcount;
            return &image;
        }
        if (image.refcount == 0 && freeEntry == nullptr) {
            freeEntry = &image;
        }
    }
    if (freeEntry == nullptr) {
        PlatformTrace("EngineTextureManager::AllocateTextureID - MAXIMUM number of textures exceeded!\n");
        return nullptr;
    }
    *freeEntry = EngineTextureImage{};
    std::memcpy(freeEntry->name, name, std::strlen(name) + 1);
    freeEntry->refcount = 1;
    fresh = true;
    return freeEntry;
}

}  // namespace

u32 EngineTextureManager::Register_Texture(const char* name, u16 width, u16 height, const u8* image, const u8* palette,
                                           u32 psm, u32 palettePsm, u32 flags, u32 mipLevels) {
    bool fresh = false;
    EngineTextureImage* entry = Acquire(name, fresh);
    if (entry == nullptr) {
        return INVALID_TEXTURE_HANDLE;
    }
    // A texture that already has holders keeps its image.
    if (fresh) {
        entry->width = width;
        entry->height = height;
        entry->image = image;
        entry->palette = palette;
        entry->psm = psm;
        entry->palettePsm = palettePsm;
        entry->flags = flags;
        entry->mipLevels = mipLevels;
    }
    return HandleOf(*entry);
}

u32 EngineTextureManager::Register_Texture(const char* name, u32 flags) {
    bool fresh = false;
    EngineTextureImage* entry = Acquire(name, fresh);
    if (entry == nullptr) {
        return INVALID_TEXTURE_HANDLE;
    }
    if (fresh) {
        entry->flags = flags;
    }
    return HandleOf(*entry);
}

s32 EngineTextureManager::UnRegister_Texture(u32& handle) {
    EngineTextureImage* entry = Entry(handle);
    // An unknown handle and a texture with holders left both return 0 and leave `handle` as it
    // was; only the last release invalidates it and returns 1. The old contents stay in the slot
    // until Acquire clears it for a new name.
    if (entry == nullptr || --entry->refcount != 0) {
        return 0;
    }
    handle = INVALID_TEXTURE_HANDLE;
    return 1;
}

namespace EngineTextureImages {

const EngineTextureImage* Find(u32 handle) { return Entry(handle); }

const EngineTextureImage* FindByName(const char* name) {
    for (const EngineTextureImage& image : gImages) {
        if (name != nullptr && image.refcount != 0 && strcasecmp(image.name, name) == 0) {
            return &image;
        }
    }
    return nullptr;
}

u32 Count() {
    u32 count = 0;
    for (const EngineTextureImage& image : gImages) {
        count += image.refcount != 0 ? 1 : 0;
    }
    return count;
}

void Reset() {
    for (EngineTextureImage& image : gImages) {
        image = EngineTextureImage{};
    }
}

}  // namespace EngineTextureImages
